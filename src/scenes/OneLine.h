#pragma once

#include <string>

// text with its control characters shown escaped (\n, \r, \t, \xHH; DEL as
// \x7f), so that a message that echoes user input, an argument or a line of
// a record, stays one line. Other bytes, UTF-8 included, pass unchanged.
std::string OneLine(const std::string& text);
