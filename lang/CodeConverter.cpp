/*
 * Converts texts between GB and Big5 through a language library and applies that to whole forms.
 * The Schedra settings read at construction fix the code pages and the conversion kinds for
 * interface and database; the translator exists only when the interface kind is not ckNone, and
 * without it texts pass through unchanged. ConvertForm walks the components a form owns, first
 * converting published properties found by name and type, then applying at most one handler for
 * the component's class. Both stages share a TFormConversion that holds the direction and the tree
 * and grid option.
 */
#include "lang/CodeConverter.h"

#include <climits>

#include "controls/SelectPanel.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/AlignGrid.h"
#include "platform/vcl/DBNavigator.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StatusBar.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Tabs.h"
#include "platform/vcl/TreeView.h"
#include "platform/win/Collation.h"
#include "runtime/SchedraIni.h"

KR_PUBLISH(TCodeConverter, KR_PROP(TCodeConverter, DesignType));

namespace {

const char* const LibraryName = "Krlanguage.dll";

} // namespace

// ---- TTranslator --------------------------------------------------------------------------

TTranslator::TTranslator() {
    // A missing library raises here, and the exception passes through LoadCodePages out of the
    // TCodeConverter constructor.
    FHandle = LoadLibrary(LibraryName);
    if (!FHandle) throw Exception(Format("Load Library %s Error!", {LibraryName}));
    FGBToBig5 = reinterpret_cast<TConvertText>(GetProcAddress(FHandle, "GBtoBIG5"));
    FBig5ToGB = reinterpret_cast<TConvertText>(GetProcAddress(FHandle, "BIG5toGB"));
    if (!FGBToBig5 || !FBig5ToGB) {
        // The destructor does not run for an object whose constructor throws, so the library has
        // to be released here.
        FreeLibrary(FHandle);
        throw Exception("Get Library Procedure Address Error!");
    }
}

TTranslator::~TTranslator() {
    FreeLibrary(FHandle);
}

AnsiString TTranslator::GBToBig5(const AnsiString& text) const {
    return Convert(FGBToBig5, text);
}

AnsiString TTranslator::Big5ToGB(const AnsiString& text) const {
    return Convert(FBig5ToGB, text);
}

// The size reported by the library includes the terminating null. For a 4-byte text the buffer has
// 4 * 2 + 16 = 24 bytes; an answer of 5 fits and is cut to 4 characters.
AnsiString TTranslator::Convert(TConvertText convert, const AnsiString& text) {
    // The library answers with the size it needs; a second call is made only for a longer result.
    AnsiString buffer(std::min<size_t>(text.size() * 2 + 16, INT_MAX), '\0');
    int needed = convert(text.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    if (needed > static_cast<int>(buffer.size())) {
        buffer.assign(needed, '\0');
        // The second call has to report the same size again; otherwise the original text is
        // returned instead of a partial one.
        if (convert(text.c_str(), buffer.data(), needed) != needed) return text;
    }
    // Zero or a negative size counts as a failed conversion and gives the text back unconverted.
    if (needed < 1) return text;
    buffer.resize(needed - 1);
    return buffer;
}

// ---- TCodeConverter -----------------------------------------------------------------------

TCodeConverter::TCodeConverter(TComponent* owner) : TComponent(owner) {
    LoadCodePages();
}

TCodeConverter::~TCodeConverter() = default;

// The interface kind alone decides whether a translator is made, so conversions with the database
// kind depend on it as well.
void TCodeConverter::LoadCodePages() {
    const std::shared_ptr<const TSchedraIni> ini = ReadSchedraIni(FDesignType);
    FSystemCodePage = ini->SystemCodePage();
    FUICodePage = ini->UICodePage();
    // A code page that is not a number is passed on as 0.
    SetInterfaceCodePage(static_cast<unsigned>(StrToIntDef(FUICodePage, 0))); // the lists' sort order
    FDBCodePage = ini->DBCodePage();
    FUIKind = static_cast<TConvertKind>(ini->UIKind());
    FDBKind = static_cast<TConvertKind>(ini->DBKind());
    if (FUIKind != ckNone) FTranslator = std::make_unique<TTranslator>();
}

// Works on a copy and calls itself for each element, so an array of (number, name) arrays is
// converted down to its texts while its bounds stay the same. Arrays of three or more dimensions
// come back as they are.
Variant TCodeConverter::ConvertValue(TConvertKind kind, const Variant& value) const {
    Variant result = value;
    // Empty and null values leave early so that they stay empty or null and do not turn into
    // texts.
    if (kind == ckNone || !FTranslator || VarIsEmpty(value) || VarIsNull(value)) return result;
    switch (VarArrayDimCount(value)) {
    case 0:
        // Only these two kinds change anything; ckGBOnBig5 passes through. A scalar is converted
        // by way of its text, so a number comes back as a text.
        if (kind == ckBig5ToGB || kind == ckGBToBig5) result = ConvertText(kind, value.AsString());
        break;
    case 1:
        for (int i = value.LowBound(1); i <= value.HighBound(1); ++i)
            result[i] = ConvertValue(kind, value[i]);
        break;
    case 2:
        for (int i = value.LowBound(1); i <= value.HighBound(1); ++i)
            for (int j = value.LowBound(2); j <= value.HighBound(2); ++j)
                result.At({i, j}) = ConvertValue(kind, value.At({i, j}));
        break;
    default:
        break;
    }
    return result;
}

// Undoes ConvertValue by swapping the two directions. An error during the conversion is swallowed
// and the caller gets the value unconverted.
Variant TCodeConverter::ConvertBack(TConvertKind kind, const Variant& value) const {
    if (kind != ckBig5ToGB && kind != ckGBToBig5) return value;
    try {
        return ConvertValue(kind == ckBig5ToGB ? ckGBToBig5 : ckBig5ToGB, value);
    } catch (...) {
        return value;
    }
}

// Any kind other than ckGBToBig5 ends up in the Big5 to GB direction, so the caller has to rule
// out the non-converting kinds first, as ConvertValue does.
AnsiString TCodeConverter::ConvertText(TConvertKind kind, const AnsiString& text) const {
    return kind == ckGBToBig5 ? GBToBig5Text(text) : Big5ToGBText(text);
}

AnsiString TCodeConverter::Big5ToGBText(const AnsiString& text) const {
    return text.empty() || !FTranslator ? text : FTranslator->Big5ToGB(text);
}

AnsiString TCodeConverter::GBToBig5Text(const AnsiString& text) const {
    return text.empty() || !FTranslator ? text : FTranslator->GBToBig5(text);
}

// The charset follows the text that results, not the source: GB for ckBig5ToGB, Big5 for
// ckGBToBig5. ckNone and ckGBOnBig5 leave texts in GB and so take the GB charset.
void TCodeConverter::SetKindFont(TConvertKind kind, TFont* font) const {
    TFontCharset charset;
    switch (kind) {
    case ckNone:
    case ckBig5ToGB:
    case ckGBOnBig5:
        charset = GB2312_CHARSET;
        break;
    case ckGBToBig5:
        charset = CHINESEBIG5_CHARSET;
        break;
    // The kinds are cast from numbers in the settings, so a value outside the enumeration can
    // arrive; the font is then left alone.
    default:
        return;
    }
    font->SetName("SimSun");
    font->SetCharset(charset);
}

// An empty text shows no dialog and returns 0. Otherwise the result is that of the button which
// closed the dialog.
int TCodeConverter::ShowMessageDlg(const AnsiString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons) {
    if (text.empty()) return 0;
    // The dialog measures the text too tightly for GB characters.
    const AnsiString shown = FUICodePage == "936" || FSystemCodePage == "936" ? text + "      " : text;
    // A form is released through Free, hence the deleter in place of a plain delete.
    std::unique_ptr<TForm, void (*)(TForm*)> dialog(CreateMessageDialog(shown, dlgType, buttons),
                                                    [](TForm* form) { form->Free(); });
    // An owner that is a form lends its caption to the dialog and is restored first if it was
    // minimised.
    if (auto* form = dynamic_cast<TCustomForm*>(Owner())) {
        if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
        dialog->SetCaption(form->Caption());
    }
    SetKindFont(FUIKind, dialog->Font());
    return dialog->ShowModal();
}

// ---- ConvertForm --------------------------------------------------------------------------

namespace {

// One form's conversion in the direction of UIKind.
struct TFormConversion {
    const TCodeConverter& Converter;
    TConvertKind Kind;
    bool WithTreesAndGrids;

    AnsiString Text(const AnsiString& text) const { return VarToStr(Converter.ConvertValue(Kind, text)); }
    void Font(TFont* font) const { Converter.SetKindFont(Kind, font); }
    // Replaces the whole list in one assignment. A list control can lose its selection over this,
    // which is why callers with one save the index first.
    void Strings(TStrings* strings) const { strings->SetText(Text(strings->Text())); }
    // Rewrites entries in place, so their number and positions hold even if an entry contains a
    // line break, which assigning the whole text would split.
    void EachLine(TStrings* strings) const {
        for (int i = 0; i < strings->Count(); ++i)
            strings->SetStrings(i, Text(strings->Strings(i)));
    }
};

// The published property of that name whose declared type is typeName, or nullptr.
const TPropInfo* PropOfType(TComponent* component, const char* name, const char* typeName) {
    // Components of different classes can publish the same name with different types. Checking the
    // type name too lets callers read the value with std::get without meeting another kind of
    // value.
    const TPropInfo* prop = GetPropInfo(component, name);
    return prop && SameText(prop->PropType->Name, typeName) ? prop : nullptr;
}

template <class T> T* ObjectProp(TComponent* component, const char* name, const char* typeName) {
    const TPropInfo* prop = PropOfType(component, name, typeName);
    return prop ? dynamic_cast<T*>(std::get<TObject*>(prop->Get(component))) : nullptr;
}

// Properties that are absent, not of type String or without a setter are skipped, so this can be
// called for any component.
void ConvertStrProp(const TFormConversion& c, TComponent* component, const char* name) {
    const TPropInfo* prop = PropOfType(component, name, "String");
    if (prop && prop->Set) SetStrProp(component, name, c.Text(GetStrProp(component, name)));
}

// Turns the two standard drop-down styles into owner-drawn ones and leaves the other styles as
// they are. For a TComboBox, ConvertComboBox runs later and settles on csOwnerDrawFixed unless the
// kind is ckGBOnBig5.
void ConvertComboStyle(TComponent* component, const TPropInfo* prop) {
    int style = std::get<int>(prop->Get(component));
    if (style == csDropDown)
        style = csOwnerDrawVariable;
    else if (style == csDropDownList)
        style = csOwnerDrawFixed;
    auto* combo = dynamic_cast<TComboBox*>(component);
    // The selection is noted before the style changes and set again afterwards only if it moved;
    // -1 means there is nothing to restore.
    const int index = combo && combo->Items()->Count() > 0 ? combo->ItemIndex() : -1;
    SetOrdProp(component, prop->Name, style);
    if (index >= 0 && combo->ItemIndex() != index) combo->SetItemIndex(index);
}

// Relies on published names alone, so a new control class takes part without a change here when it
// publishes these properties with these types.
void ConvertProperties(const TFormConversion& c, TComponent* component) {
    for (const char* name : {"Font", "TitleFont"})
        if (auto* font = ObjectProp<TFont>(component, name, "TFont")) c.Font(font);
    ConvertStrProp(c, component, "Caption");
    ConvertStrProp(c, component, "Hint");
    ConvertStrProp(c, component, "ButtonHint");
    if (auto* items = ObjectProp<TStrings>(component, "Items", "TStrings")) {
        auto* combo = dynamic_cast<TComboBox*>(component);
        // Assigning the items can reset the selection, so the index is read before and put back
        // after. A combo box with nothing selected gets -1 back here; ConvertComboBox may then
        // choose its first item.
        const int index = combo && items->Count() > 0 ? combo->ItemIndex() : 0;
        c.Strings(items);
        if (combo && items->Count() > 0) combo->SetItemIndex(index);
    }
    if (auto* lines = ObjectProp<TStrings>(component, "Lines", "TStrings")) c.Strings(lines);
    if (const TPropInfo* style = PropOfType(component, "Style", "TComboBoxStyle"))
        ConvertComboStyle(component, style);
    else if (const TPropInfo* style = PropOfType(component, "Style", "TListBoxStyle"))
        if (std::get<int>(style->Get(component)) == lbStandard)
            SetOrdProp(component, "Style", lbOwnerDrawFixed);
    if (auto* panels = ObjectProp<TStatusPanels>(component, "Panels", "TStatusPanels"))
        for (int i = 0; i < panels->Count(); ++i)
            panels->Items(i)->SetText(c.Text(panels->Items(i)->Text()));
}

// ---- Class handlers: the first whose class the component inherits from applies.

// Column captions, item captions, and for column n >= 1 sub-item n - 1 of each item that has it.
void ConvertListViewTexts(const TFormConversion& c, TCustomListView* view) {
    TListColumns* columns = view->Columns();
    for (int n = 0; n < columns->Count(); ++n)
        columns->Items(n)->SetCaption(c.Text(columns->Items(n)->Caption()));
    // A sorted list sorts once, after every caption has changed.
    TListItems* items = view->Items();
    items->BeginUpdate();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        item->SetCaption(c.Text(item->Caption()));
        TStrings* subItems = item->SubItems();
        // The item caption is column 0, so column n reads sub-item n - 1. With three columns and
        // one sub-item, n = 1 converts sub-item 0 and n = 2 ends the loop.
        for (int n = 1; n < columns->Count() && n - 1 < subItems->Count(); ++n)
            subItems->SetStrings(n - 1, c.Text(subItems->Strings(n - 1)));
    }
    items->EndUpdate();
}

void ConvertListView(const TFormConversion& c, TComponent* component) {
    ConvertListViewTexts(c, static_cast<TListView*>(component));
}

void ConvertTabSet(const TFormConversion& c, TComponent* component) {
    auto* tabSet = static_cast<TTabSet*>(component);
    // Replacing the tab texts can move the current tab, so it is put back when it changed.
    const int index = tabSet->TabIndex();
    c.Strings(tabSet->Tabs());
    if (tabSet->TabIndex() != index) tabSet->SetTabIndex(index);
}

// Its hints and label words, the user-choice caption and the texts of its list.
void ConvertSelectPanel(const TFormConversion& c, TComponent* component) {
    auto* panel = static_cast<TSelectPanel*>(component);
    c.EachLine(panel->ChildHints());
    // Unlike the child hints, which are edited in place, both word lists are built anew and handed
    // over through their setters.
    for (auto [words, set] : {std::pair{panel->BeginWords(), &TSelectPanel::SetBeginWords},
                              std::pair{panel->FinalWords(), &TSelectPanel::SetFinalWords}}) {
        TStringList fresh;
        for (int i = 0; i < words->Count(); ++i)
            fresh.Add(c.Text(words->Strings(i)));
        (panel->*set)(&fresh);
    }
    panel->SetHintWord(c.Text(panel->HintWord()));
    ConvertListViewTexts(c, panel->ListView());
}

// Runs after ConvertProperties, so the items are already converted when the first one is selected
// for a box that had no selection. csSimple keeps its style.
void ConvertComboBox(const TFormConversion& c, TComponent* component) {
    if (c.Kind == ckGBOnBig5) return;
    auto* combo = static_cast<TComboBox*>(component);
    if (combo->Style() != csSimple) combo->SetStyle(csOwnerDrawFixed);
    if (combo->ItemIndex() < 0 && combo->Items()->Count() > 0) combo->SetItemIndex(0);
}

void ConvertMenu(const TFormConversion&, TComponent* component) {
    static_cast<TMenu*>(component)->SetOwnerDraw(true);
}

void ConvertDBNavigator(const TFormConversion& c, TComponent* component) {
    c.EachLine(static_cast<TDBNavigator*>(component)->Hints());
}

void ConvertTreeView(const TFormConversion& c, TComponent* component) {
    // Tree and grid texts are converted only when the caller of ConvertForm asks for it.
    if (!c.WithTreesAndGrids) return;
    TTreeNodes* nodes = static_cast<TTreeView*>(component)->Items();
    for (int i = 0; i < nodes->Count(); ++i)
        nodes->Item(i)->SetText(c.Text(nodes->Item(i)->Text()));
}

void ConvertStringGridCells(const TFormConversion& c, TStringGrid* grid) {
    for (int col = 0; col < grid->ColCount(); ++col)
        for (int row = 0; row < grid->RowCount(); ++row) {
            const AnsiString text = grid->Cells(col, row);
            // Skipping empty cells does not change the result, since an empty text converts to
            // itself; it only saves a write per cell.
            if (!text.empty()) grid->SetCells(col, row, c.Text(text));
        }
}

void ConvertStringGrid(const TFormConversion& c, TComponent* component) {
    if (c.WithTreesAndGrids) ConvertStringGridCells(c, static_cast<TStringGrid*>(component));
}

// Texts, hints, fonts and item lists of the cells, and the fonts and item lists of columns and rows.
void ConvertStringAlignGrid(const TFormConversion& c, TComponent* component) {
    if (!c.WithTreesAndGrids) return;
    auto* grid = static_cast<TStringAlignGrid*>(component);
    // Cells, columns and rows need not have a font or item list of their own, so both helpers
    // accept null and do nothing.
    auto font = [&](TFont* f) {
        if (f) c.Font(f);
    };
    auto list = [&](TStrings* items) {
        if (items) c.Strings(items);
    };
    ConvertStringGridCells(c, grid);
    for (int col = 0; col < grid->ColCount(); ++col)
        for (int row = 0; row < grid->RowCount(); ++row) {
            const AnsiString hint = grid->HintCell(col, row);
            if (!hint.empty()) grid->SetHintCell(col, row, c.Text(hint));
            font(grid->FontCell(col, row));
            list(grid->ListCell(col, row));
        }
    // Columns and rows carry their own fonts and lists apart from the cells, so they get separate
    // passes; doing this inside the cell loop would convert a column's list once per row.
    for (int col = 0; col < grid->ColCount(); ++col) {
        font(grid->FontCol(col));
        font(grid->FixFontCol(col));
        list(grid->ListCol(col));
    }
    for (int row = 0; row < grid->RowCount(); ++row) {
        font(grid->FontRow(row));
        font(grid->FixFontRow(row));
        list(grid->ListRow(row));
    }
}

struct TClassHandler {
    TClass Class;
    void (*Convert)(const TFormConversion& c, TComponent* component);
};

// Order matters, because the first match wins: TStringAlignGrid derives from TStringGrid and has
// to stand before it, or its hints, fonts and lists would be missed. The InheritsFrom test is also
// what makes the static_cast in each handler valid.
const TClassHandler* FindClassHandler(TComponent* component) {
    static const TClassHandler handlers[] = {
        {TListView::StaticClass(), ConvertListView},
        {TTabSet::StaticClass(), ConvertTabSet},
        {TSelectPanel::StaticClass(), ConvertSelectPanel},
        {TComboBox::StaticClass(), ConvertComboBox},
        {TPopupMenu::StaticClass(), ConvertMenu},
        {TMainMenu::StaticClass(), ConvertMenu},
        {TDBNavigator::StaticClass(), ConvertDBNavigator},
        {TTreeView::StaticClass(), ConvertTreeView},
        {TStringAlignGrid::StaticClass(), ConvertStringAlignGrid},
        {TStringGrid::StaticClass(), ConvertStringGrid},
    };
    for (const TClassHandler& handler : handlers)
        if (component->InheritsFrom(handler.Class)) return &handler;
    return nullptr;
}

} // namespace

// Texts are converted in place and nothing marks a form as done, so a second call would convert
// converted texts again. Texts assigned after the call have to be converted by whoever sets them.
void TCodeConverter::ConvertForm(TCustomForm* form, bool withTreesAndGrids) {
    if (!FTranslator) return;
    const TFormConversion c{*this, FUIKind, withTreesAndGrids};
    // The caption depends on the system code page, not on the interface kind: it goes from GB to
    // Big5 on a 950 system and otherwise stays as it is.
    if (FSystemCodePage == "950") form->SetCaption(GBToBig5Text(form->Caption()));
    ConvertStrProp(c, form, "Hint");
    ConvertStrProp(c, form, "ButtonHint");
    // These fonts belong to the application's screen object, so changing them reaches beyond this
    // form.
    for (TFont* font : {Screen->IconFont(), Screen->HintFont(), Screen->MenuFont()})
        c.Font(font);
    // The hint window takes the new hint font when hints are switched on again.
    Application->SetShowHint(false);
    Application->SetShowHint(true);
    // Covers the components the form owns, including non-visual ones such as menus. Properties
    // come before the class handler because the handler may build on them, as ConvertComboBox does
    // with items and style.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* component = form->Components(i);
        ConvertProperties(c, component);
        if (const TClassHandler* handler = FindClassHandler(component)) handler->Convert(c, component);
    }
}
