#include "runtime/Common.h"

#include "platform/win/CodePage.h"
#include "runtime/AlertLog.h"

namespace {

bool IsText(const Variant& v) {
    return VarType(v) == varString || VarType(v) == varOleStr;
}

// Converts the texts convert picks of a single value or of the elements of an array of one
// dimension (nested arrays at any depth) or two dimensions.
template <class Pick, class Convert> Variant ConvertTexts(const Variant& value, Pick pick, Convert convert) {
    if (!value.IsArray()) return IsText(value) ? convert(value) : value;
    Variant result = value;
    if (result.DimCount() == 1) {
        for (int i = result.LowBound(1); i <= result.HighBound(1); ++i) {
            Variant& element = result[i];
            if (element.IsArray())
                element = ConvertTexts(element, pick, convert);
            else if (pick(element))
                element = convert(element);
        }
    } else if (result.DimCount() == 2) {
        for (int i = result.LowBound(1); i <= result.HighBound(1); ++i)
            for (int j = result.LowBound(2); j <= result.HighBound(2); ++j) {
                Variant& element = result.At({i, j});
                if (pick(element)) element = convert(element);
            }
    }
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

WideString CodePageToWide(const AnsiString& text, int codePage) {
    if (text.empty()) return u"";
    const WideString result = MultiByteToWideChar(codePage, text);
    return result.empty() ? MultiByteToWideChar(CP_ACP, text) : result;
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
        return ConvertTexts(value, IsText, [codePage](const Variant& v) {
            return Variant(CodePageToWide(v.AsString(), codePage));
        });
    } catch (const Exception& e) {
        WriteAlertLog("libstrs", "LINE[115] " + e.Message(), 'D');
        return value;
    }
}
