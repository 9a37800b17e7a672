#pragma once
// The shared routines of the 9.0 edition only: the 7.0 edition has none of them, so a call does
// not compile there. Apart from runtime/Common.h, whose routines every edition has, so that only
// the files that use these depend on the edition.
#include "Edition.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/System.h"

// The text as a number, or defaultValue when it does not read as one.
template <class = void>
requires KrEdition90 double StrToFloatDef(const AnsiString& text, double defaultValue) {
    double value;
    return TryStrToFloat(text, value) ? value : defaultValue;
}

// The temporary folder in its long form, with a trailing delimiter.
template <class = void>
requires KrEdition90 AnsiString GetLongTempPath() {
    return GetLongPathName(GetTempPath());
}
