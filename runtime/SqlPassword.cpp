/*
 * Turns a database password into hexadecimal text and back. Both directions fetch the key afresh
 * through PasswordKey and count byte positions from 1, so the encoder and the decoder must change
 * together. Text encoded under another key still decodes without a report, but to other bytes.
 */
#include "runtime/SqlPassword.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/Registry.h"
#include "runtime/AlertLog.h"
#include "runtime/Paths.h"

namespace {

AnsiString PasswordKey() {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (registry.OpenKeyReadOnly(SchedraKey)) {
            const AnsiString key = registry.ReadString("PasswordKey");
            if (!key.empty()) return key;
        }
    } catch (const std::exception&) {
    }
    return DefaultPasswordKey;
}

// Repeats the key along the password. The key must not be empty because its size is the divisor;
// PasswordKey falls back to the default for that reason.
Byte KeyByte(const AnsiString& key, size_t position) {
    return static_cast<Byte>(key[(position - 1) % key.size()]);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

AnsiString EncodeSQLSa(const AnsiString& password) {
    const AnsiString plain = password.empty() ? AnsiString(EmptyPasswordMarker) : password;
    const AnsiString key = PasswordKey();
    AnsiString encoded;
    for (size_t i = 1; i <= plain.size(); ++i) {
        // The sum wraps at 256. In hex, plain byte 41 with key byte 20 at position 1 gives 61,
        // then 62.
        const Byte b = static_cast<Byte>((static_cast<Byte>(plain[i - 1]) ^ KeyByte(key, i)) + i);
        encoded += IntToHex(b, 2);
    }
    return encoded;
}

AnsiString DecodeSQLSa(const AnsiString& encoded) {
    const AnsiString key = PasswordKey();
    AnsiString plain;
    for (size_t i = 1; 2 * i <= encoded.size(); ++i) {
        const int high = HexDigit(encoded[2 * i - 2]), low = HexDigit(encoded[2 * i - 1]);
        if (high < 0 || low < 0) {
            const EConvertError error(
                Format("'%s' is not a valid integer value", {"$" + encoded.substr(2 * i - 2, 2)}));
            ReportException(&error, EncodeSQLSa("DecodeSQLSa"), "解析 Sa 时发生错误!");
            return PasswordErrorMarker;
        }
        // Undoes the encoder in reverse order: the position comes off first, with the same wrap at
        // 256, then the XOR.
        plain += static_cast<char>(static_cast<Byte>(high * 16 + low - i) ^ KeyByte(key, i));
    }
    return plain == EmptyPasswordMarker ? AnsiString() : plain;
}

bool IsEncodedText(const AnsiString& text) {
    return text.find_first_not_of("0123456789ABCDEFabcdef") == AnsiString::npos;
}
