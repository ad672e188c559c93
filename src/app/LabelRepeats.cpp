#include "app/LabelRepeats.h"

#include <allegro5/allegro.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The measuring bitmaps are square: one column per coverage a glyph's pixel
// can have, one row per value a channel can hold.
constexpr int kValues = 256;
constexpr int kRowBytes = kValues * 4;  // ABGR_8888

// The kValues x kValues values of a bitmap, four bytes each.
std::vector<std::uint8_t> ReadPixels(ALLEGRO_BITMAP* bitmap) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kValues) * kRowBytes);
    ALLEGRO_LOCKED_REGION* region = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
    if (region == nullptr) return {};
    for (int y = 0; y < kValues; ++y) {
        std::memcpy(&pixels[static_cast<std::size_t>(y) * kRowBytes],
                    static_cast<const std::uint8_t*>(region->data) + static_cast<std::ptrdiff_t>(y) * region->pitch,
                    kRowBytes);
    }
    al_unlock_bitmap(bitmap);
    return pixels;
}

// Fills a kValues x kValues bitmap with (f(x, y), f(x, y), f(x, y), f(x, y)).
template <class F>
bool WritePixels(ALLEGRO_BITMAP* bitmap, F f) {
    ALLEGRO_LOCKED_REGION* region = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_WRITEONLY);
    if (region == nullptr) return false;
    for (int y = 0; y < kValues; ++y) {
        auto* row = static_cast<std::uint8_t*>(region->data) + static_cast<std::ptrdiff_t>(y) * region->pitch;
        for (int x = 0; x < kValues; ++x) std::memset(row + 4 * x, f(x, y), 4);
    }
    al_unlock_bitmap(bitmap);
    return true;
}

// Glyph pages hold premultiplied coverage c in every channel: column c of
// the coverage bitmap, over row d of a picture whose channels all hold d.
// Channels blend each on their own, and the tints' channels are 0 or 255,
// so the two tints cover every trajectory a pixel of a label can follow.
std::uint32_t MeasureLabelRepeats(bool memory) {
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
    al_set_new_bitmap_flags(memory ? ALLEGRO_MEMORY_BITMAP : ALLEGRO_VIDEO_BITMAP);
    ALLEGRO_BITMAP* coverage = al_create_bitmap(kValues, kValues);
    ALLEGRO_BITMAP* picture = al_create_bitmap(kValues, kValues);
    std::uint32_t most = 0;
    bool settled = coverage != nullptr && picture != nullptr &&
                   WritePixels(coverage, [](int x, int) { return x; });
    const ALLEGRO_COLOR tints[2] = {al_map_rgb(255, 255, 255), al_map_rgb(0, 0, 255)};
    for (const ALLEGRO_COLOR& tint : tints) {
        if (!settled || !WritePixels(picture, [](int, int y) { return y; })) {
            settled = false;
            break;
        }
        std::vector<std::uint8_t> before = ReadPixels(picture);
        settled = false;
        for (std::uint32_t draws = 1; draws <= kMostLabelDraws && !before.empty(); ++draws) {
            al_set_target_bitmap(picture);
            al_draw_tinted_bitmap(coverage, tint, 0, 0, 0);
            std::vector<std::uint8_t> after = ReadPixels(picture);
            if (after == before) {
                most = std::max(most, draws - 1);
                settled = true;
                break;
            }
            before = std::move(after);
        }
    }
    if (coverage != nullptr) al_destroy_bitmap(coverage);
    if (picture != nullptr) al_destroy_bitmap(picture);
    al_restore_state(&state);
    return settled ? most : 0;
}

}  // namespace

std::uint32_t LabelRepeatsThatCount() {
    struct Measured {
        bool known = false;
        ALLEGRO_DISPLAY* display = nullptr;
        std::uint32_t repeats = 0;
    };
    static Measured measured[2];  // memory bitmaps, display bitmaps
    const bool memory = (al_get_bitmap_flags(al_get_target_bitmap()) & ALLEGRO_MEMORY_BITMAP) != 0;
    Measured& m = measured[memory ? 0 : 1];
    ALLEGRO_DISPLAY* display = memory ? nullptr : al_get_current_display();
    if (!m.known || m.display != display) {
        m.repeats = MeasureLabelRepeats(memory);
        m.display = display;
        m.known = true;
    }
    return m.repeats;
}
