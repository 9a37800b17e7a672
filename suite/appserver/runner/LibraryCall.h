#pragma once
// One call of a program's server library through its contract (SvrController.h): in this process,
// or in a process of its own so that a library that crashes ends only that process.
#include <string>

#include "platform/rtl/Variant.h"

struct TLibraryAnswer {
    int Code = -1;        // Run's result; -1 as well when the library could not be called
    std::string Error;    // the library's error text, or why it could not be called (UTF-8)
    Variant Outputs;      // GetOutputs' answer
};

// Loads the library, runs the request with the settings, frees it. Never raises.
TLibraryAnswer CallServerLibrary(const std::string& file, const Variant& request, const Variant& settings);

// The same through the helper program (kr-runjob), which reads the request on its standard input
// and writes its answer to a file; the helper ends when its caller does. Never raises.
TLibraryAnswer CallServerLibraryApart(const std::string& helper, const std::string& file, const Variant& request,
                                      const Variant& settings);

// The helper program's main: kr-runjob LIBRARY INPUT|- OUTPUT [PARENT-PID] ("-": standard input).
int RunJobHelperMain(int argc, char** argv);
