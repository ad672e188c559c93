#pragma once

// The engine's consistency checks are asserts whose report is part of its
// behaviour. Every build keeps them (the top CMakeLists.txt strips -DNDEBUG);
// a file that asserts includes this header in place of <cassert>, so that it
// cannot be compiled without them.

#include <cassert>

#ifdef NDEBUG
#error "The engine's consistency checks are asserts and must stay enabled."
#endif
