#pragma once
// Database passwords as the server configuration stores them: two hexadecimal digits per byte,
// each byte XOR-ed with the installation's password key and shifted by its position (from 1).
// The key is the registry value "PasswordKey" of Software\KRV\Schedra, DefaultPasswordKey when
// absent or empty. This hides a password from a casual reader; it is no encryption.
#include "platform/rtl/Types.h"

inline constexpr const char* DefaultPasswordKey = "KRV-Schedra";
// What an empty password is stored as, so that a stored password is never empty.
inline constexpr const char* EmptyPasswordMarker = "KR_Say_NoPassWord_ThePassWordIsEmpty";
// What a malformed stored value decodes to.
inline constexpr const char* PasswordErrorMarker = "KR_Say_Password_Error";

AnsiString EncodeSQLSa(const AnsiString& password);
// Empty for an empty value or the empty-password marker; an odd last digit is ignored. A pair
// that is not hexadecimal gives PasswordErrorMarker and an exception report in the job
// generator's log.
AnsiString DecodeSQLSa(const AnsiString& encoded);
// True when every character is a hexadecimal digit (the empty text included): a value that
// DecodeSQLSa reads without a report.
bool IsEncodedText(const AnsiString& text);
