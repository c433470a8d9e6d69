// Display lists of font glyphs for the canvas's texts: 256 lists per font, one per byte of CP1251 text,
// each a glBitmap of the character as Qt draws it with that font. Made once per canvas and font (the
// lists belong to the canvas's context) and kept until the canvas goes.
#pragma once

#include "platform/WinTypes.h"

#include <array>
#include <map>
#include <string>

namespace velto::render {

class GlyphCache {
 public:
  // The list base of the font's 256 glyph lists, made in the current context on first use; 0 when the
  // font is not a font or the lists cannot be made.
  unsigned Lists(HFONT font);
  // The height in pixels of the font's characters (ascent + descent); 0 for an unknown font.
  int Height(HFONT font) const;
  // The pixels below the base line (descent) and the advance of a CP1251 text in the font; 0 for an
  // unknown font.
  int Descent(HFONT font) const;
  int Width(HFONT font, const std::string& text) const;
  // Deletes every list (the canvas's context must be current).
  void Release();

 private:
  struct Entry {
    unsigned base = 0;
    int height = 0;
    int descent = 0;
    std::array<int, 256> advances{};
  };
  std::map<HFONT, Entry> lists_;
};

}  // namespace velto::render
