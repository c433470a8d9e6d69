// The element-type list: which element cards the bulk-data reader takes, where their nodes stand on the
// card, the faces that draw them and how many stress values each carries in the punch file. It is read
// from the text file "NastranElemTypes.txt" beside the program.
#pragma once

#include "elements/flex/StressTensor.h"

#include <cstdint>
#include <string>
#include <vector>

class kvstring;

namespace velto::flex {

struct FaceCorner {
  int node = 0;         // 1-based position of a node in the element's node list; 0 when absent
  bool absent = false;  // written "n"
  bool marked = false;  // written with a leading "%"
};

struct ElementFace {
  int closed = 2;  // 1 closed polygon, 2 open polyline
  std::vector<FaceCorner> corners;
};

// One stress point's mask: its class (1, 2 or 3 dimensions), its digits, the "%" mark and the
// components it sets.
struct StressMask {
  int dimension = 0;
  std::vector<int> digits;
  bool marked = false;
  StressTenzorMask tensorMask;
};

struct ElementType {
  std::string name;
  std::uint16_t firstNodeField = 0;
  std::uint16_t leadNodeField = 0;
  std::uint16_t nodeCount = 0;
  bool nodeCountOpen = false;
  std::uint16_t requiredNodes = 0;
  std::uint16_t leadNodeCount = 0;
  std::uint16_t faceCount = 0;
  bool facesFromElement = false;
  std::vector<ElementFace> faces;
  std::uint16_t stressComponents = 0;
  std::vector<StressMask> stressMasks;

  bool HasLeadGroup() const { return leadNodeCount != 0; }
};

// The digit values of a text of digits only (empty text: empty list); false for any other character.
bool ParseDigitString(const std::string& text, std::vector<int>& digits);
// 1 (up to four digits, all 1), 2 (exactly 1 2 4), 3 (up to six distinct digits 1..6) or -1.
int ClassifyStressMask(const std::vector<int>& digits);

// Reads the list from path into types (emptied first). Messages of group 3300 (12..29, 100) with the
// file name and the line number; false on any fault (the entries read so far stay).
bool ReadElementTypes(const kvstring& path, std::vector<ElementType>& types);

// The first entry of that name (compared exactly), or null.
const ElementType* FindElementType(const std::vector<ElementType>& types, const std::string& name);

}  // namespace velto::flex
