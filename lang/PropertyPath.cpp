/*
 * Applies one textual path and its value to a component's published properties. ApplyPropertyPath
 * splits the path at the dots and parses each part into a TSegment: every part but the last moves
 * a current object forward, and the last goes to SetValue, which chooses how to write by the
 * run-time class of the object reached. Properties of other classes go through SetPropertyPath,
 * which works on run-time type information and turns exceptions into false.
 */
#include "lang/PropertyPath.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/TreeView.h"

namespace {

// A package cannot make a list grow without bound.
constexpr int MaxStringLine = 65535;

struct TSegment {
    AnsiString Name;         // the text before the first "_" when Indexed
    bool Underscore = false; // the segment has a "_"
    bool Indexed = false;    // name + "_" + number
    int Index = 0;
};

TSegment ParseSegment(const AnsiString& text) {
    TSegment segment;
    segment.Name = Trim(text);
    const size_t underscore = segment.Name.find('_');
    if (underscore == AnsiString::npos) return segment;
    segment.Underscore = true;
    // Only the text after the first underscore has to be a number: "Columns_0" gives Name
    // "Columns" and Index 0, while "My_Label" keeps its whole name and stays unindexed.
    if (TryStrToInt(segment.Name.substr(underscore + 1), segment.Index)) {
        segment.Indexed = true;
        segment.Name.resize(underscore);
    }
    return segment;
}

bool InRange(int index, int count) {
    return index >= 0 && index < count;
}

// The element an "Items_n" or "Columns_n" segment selects: current itself when n is out of range,
// nullptr when the walk cannot go on.
TObject* SelectElement(TObject* current, const TSegment& segment) {
    const int index = segment.Index;
    if (auto* collection = dynamic_cast<TCollection*>(current))
        return InRange(index, collection->Count()) ? collection->Items(index) : current;
    // A list view has both columns and items, so the segment's name decides; the caller lets only
    // those two names through, which makes anything but "Columns" mean an item.
    if (auto* view = dynamic_cast<TListView*>(current)) {
        if (SameText(segment.Name, "Columns"))
            return InRange(index, view->Columns()->Count()) ? view->Columns()->Items(index) : current;
        return InRange(index, view->Items()->Count()) ? view->Items()->Item(index) : current;
    }
    if (auto* tree = dynamic_cast<TTreeView*>(current); tree && SameText(segment.Name, "Items"))
        return InRange(index, tree->Items()->Count()) ? tree->Items()->Item(index) : current;
    if (dynamic_cast<TListItems*>(current)) return current;
    return GetObjectProperty(current, segment.Name);
}

void SetStringLine(TStrings* strings, int index, const AnsiString& value) {
    // Tested before anything grows: a negative index, or one of 65535 and up, leaves the list as
    // it was.
    if (!InRange(index, MaxStringLine)) return;
    // One change announced for the whole padding: a memo rebuilds its text on every change.
    strings->BeginUpdate();
    TScopeExit endUpdate([&] { strings->EndUpdate(); });
    while (strings->Count() <= index)
        strings->Add(AnsiString());
    strings->SetStrings(index, value);
}

void SetValue(TObject* target, const TSegment& last, const AnsiString& value) {
    if (auto* strings = dynamic_cast<TStrings*>(target)) {
        if (last.Indexed) SetStringLine(strings, last.Index, value);
        return;
    }
    if (auto* item = dynamic_cast<TListItem*>(target)) {
        if (SameText(last.Name, "Caption")) item->SetCaption(value);
        return;
    }
    if (auto* node = dynamic_cast<TTreeNode*>(target)) {
        if (SameText(last.Name, "Text")) node->SetText(value);
        return;
    }
    // String lists, list items and tree nodes have returned by now; any other class is set through
    // its published property.
    SetPropertyPath(target, last.Name, value);
}

} // namespace

TObject* GetObjectProperty(TObject* object, const AnsiString& name) {
    const TPropInfo* prop = GetPropInfo(object, name);
    if (!prop || prop->PropType->Kind != tkClass) return nullptr;
    return std::get<TObject*>(prop->Get(object));
}

bool SetPropertyPath(TObject* object, const AnsiString& path, const Variant& value) {
    // The try also covers getters run while walking the path, so a value that cannot be converted
    // ends as false and not as an exception.
    try {
        const size_t dot = path.find('.');
        if (dot != AnsiString::npos) {
            TObject* inner = GetObjectProperty(object, path.substr(0, dot));
            return inner && SetPropertyPath(inner, path.substr(dot + 1), value);
        }
        const TPropInfo* prop = GetPropInfo(object, path);
        if (!prop) return false;
        SetPropValue(object, prop, value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ApplyPropertyPath(TComponent* component, const AnsiString& path, const AnsiString& value) {
    const std::vector<AnsiString> parts = SplitString(path, ".");
    TObject* current = component;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const TSegment segment = ParseSegment(parts[i]);
        if (!segment.Underscore) {
            current = GetObjectProperty(current, segment.Name);
            if (!current) return;
            continue;
        }
        if (!segment.Indexed || !(SameText(segment.Name, "Items") || SameText(segment.Name, "Columns")))
            break;
        TObject* element = SelectElement(current, segment);
        if (!element) break;
        current = element;
    }
    const TSegment last = ParseSegment(parts.back());
    // "Lines_3" straight on the component has not reached the list yet, so the property is fetched
    // first. In "Lines.Strings_3" the walk already stands on the list, and only the number still
    // counts.
    if (current == component && last.Indexed) {
        current = GetObjectProperty(component, last.Name);
        if (!current) return;
    }
    SetValue(current, last, value);
}
