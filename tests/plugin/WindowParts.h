#pragma once
// The parts of a window of the loaded library, found as a host test finds them: by component name,
// or inside a selection panel by kind in the order the panel makes them; and typing as the user
// types, and the message dialogs the headless widget set showed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/UserInput.h"

template <class C = TControl> C* Part(TComponent* form, const char* name) {
    auto* part = dynamic_cast<C*>(form->FindComponent(name));
    EXPECT_NE(part, nullptr) << name;
    return part;
}

// The panel's bound edits: 0 the range's begin, 1 its end.
inline TCustomEdit* BoundEdit(TComponent* panel, int which) {
    for (int i = 0; i < panel->ComponentCount(); ++i)
        if (auto* edit = dynamic_cast<TCustomEdit*>(panel->Components(i)); edit && which-- == 0) return edit;
    return nullptr;
}

inline TListView* PanelList(TComponent* panel) {
    for (int i = 0; i < panel->ComponentCount(); ++i)
        if (auto* list = dynamic_cast<TListView*>(panel->Components(i))) return list;
    return nullptr;
}

// The box that switches the panel between range and list.
inline TControl* ChoiceBox(TComponent* panel) {
    for (int i = 0; i < panel->ComponentCount(); ++i)
        if (panel->Components(i)->ClassName() == "TLyxCheckBox") return dynamic_cast<TControl*>(panel->Components(i));
    return nullptr;
}

// Click, select all, type.
inline void TypeInto(TControl* edit, const AnsiString& text) {
    UserInput::Click(edit);
    dynamic_cast<TCustomEdit*>(edit)->SelectAll();
    UserInput::Type(text);
}

inline std::vector<TShownModal> MessageDialogs() {
    std::vector<TShownModal> dialogs;
    for (const TShownModal& shown : HeadlessWidgetSet()->Shown())
        if (shown.IsMessageDialog) dialogs.push_back(shown);
    return dialogs;
}

// Their texts, each followed by "|".
inline AnsiString DialogTexts() {
    AnsiString texts;
    for (const TShownModal& shown : MessageDialogs()) texts += shown.Text + "|";
    return texts;
}
