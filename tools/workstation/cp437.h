// Code page 437 characters as UTF-8 text.
#pragma once
#include <cstdint>
#include <string>

namespace workstation {

// The glyph of a screen character; 0 shows as a blank.
const char* cp437_glyph(uint8_t code);
// The screen character of a glyph, or -1.
int cp437_code(const std::string& utf8);

}  // namespace workstation
