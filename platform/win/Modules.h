#pragma once
// Loading libraries by name, their exports and their file names.
#include "platform/rtl/Types.h"

using HMODULE = void*; // the loader's handle; nullptr for a failure and, in GetModuleFileName, the program

// A name with a "/" is a path and is loaded as it is. A bare name is looked for in the program's
// folder, then in the folder of the module addressInCaller lies in, then on the dynamic loader's
// search path; the first file found is the one loaded. Failure: nullptr with GetLastError()
// ERROR_MOD_NOT_FOUND and the loader's message in GetLastErrorText().
HMODULE LoadLibraryFrom(const AnsiString& name, const void* addressInCaller);

// LoadLibrary searches the folder of the module that calls it: being static, each module that
// includes this header has its own copy, whose address lies in that module.
static inline HMODULE LoadLibrary(const AnsiString& name) {
    return LoadLibraryFrom(name, reinterpret_cast<const void*>(&LoadLibrary));
}

// An export of the module itself (not one of the libraries it depends on); nullptr with
// ERROR_PROC_NOT_FOUND when it has none of that name.
void* GetProcAddress(HMODULE module, const AnsiString& name);
bool FreeLibrary(HMODULE module);

// The full path of the module's file; nullptr gives the program's own path.
AnsiString GetModuleFileName(HMODULE module);
// The full path of the file of the module that address lies in, so a library can learn its own
// name from the address of one of its functions.
AnsiString GetModuleFileNameOf(const void* address);

// GetModuleFileNameOf, for the module that includes this header.
static inline AnsiString ThisModuleFileName() {
    return GetModuleFileNameOf(reinterpret_cast<const void*>(&ThisModuleFileName));
}
