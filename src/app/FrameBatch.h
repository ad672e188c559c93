#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>

#include <cstdint>
#include <vector>

// A frame's lines, outlines, discs and labels gathered as triangles in
// painting order and handed to Allegro in a few calls.
//
// The vertices are those Allegro computes for al_draw_line, al_draw_circle
// and al_draw_filled_circle (thickness, segment count from the radius and the
// target's scale, al_calculate_arc), and for the glyph quads that
// al_draw_text draws; each shape is cut into the triangles, with their
// vertices in the order, that the target's own path rasterises:
//  - a memory bitmap: Allegro's software rasteriser, which draws fans and
//    strips triangle by triangle in an order of its own (a fan's first
//    triangle is degenerate, and the order changes from 256 vertices on);
//  - a display bitmap: OpenGL, whose fans and strips the driver cuts as the
//    GL rules say.
// A rasteriser paints primitives in submission order, so the same triangles
// in the same order paint the same pixels as the separate calls. Each path
// also gets its own order of a triangle's vertices, so that the batch does
// not rest on the rasteriser ignoring that order.
//
// On a display bitmap the geometry can be drawn textured from the glyph
// page, at a fully opaque white texel: texel times colour is the colour, so
// glyphs and geometry share one call. That costs the renderer a texture
// fetch for every pixel of geometry, so the caller asks for it only where
// glyphs and geometry alternate often. Otherwise (and on memory bitmaps, or
// if the page has no such texel) the calls are split wherever the texture
// changes.
class FrameBatch {
public:
    // Reads the target bitmap and the current transform: set them first.
    // shareCalls: geometry textured, so that it shares the glyphs' calls.
    FrameBatch(const ALLEGRO_FONT* font, bool shareCalls);

    // al_draw_line(x1, y1, x2, y2, colour, thickness), thickness > 0.
    void Line(float x1, float y1, float x2, float y2, ALLEGRO_COLOR colour, float thickness);
    // al_draw_circle(cx, cy, r, colour, thickness), thickness > 0.
    void Circle(float cx, float cy, float r, ALLEGRO_COLOR colour, float thickness);
    // al_draw_filled_circle(cx, cy, r, colour).
    void FilledCircle(float cx, float cy, float r, ALLEGRO_COLOR colour);
    // al_draw_text(font, colour, x, y, ALLEGRO_ALIGN_CENTRE, text) with the
    // batch's font. Returns false, drawing nothing, where a glyph could not be
    // read (the caller then draws the text itself, after Flush).
    bool CentredText(ALLEGRO_COLOR colour, float x, float y, const char* text);

    // Draws what was gathered; the batch is empty afterwards.
    void Flush();

    // Calls of al_draw_indexed_prim so far, for the benchmarks and tests.
    int Calls() const { return calls_; }
    // Whether geometry and glyphs share calls (a display bitmap with an opaque texel).
    bool Unified() const { return opaque_ != nullptr; }

private:
    enum class Order { kSoftware, kOpenGl };

    // Starts a run of triangles drawn with the texture (null: untextured).
    void Use(ALLEGRO_BITMAP* texture);
    int Vertex(float x, float y, ALLEGRO_COLOR colour);
    void Triangle(int a, int b, int c);
    // The triangles of a fan or strip of the vertices first .. first + n - 1.
    void Fan(int first, int n);
    void Strip(int first, int n);
    void FindOpaqueTexel();

    const ALLEGRO_FONT* font_;
    Order order_;
    float scale_;  // the target's scale, from which circles take their segment counts
    ALLEGRO_BITMAP* opaque_ = nullptr;  // glyph page holding an opaque white texel
    float opaqueU_ = 0, opaqueV_ = 0;     // the texel's centre, in pixels
    ALLEGRO_BITMAP* texture_ = nullptr;  // of the run being gathered
    std::vector<ALLEGRO_VERTEX> vertices_;
    std::vector<int> indices_;
    std::vector<float> arc_;
    int calls_ = 0;
};
