#include "runtime/Common.h"

#include "platform/win/CodePage.h"
#include "runtime/AlertLog.h"

namespace {

bool IsText(const Variant& v) {
    return VarType(v) == varString || VarType(v) == varOleStr;
}

// Converts the texts convert picks of a single value or of the elements of an array of one
// dimension (nested arrays at any depth) or two dimensions (nested arrays left alone). An array is
// built anew, each element written once where it ends up: a copy of the whole array would copy
// every text only to replace it. Both arrays have the same bounds, so an element keeps its offset.
template <class Pick, class Convert> Variant ConvertTexts(const Variant& value, Pick pick, Convert convert) {
    if (!value.IsArray()) return IsText(value) ? convert(value) : value;
    const int dims = value.DimCount();
    if (dims != 1 && dims != 2) return value;
    const TVarType type = VarType(value) & varTypeMask;
    Variant result = dims == 1 ? VarArrayCreate({value.LowBound(1), value.HighBound(1)}, type)
                               : VarArrayCreate({value.LowBound(1), value.HighBound(1), value.LowBound(2),
                                                 value.HighBound(2)},
                                                type);
    const int count = VarArrayElementCount(value);
    const Variant* from = VarArrayLock(value);
    Variant* to = VarArrayLock(result);
    for (int i = 0; i < count; ++i) {
        const Variant& element = from[i];
        if (dims == 1 && element.IsArray())
            to[i] = ConvertTexts(element, pick, convert);
        else if (pick(element))
            to[i] = convert(element);
        else
            to[i] = element;
    }
    VarArrayUnlock(result);
    VarArrayUnlock(value);
    return result;
}

} // namespace

Variant IIf(bool condition, const Variant& a, const Variant& b) {
    return condition ? a : b;
}

bool VarIsBlank(const Variant& value) {
    return VarIsEmpty(value) || VarIsNull(value);
}

AnsiString WideToCodePage(const WideString& text, int codePage) {
    if (text.empty()) return "";
    const AnsiString result = WideCharToMultiByte(codePage, text);
    return result.empty() ? WideCharToMultiByte(CP_ACP, text) : result;
}

namespace {

WideString FromCodePage(std::string_view text, int codePage) {
    if (text.empty()) return u"";
    WideString result = MultiByteToWideChar(codePage, text);
    return result.empty() ? MultiByteToWideChar(CP_ACP, text) : result;
}

} // namespace

WideString CodePageToWide(const AnsiString& text, int codePage) {
    return FromCodePage(text, codePage);
}

Variant VarToCodePage(const Variant& value, int codePage) {
    try {
        return ConvertTexts(
            value, [](const Variant& v) { return VarType(v) == varOleStr; },
            [codePage](const Variant& v) { return Variant(WideToCodePage(v.AsWideString(), codePage)); });
    } catch (const Exception& e) {
        WriteAlertLog("libstrs", "LINE[2735] " + e.Message(), 'D');
        return value;
    }
}

Variant VarFromCodePage(const Variant& value, int codePage) {
    try {
        // One converter for the whole walk.
        TWideReader reader(static_cast<unsigned>(codePage));
        const auto read = [&reader](std::string_view text) {
            if (text.empty()) return WideString();
            WideString result = reader.Read(text);
            return result.empty() ? MultiByteToWideChar(CP_ACP, text) : result;
        };
        return ConvertTexts(value, IsText, [&read](const Variant& v) {
            // An 8-bit text is read where it is held.
            return Variant(VarType(v) == varString ? read(v.StringBytes()) : read(v.AsString()));
        });
    } catch (const Exception& e) {
        WriteAlertLog("libstrs", "LINE[115] " + e.Message(), 'D');
        return value;
    }
}
