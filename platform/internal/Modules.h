// Internal link between the library area and the resource store: what a module handle stands for.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace platform::internal {

// The file of a module handle from LoadLibrary, or the folder of a resource library; false for any
// other handle.
bool ModulePath(HMODULE module, std::string& path);

// True for a handle from platform::LoadResourceLibrary; such a handle needs no freeing.
bool IsResourceModule(HMODULE module);
// The folder of a resource library handle; false for other handles.
bool ResourceModulePath(HMODULE module, std::string& path);

}  // namespace platform::internal
