// al_get_glyph is in Allegro's unstable API (5.2).
#define ALLEGRO_UNSTABLE
#include "app/FrameBatch.h"

#include <cmath>
#include <cstring>

namespace {

// The scale Allegro estimates for the target and the current transform,
// which decides how many segments a circle gets: the same operations on the
// same types, so that the count is the same to the last bit.
float TargetScale() {
    const ALLEGRO_TRANSFORM* t = al_get_current_transform();
    float scaleSq = static_cast<float>(std::fabs(static_cast<double>(t->m[0][0] * t->m[1][1] - t->m[0][1] * t->m[1][0])));
    ALLEGRO_BITMAP* target = al_get_target_bitmap();
    if (target != nullptr) {
        const ALLEGRO_TRANSFORM* p = al_get_current_projection_transform();
        const double det = std::fabs(static_cast<double>(p->m[0][0] * p->m[1][1] - p->m[0][1] * p->m[1][0]));
        scaleSq = static_cast<float>(scaleSq * (det * al_get_bitmap_width(target) * al_get_bitmap_height(target) / 4.0f));
    }
    return std::sqrt(scaleSq);
}

// Segments of a circle of radius r, as al_draw_circle and
// al_draw_filled_circle count them (before their limits).
int Segments(float scale, float r) {
    return static_cast<int>(ALLEGRO_PRIM_QUALITY * std::sqrt(scale * (r + r) / 2.0f));
}

// The page and texel found for a font, kept for the frames that follow.
struct OpaqueTexel {
    const ALLEGRO_FONT* font = nullptr;
    ALLEGRO_BITMAP* searchedPage = nullptr;  // the page of the digit 0 when searched
    ALLEGRO_BITMAP* page = nullptr;          // null: none found
    float u = 0, v = 0;
};
OpaqueTexel cachedTexel;

bool Opaque(ALLEGRO_COLOR c) { return c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f; }

}  // namespace

FrameBatch::FrameBatch(const ALLEGRO_FONT* font, bool shareCalls) : font_(font) {
    ALLEGRO_BITMAP* target = al_get_target_bitmap();
    order_ = (al_get_bitmap_flags(target) & ALLEGRO_MEMORY_BITMAP) ? Order::kSoftware : Order::kOpenGl;
    scale_ = TargetScale();
    if (order_ == Order::kOpenGl && font_ != nullptr && shareCalls) FindOpaqueTexel();
}

// A glyph of a digit has a solid stem: a 3 x 3 block of fully opaque white
// texels (the glyph pages hold premultiplied coverage, c in every channel),
// whose centre any sampling returns as 1, 1, 1, 1.
void FrameBatch::FindOpaqueTexel() {
    ALLEGRO_GLYPH zero;
    if (!al_get_glyph(font_, -1, '0', &zero) || zero.bitmap == nullptr) return;
    if (cachedTexel.font == font_ && cachedTexel.searchedPage == zero.bitmap) {
        opaque_ = cachedTexel.page;
        opaqueU_ = cachedTexel.u;
        opaqueV_ = cachedTexel.v;
        return;
    }
    cachedTexel = OpaqueTexel();
    cachedTexel.font = font_;
    cachedTexel.searchedPage = zero.bitmap;
    if (al_get_bitmap_flags(zero.bitmap) & ALLEGRO_MEMORY_BITMAP) return;
    for (int digit = '0'; digit <= '9' && cachedTexel.page == nullptr; ++digit) {
        ALLEGRO_GLYPH g;
        if (!al_get_glyph(font_, -1, digit, &g) || g.bitmap != zero.bitmap || g.w < 3 || g.h < 3) continue;
        if (al_lock_bitmap_region(g.bitmap, g.x, g.y, g.w, g.h, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY) ==
            nullptr) {
            continue;
        }
        for (int y = g.y + 1; y + 1 < g.y + g.h && cachedTexel.page == nullptr; ++y) {
            for (int x = g.x + 1; x + 1 < g.x + g.w && cachedTexel.page == nullptr; ++x) {
                bool solid = true;
                for (int dy = -1; dy <= 1 && solid; ++dy) {
                    for (int dx = -1; dx <= 1 && solid; ++dx) solid = Opaque(al_get_pixel(g.bitmap, x + dx, y + dy));
                }
                if (solid) {
                    cachedTexel.page = g.bitmap;
                    cachedTexel.u = static_cast<float>(x) + 0.5f;
                    cachedTexel.v = static_cast<float>(y) + 0.5f;
                }
            }
        }
        al_unlock_bitmap(g.bitmap);
    }
    opaque_ = cachedTexel.page;
    opaqueU_ = cachedTexel.u;
    opaqueV_ = cachedTexel.v;
}

void FrameBatch::Use(ALLEGRO_BITMAP* texture) {
    if (texture != texture_ && !indices_.empty()) Flush();
    texture_ = texture;
}

int FrameBatch::Vertex(float x, float y, ALLEGRO_COLOR colour) {
    ALLEGRO_VERTEX v;
    v.x = x;
    v.y = y;
    v.z = 0;
    v.u = opaqueU_;
    v.v = opaqueV_;
    v.color = colour;
    vertices_.push_back(v);
    return static_cast<int>(vertices_.size()) - 1;
}

void FrameBatch::Triangle(int a, int b, int c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

// The software rasteriser takes a fan of fewer than 256 vertices from its
// vertex cache as (0, i, i - 1) for i = 1 .. n - 1, and a longer one two
// vertices at a time, alternating their order; the first triangle is
// degenerate either way. OpenGL: (0, i + 1, i + 2).
void FrameBatch::Fan(int first, int n) {
    if (order_ == Order::kOpenGl) {
        for (int i = 0; i + 2 < n; ++i) Triangle(first, first + i + 1, first + i + 2);
        return;
    }
    if (n < ALLEGRO_VERTEX_CACHE_SIZE) {
        for (int i = 1; i < n; ++i) Triangle(first, first + i, first + i - 1);
        return;
    }
    for (int i = 1; i < n; ++i) {
        if (i == 1) {
            Triangle(first, first + 1, first + 1);
        } else if (i % 2 == 0) {
            Triangle(first, first + i, first + i - 1);
        } else {
            Triangle(first, first + i - 1, first + i);
        }
    }
}

// Software: (i - 2, i - 1, i) from the cache; beyond it, three slots that
// each keep the latest vertex of their index modulo 3. OpenGL: (i, i + 1,
// i + 2) for even i, (i + 1, i, i + 2) for odd i.
void FrameBatch::Strip(int first, int n) {
    if (order_ == Order::kOpenGl) {
        for (int i = 0; i + 2 < n; ++i) {
            if (i % 2 == 0) {
                Triangle(first + i, first + i + 1, first + i + 2);
            } else {
                Triangle(first + i + 1, first + i, first + i + 2);
            }
        }
        return;
    }
    if (n < ALLEGRO_VERTEX_CACHE_SIZE) {
        for (int i = 2; i < n; ++i) Triangle(first + i - 2, first + i - 1, first + i);
        return;
    }
    int slot[3] = {first, first + 1, first + 2};
    for (int i = 2; i < n; ++i) {
        slot[i % 3] = first + i;
        Triangle(slot[0], slot[1], slot[2]);
    }
}

void FrameBatch::Line(float x1, float y1, float x2, float y2, ALLEGRO_COLOR colour, float thickness) {
    const float len = std::hypot(x2 - x1, y2 - y1);
    if (len == 0) return;
    const float tx = 0.5f * thickness * (y2 - y1) / len;
    const float ty = 0.5f * thickness * -(x2 - x1) / len;
    Use(opaque_);
    const int first = Vertex(x1 + tx, y1 + ty, colour);
    Vertex(x1 - tx, y1 - ty, colour);
    Vertex(x2 - tx, y2 - ty, colour);
    Vertex(x2 + tx, y2 + ty, colour);
    Fan(first, 4);
}

void FrameBatch::Circle(float cx, float cy, float r, ALLEGRO_COLOR colour, float thickness) {
    int n = Segments(scale_, r);
    if (n < 2) return;
    if (2 * n >= ALLEGRO_VERTEX_CACHE_SIZE) n = (ALLEGRO_VERTEX_CACHE_SIZE - 1) / 2;
    arc_.resize(4 * static_cast<std::size_t>(n));
    al_calculate_arc(arc_.data(), 2 * sizeof(float), cx, cy, r, r, 0, ALLEGRO_PI * 2, thickness, n);
    Use(opaque_);
    const int first = static_cast<int>(vertices_.size());
    for (int k = 0; k < 2 * n; ++k) Vertex(arc_[2 * k], arc_[2 * k + 1], colour);
    Strip(first, 2 * n);
}

void FrameBatch::FilledCircle(float cx, float cy, float r, ALLEGRO_COLOR colour) {
    int n = Segments(scale_, r);
    if (n < 2) return;
    if (n >= ALLEGRO_VERTEX_CACHE_SIZE) n = ALLEGRO_VERTEX_CACHE_SIZE - 1;
    arc_.resize(2 * static_cast<std::size_t>(n));
    al_calculate_arc(arc_.data(), 2 * sizeof(float), cx, cy, r, r, 0, ALLEGRO_PI * 2, 0, n);
    Use(opaque_);
    const int first = Vertex(cx, cy, colour);
    for (int k = 0; k < n; ++k) Vertex(arc_[2 * k], arc_[2 * k + 1], colour);
    Fan(first, n + 1);
}

bool FrameBatch::CentredText(ALLEGRO_COLOR colour, float x, float y, const char* text) {
    if (font_ == nullptr) return false;
    const std::size_t length = std::strlen(text);
    ALLEGRO_GLYPH glyphs[16];
    if (length > 16) return false;
    // Every glyph first: a page that is missing, or of the wrong kind, leaves the batch untouched.
    const bool memoryTarget = order_ == Order::kSoftware;
    int previous = -1;
    for (std::size_t k = 0; k < length; ++k) {
        const int ch = static_cast<unsigned char>(text[k]);
        if (ch >= 128 || !al_get_glyph(font_, previous, ch, &glyphs[k])) return false;
        if (glyphs[k].bitmap != nullptr &&
            ((al_get_bitmap_flags(glyphs[k].bitmap) & ALLEGRO_MEMORY_BITMAP) != 0) != memoryTarget) {
            return false;
        }
        previous = ch;
    }

    // As al_draw_text centres it: half the width in integers, then each glyph
    // at the pen position plus its offset and kerning, one pixel of its
    // border included.
    x -= al_get_text_width(font_, text) / 2;
    int advance = 0;
    for (std::size_t k = 0; k < length; ++k) {
        const ALLEGRO_GLYPH& g = glyphs[k];
        if (g.bitmap != nullptr) {
            const float xpos = x + advance;
            const float dx = xpos + g.offset_x + g.kerning - 1;
            const float dy = y + g.offset_y - 1;
            const int sx = g.x - 1, sy = g.y - 1, sw = g.w + 2, sh = g.h + 2;
            const float dw = static_cast<float>(sw), dh = static_cast<float>(sh);
            Use(g.bitmap);
            // The quad's corners are the region's corners moved by the
            // glyph's translation, the far ones rounded as each path rounds them.
            const float right = dw + dx;
            const float bottom = dh + dy;
            auto corner = [&](float px, float py, int u, int v) {
                const int index = Vertex(px, py, colour);
                vertices_[index].u = static_cast<float>(u);
                vertices_[index].v = static_cast<float>(v);
                return index;
            };
            if (order_ == Order::kSoftware) {
                // Triangles (tl, tr, br), (tl, br, bl); br from the other three.
                const int tl = corner(dx, dy, sx, sy);
                const int tr = corner(right, dy, sx + sw, sy);
                const int br = corner(dx + right - dx, bottom + dy - dy, sx + sw, sy + sh);
                const int bl = corner(dx, bottom, sx, sy + sh);
                Triangle(tl, tr, br);
                Triangle(tl, br, bl);
            } else {
                // The held bitmap quad: (bl, tl, br), (tl, tr, br).
                const int bl = corner(dx, bottom, sx, sy + sh);
                const int tl = corner(dx, dy, sx, sy);
                const int br = corner(right, bottom, sx + sw, sy + sh);
                const int tr = corner(right, dy, sx + sw, sy);
                Triangle(bl, tl, br);
                Triangle(tl, tr, br);
            }
        }
        advance += g.advance;
    }
    return true;
}

void FrameBatch::Flush() {
    if (!indices_.empty()) {
        al_draw_indexed_prim(vertices_.data(), nullptr, texture_, indices_.data(), static_cast<int>(indices_.size()),
                             ALLEGRO_PRIM_TRIANGLE_LIST);
        ++calls_;
    }
    vertices_.clear();
    indices_.clear();
}
