#pragma once
// Simplified/Traditional Chinese conversion of texts, values and fonts, as the configuration asks.
#include <memory>

#include "lang/DesignType.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Modules.h"

// Completed by Edition.h, which callers of the 9.0-only members include.
template <class> struct TEditionOf;

// How built-in GB texts are shown (UIKind) or how database texts relate to the interface (DBKind).
// Stored as a byte: the configuration's values pass through unchanged, known or not.
enum TConvertKind : Byte {
    ckNone = 0,     // unchanged; GB2312 fonts
    ckBig5ToGB = 1, // Big5 texts become GB
    ckGBToBig5 = 2, // GB texts become Big5; Big5 fonts
    ckGBOnBig5 = 4, // GB texts unchanged on a Windows whose ANSI code page is 950; GB2312 fonts
};

// Krlanguage.dll, loaded by bare name for the translator's lifetime.
class TTranslator : public TObject {
    KR_CLASS(TTranslator, TObject)
public:
    // Raises Exception "Load Library Krlanguage.dll Error!" when the library cannot be loaded and
    // "Get Library Procedure Address Error!" when it lacks GBtoBIG5 or BIG5toGB.
    TTranslator();
    ~TTranslator() override;

    // A text the library cannot convert comes back unchanged.
    AnsiString GBToBig5(const AnsiString& text) const;
    AnsiString Big5ToGB(const AnsiString& text) const;

private:
    using TConvertText = int (*)(const char* text, char* buffer, int size);
    static AnsiString Convert(TConvertText convert, const AnsiString& text);

    HMODULE FHandle = nullptr;
    TConvertText FGBToBig5 = nullptr;
    TConvertText FBig5ToGB = nullptr;
};

// The form's KrConverter. Code pages and kinds are read from the client configuration when the
// converter is created and never change afterwards; the translator exists only when UIKind is not 0.
class TCodeConverter : public TComponent {
    KR_CLASS(TCodeConverter, TComponent)
public:
    // Raises the translator's exceptions when UIKind asks for conversion and Krlanguage.dll fails.
    explicit TCodeConverter(TComponent* owner);
    ~TCodeConverter() override;

    // Converts every text of the form for display once: captions, hints, item lists, fonts and
    // owner-draw styles of the components it owns. withTreesAndGrids false leaves the texts of
    // tree views and string grids alone.
    void ConvertForm(TCustomForm* form, bool withTreesAndGrids = true);

    // Texts (alone, or elements of arrays of one or two dimensions, nested arrays included) in
    // the direction of kind 1 or 2; a number comes back as its text. Unassigned and Null stay,
    // as do values of other kinds and arrays of three or more dimensions.
    Variant ConvertValue(TConvertKind kind, const Variant& value) const;
    Variant DBToUI(const Variant& value) const { return ConvertValue(FDBKind, value); }
    // The reverse of DBKind; never raises: a failure gives the value back.
    Variant UIToDB(const Variant& value) const { return ConvertBack(FDBKind, value); }
    Variant NativeToUI(const Variant& value) const { return ConvertValue(FUIKind, value); }
    // 9.0 only: the reverse of UIKind; never raises.
    template <class T = void>
    requires TEditionOf<T>::Is90 Variant UIToNative(const Variant& value)
    const { return ConvertBack(FUIKind, value); }
    // Unchanged when empty or when no translator is loaded.
    AnsiString Big5ToGBText(const AnsiString& text) const;
    AnsiString GBToBig5Text(const AnsiString& text) const;

    // "SimSun" with the GB2312 character set (kinds 0, 1, 4) or the Big5 one (kind 2); other kinds
    // leave the font alone.
    void SetKindFont(TConvertKind kind, TFont* font) const;
    // A standard message dialog captioned like the owning form, with the font of UIKind; 0 for an
    // empty text.
    int ShowMessageDlg(const AnsiString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons);

    const AnsiString& SystemCodePage() const { return FSystemCodePage; }
    const AnsiString& UICodePage() const { return FUICodePage; }
    const AnsiString& DBCodePage() const { return FDBCodePage; }
    TConvertKind UIKind() const { return FUIKind; }
    TConvertKind DBKind() const { return FDBKind; }
    bool HasTranslator() const { return FTranslator != nullptr; }
    // Which configuration was read is decided at creation (always the client's for a converter
    // created with a form); a later change is only recorded.
    TDesignType DesignType() const { return FDesignType; }
    void SetDesignType(TDesignType value) { FDesignType = value; }

private:
    void LoadCodePages();
    Variant ConvertBack(TConvertKind kind, const Variant& value) const;
    AnsiString ConvertText(TConvertKind kind, const AnsiString& text) const;

    std::unique_ptr<TTranslator> FTranslator;
    AnsiString FSystemCodePage = "936";
    AnsiString FUICodePage = "936";
    AnsiString FDBCodePage = "936";
    TConvertKind FUIKind = ckNone;
    TConvertKind FDBKind = ckNone;
    TDesignType FDesignType = dtClient;
};
