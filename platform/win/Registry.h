#pragma once
// The registry, read only, from a file in regedit format: the file named by the environment
// variable KRV_REGISTRY, else ~/.config/krv/registry.reg, else /etc/krv/registry.reg. The file is
// read again whenever it has changed. A file that cannot be parsed makes every open fail
// (GetLastError() = ERROR_BADDB, GetLastErrorText() names the line); a missing file is an empty
// registry. Key and value names are compared without regard to case.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

KR_EXCEPTION(ERegistryException, Exception)

struct TRegStore;
struct TRegKeyNode;

// The ANSI code page the registry names: HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Nls\CodePage
// "ACP", a dword or a decimal text; DefaultAnsiCodePage when it is absent or is not a code page
// this system converts. The texts of a REGEDIT4 file are read in it.
unsigned RegistryCodePage();

// The bytes of a registry file, parsed now and read instead of the file until ClearRegistryText
// (for programs that hold the registry in memory, and for tests).
void SetRegistryText(const std::string& bytes);
void ClearRegistryText();
// The registry as read now: the same object for as long as the registry stays as it is, so that
// what was worked out from it may be kept until this changes.
std::shared_ptr<const TRegStore> RegistrySnapshot();

class TRegistry : public TObject {
    KR_CLASS(TRegistry, TObject)
public:
    TRegistry();
    ~TRegistry() override;

    HKEY RootKey() const { return FRootKey; } // HKEY_CURRENT_USER at first
    void SetRootKey(HKEY value);              // closes the open key
    AnsiString CurrentPath() const { return FCurrentPath; }

    // A key beginning with "\" is taken from the root, any other from the open key. Only an
    // existing key opens: nothing is ever created, whatever canCreate says.
    bool OpenKey(const AnsiString& key, bool canCreate);
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();
    bool KeyExists(const AnsiString& key);

    // Values of the open key; "" names the default value ("@" in the file).
    bool ValueExists(const AnsiString& name) const;
    TRegDataType GetDataType(const AnsiString& name) const; // rdUnknown when absent
    // A string or expand string (not expanded); "" when absent. Another type raises
    // ERegistryException "Invalid data type for '<name>'". Texts of a Unicode file come back in
    // the ANSI code page.
    AnsiString ReadString(const AnsiString& name) const;
    // A dword; raises ERegistryException "Invalid data type for '<name>'" when absent or not a dword.
    int ReadInteger(const AnsiString& name) const;
    // Replace the content of strings: value names in file order, subkey names sorted.
    void GetValueNames(TStrings& strings) const;
    void GetKeyNames(TStrings& strings) const;

private:
    const TRegKeyNode* Find(const TRegStore& store, const AnsiString& key, AnsiString& path) const;

    HKEY FRootKey = HKEY_CURRENT_USER;
    std::shared_ptr<const TRegStore> FStore; // the file as read when the key was opened
    const TRegKeyNode* FCurrentKey = nullptr;
    AnsiString FCurrentPath;
};
