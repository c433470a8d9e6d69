// The keyword tables of the catalogue, built as arrays (allocated with new[]) for the table setters.
#pragma once

#include "model/catalogue/ObjectStruct.h"

namespace catalogue {

// 173 key parameters, in table order.
mvkKeyParamType* BuildKeyParamTable(int& count);
// 27 settings of the "set" statement.
mvkSettingType* BuildSettingTable(int& count);
// 186 words of flag values.
mvkWordType* BuildWordTable(int& count);
// Number of rows of the type table.
int TypeTableRowCount();
// Calls every family registry in the builder's order, then appends the builder's own records.
void RegisterFamilies(saList<mvkMethodType>& list);

}  // namespace catalogue
