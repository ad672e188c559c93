#pragma once

#include <string>

// The demo's one font file, "Verdana.ttf" (any TrueType font under that name
// serves). The one in the working directory comes first; without it, the
// copy installed with the program, in its data folder beside the bin folder
// it runs from. Returns the name to load: "Verdana.ttf" when neither exists,
// so that loading fails as it always did. Needs al_init.
std::string DemoFontPath();
