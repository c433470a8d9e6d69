#include "model/catalogue/CatalogueRows.h"

#include "model/saList.h"

namespace catalogue {

Method::Method(const char* keyword, int typeCode, int subtype) {
  r_.keyword = keyword;
  r_.typeCode = typeCode;
  r_.subtype = subtype;
}

Method& Method::Pos(std::initializer_list<int> kinds) {
  // The positions first, then the element types of list and single-object positions at n + i; built in
  // a scratch signature and moved into the record.
  const int n = static_cast<int>(kinds.size());
  mvkSignature scratch;
  int i = 0;
  for (int v : kinds) {
    const int kind = v & 0xFFFF;
    const int elem = v >> 16;
    SignatureSet(scratch, i, kind);
    if (kind == kList || kind == kOne) SignatureSet(scratch, n + i, elem);
    ++i;
  }
  r_.paramCount = static_cast<std::int16_t>(n);
  SignatureMove(r_.positions, scratch);
  return *this;
}

Method& Method::Keys(std::initializer_list<int> codes) {
  mvkSignature scratch;
  int j = r_.paramCount;
  for (int c : codes) SignatureSet(scratch, j++, c);
  SignatureMove(r_.keyParams, scratch);
  return *this;
}

Method& Method::Flag(int position, std::initializer_list<int> words) {
  // The allowed set of one more flag position is merged into the record's region.
  mvkSignature scratch;
  for (int w : words) SignatureMark(scratch, w);
  mvkRegion one;
  RegionMake(one, position, scratch);
  mvkRegion merged = RegionMerge(r_.flagRegion, one);
  r_.flagRegion = merged;
  return *this;
}

Method& Method::Units(const char* units) {
  r_.units = units;
  return *this;
}

Method& Method::Prompt(int id) {
  r_.promptId = id;
  return *this;
}

Method& Method::Partner(int subtype) {
  r_.partner = subtype;
  return *this;
}

Method& Method::Menu() {
  r_.inMenu = 1;
  return *this;
}

Method& Method::ValueShown() {
  r_.valueShown = 1;
  return *this;
}

Method& Method::EditOnCreate() {
  r_.editOnCreate = 1;
  return *this;
}

Method& Method::EditOnlyWithoutEditor() {
  r_.editOnlyWithoutEditor = 1;
  return *this;
}

void Method::AppendTo(saList<mvkMethodType>& list) { list.Insert(new mvkMethodType(r_)); }

}  // namespace catalogue
