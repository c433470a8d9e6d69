// Quoted texts of the layer's own text files (the settings file and the resource store).
//
// A quoted text is written in UTF-8 between double quotes and stands for bytes of code page 1251.
// Escapes: \\ \" \0 \n \r \t, and \xHH for any single byte. Control characters must be escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::internal {

// The quoted form of CP1251 bytes (quotes included). Bytes the code page does not define, control
// characters, quotes and backslashes are escaped; everything else is written as UTF-8.
std::string QuoteText(std::string_view cp1251);

// Reads a quoted text that starts at text[pos] (a double quote); pos moves past the closing quote.
// On failure returns false with a reason. A character outside code page 1251 is an error when strict,
// otherwise it becomes '?'.
bool UnquoteText(std::string_view text, std::size_t& pos, std::string& cp1251, std::string& error, bool strict);

// UTF-8 of CP1251 bytes that need no escapes (used for key names); bytes the code page does not define
// and control characters are written %HH, as is '%' itself.
std::string EncodeName(std::string_view cp1251);
// Inverse of EncodeName; false on a bad escape, bad UTF-8 or a character outside the code page.
bool DecodeName(std::string_view text, std::string& cp1251, std::string& error);

}  // namespace platform::internal
