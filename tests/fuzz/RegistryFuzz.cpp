// The registry file: parsed from memory, then every key walked and every value read.
#include "platform/rtl/Classes.h"
#include "platform/win/Registry.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// Walks depth-first, reading the values of the open key before descending, because the recursive
// calls open other keys on this same registry object. Both name lists are filled beforehand for
// the same reason. Depth starts at 0, so at most nine levels (0 to 8) are opened on a path.
void Walk(TRegistry& registry, const AnsiString& path, int depth) {
    if (depth > 8 || !registry.OpenKeyReadOnly(path)) return;
    TStringList values, keys;
    registry.GetValueNames(values);
    registry.GetKeyNames(keys);
    for (int i = 0; i < values.Count(); ++i) {
        const AnsiString name = values.Strings(i);
        try {
            if (registry.GetDataType(name) == rdInteger) (void)registry.ReadInteger(name);
            else (void)registry.ReadString(name);
        } catch (const ERegistryException&) {
        }
    }
    for (int i = 0; i < keys.Count(); ++i) Walk(registry, path + "\\" + keys.Strings(i), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A null data pointer is given length 0, since building a std::string from null with any other
    // length is undefined.
    SetRegistryText(std::string(reinterpret_cast<const char*>(data), data ? size : 0));
    const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                          HKEY_CURRENT_CONFIG};
    for (HKEY root : roots) {
        TRegistry registry;
        registry.SetRootKey(root);
        Walk(registry, "\\", 0);
    }
    ClearRegistryText();
    return 0;
}
