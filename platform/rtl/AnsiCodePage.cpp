/*
 * Converts between narrow and wide text through three replaceable functions held in one shared
 * set. The public calls forward to whatever the set holds at that moment. Until converters are
 * installed, byte and code unit map one to one, and anything above 0xFF narrows to '?'.
 */
#include "platform/rtl/AnsiCodePage.h"

namespace {

WideString Latin1ToWide(const AnsiString& text) {
    WideString result(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<unsigned char>(text[i]);
    return result;
}

AnsiString WideToLatin1(const WideString& text) {
    AnsiString result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
    return result;
}

struct Converters {
    TAnsiToWide ToWide = Latin1ToWide;
    TWideToAnsi FromWide = WideToLatin1;
    TIsLeadByte IsLeadByte = [](unsigned char) { return false; };
};

// Built on first use, so converters can be installed even during another file's static
// initialisation.
Converters& Current() {
    static Converters converters;
    return converters;
}

} // namespace

void SetAnsiConverters(TAnsiToWide toWide, TWideToAnsi fromWide, TIsLeadByte isLeadByte) {
    // Fresh defaults to copy from, since the shared set may already hold installed converters.
    Converters defaults;
    Converters& c = Current();
    c.ToWide = toWide ? std::move(toWide) : defaults.ToWide;
    c.FromWide = fromWide ? std::move(fromWide) : defaults.FromWide;
    c.IsLeadByte = isLeadByte ? std::move(isLeadByte) : defaults.IsLeadByte;
}

WideString AnsiToWide(const AnsiString& text) {
    return Current().ToWide(text);
}
AnsiString WideToAnsi(const WideString& text) {
    return Current().FromWide(text);
}
bool IsAnsiLeadByte(unsigned char byte) {
    return Current().IsLeadByte(byte);
}
