// A library in a folder of its own that loads libraries by name, as a plug-in does.
#include "platform/win/Modules.h"

extern "C" HMODULE KrCallerLoad(const char* name) {
    return LoadLibrary(name);
}

extern "C" void KrCallerFileName(AnsiString* name) {
    *name = ThisModuleFileName();
}
