#include "app/FontFile.h"

#include <allegro5/allegro.h>

namespace {

constexpr const char* kFontName = "Verdana.ttf";

// The installed copy, or "" when the program's own path is unknown.
std::string InstalledFontPath() {
    ALLEGRO_PATH* path = al_get_standard_path(ALLEGRO_EXENAME_PATH);
    if (path == nullptr) return "";
    ALLEGRO_PATH* data = al_create_path_for_directory(ARENA_DATA_FROM_BIN);
    al_set_path_filename(path, nullptr);  // the folder of the executable
    al_join_paths(path, data);
    al_set_path_filename(path, kFontName);
    std::string font = al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP);
    al_destroy_path(data);
    al_destroy_path(path);
    return font;
}

}  // namespace

std::string DemoFontPath() {
    if (al_filename_exists(kFontName)) return kFontName;
    const std::string installed = InstalledFontPath();
    if (!installed.empty() && al_filename_exists(installed.c_str())) return installed;
    return kFontName;
}
