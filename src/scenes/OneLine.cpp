/*
 * Builds a copy byte by byte, replacing control characters with visible escapes.
 */
#include "scenes/OneLine.h"

#include <cstdio>

std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes are negative and would otherwise count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}
