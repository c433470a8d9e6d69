// UTF-8 encoding and decoding of single code points, for the text conversions at the program's boundaries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);
// Decodes the character that starts at text[pos]; on success pos moves past it. Overlong forms,
// surrogates, code points above U+10FFFF and cut sequences are refused (pos unchanged).
bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& cp);
