// The setting table: the keywords of the object text form's "set" statement (context type 401).
#include "model/catalogue/CatalogueTables.h"

namespace {

struct SettingRow {
  const char* keyword;
  int code;
  int valueType;  // 112 a body, 3 a list, 301 a command, 1 a number, 0 no object
};

const SettingRow kSettingRows[] = {
    {"ground", 1, 112},
    {"units", 18, 0},
    {"length", 2, 0},
    {"angle", 4, 0},
    {"mass", 3, 0},
    {"force", 6, 0},
    {"work", 7, 0},
    {"power", 8, 0},
    {"pressure", 9, 0},
    {"frequency", 10, 0},
    {"time", 5, 0},
    {"temperature", 11, 0},
    {"parameter", 19, 0},
    {"remark", 20, 0},
    {"publicType", 22, 0},
    {"privateType", 21, 0},
    {"publicObjects", 23, 3},
    {"parameters", 24, 3},
    {"dynamics", 25, 301},
    {"conditionChange", 27, 301},
    {"positionTrace", 26, 301},
    {"current", 12, 0},
    {"voltage", 13, 0},
    {"resistance", 14, 0},
    {"capacity", 15, 0},
    {"charge", 16, 0},
    {"induction", 17, 0},
    {"equilibriumAbsTolerance", 28, 1},
    {"equilibriumRelTolerance", 29, 1},
    {"equilibriumRestTolerance", 30, 1},
};

}  // namespace

namespace catalogue {

mvkSettingType* BuildSettingTable(int& count) {
  count = static_cast<int>(sizeof(kSettingRows) / sizeof(kSettingRows[0]));
  auto* table = new mvkSettingType[count];
  for (int i = 0; i < count; ++i) {
    table[i].contextType = 401;
    table[i].keyword = kSettingRows[i].keyword;
    table[i].code = kSettingRows[i].code;
    table[i].valueType = kSettingRows[i].valueType;
  }
  return table;
}

}  // namespace catalogue
