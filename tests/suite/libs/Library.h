#pragma once
// Loads a sibling library from the build's bin folder by file name, as the plug-in does, and binds its
// exports by name.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

class TLibrary {
public:
    explicit TLibrary(const char* fileName)
        : FHandle(dlopen((std::string(KR_BINARY_DIR) + "/bin/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~TLibrary() {
        if (FHandle) dlclose(FHandle);
    }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    bool Loaded() const { return FHandle != nullptr; }

    template <typename Function> Function* Export(const char* name) const {
        return FHandle ? reinterpret_cast<Function*>(dlsym(FHandle, name)) : nullptr;
    }

private:
    void* FHandle;
};
