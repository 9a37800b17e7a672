#include "runtime/Common.h"

#include "platform/win/CodePage.h"
#include "runtime/AlertLog.h"

namespace {

bool IsText(const Variant& v) {
    return VarType(v) == varString || VarType(v) == varOleStr;
}

// Converts the texts convert picks of a single value or of the elements of an array of one
// dimension (nested arrays at any depth) or two dimensions. An array is built anew element by
// element: a copy of the whole array would copy every text only to replace it.
template <class Pick, class Convert> Variant ConvertTexts(const Variant& value, Pick pick, Convert convert) {
    if (!value.IsArray()) return IsText(value) ? convert(value) : value;
    const int dims = value.DimCount();
    if (dims != 1 && dims != 2) return value;
    std::vector<int> bounds;
    for (int d = 1; d <= dims; ++d)
        bounds.insert(bounds.end(), {value.LowBound(d), value.HighBound(d)});
    Variant result = VarArrayCreate(bounds, VarType(value) & varTypeMask);
    if (dims == 1) {
        for (int i = value.LowBound(1); i <= value.HighBound(1); ++i) {
            const Variant& element = value[i];
            result[i] = element.IsArray() ? ConvertTexts(element, pick, convert)
                        : pick(element)   ? convert(element)
                                          : element;
        }
    } else {
        for (int i = value.LowBound(1); i <= value.HighBound(1); ++i)
            for (int j = value.LowBound(2); j <= value.HighBound(2); ++j) {
                const Variant& element = value.At({i, j});
                result.At({i, j}) = pick(element) ? convert(element) : element;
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
        return ConvertTexts(value, IsText, [codePage](const Variant& v) {
            // An 8-bit text is read where it is held.
            return Variant(VarType(v) == varString ? FromCodePage(v.StringBytes(), codePage)
                                                   : FromCodePage(v.AsString(), codePage));
        });
    } catch (const Exception& e) {
        WriteAlertLog("libstrs", "LINE[115] " + e.Message(), 'D');
        return value;
    }
}
