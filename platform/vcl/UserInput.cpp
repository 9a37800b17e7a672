/*
 * Plays a user's keys, text and clicks into the controls through TWidgetInput, then applies the
 * resulting characters to an edit or combo box. Handlers run inside these calls and may move the
 * focus, so the key and text functions look up the focused control again between steps instead of
 * keeping it. A character that a handler swallows comes back as 0 and goes no further.
 */
#include "platform/vcl/UserInput.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/CodePage.h"

namespace UserInput {

TWinControl* FocusedControl() {
    TCustomForm* form = Screen->ActiveForm();
    if (!form) return nullptr;
    return form->FocusedControl() ? form->FocusedControl() : form;
}

bool PressKey(Word key, TShiftState shift) {
    TWinControl* target = FocusedControl();
    if (!target) return false;
    // Kept because a key-down handler may destroy target: FindControl(handle) then finds nothing
    // and no character is sent.
    HWND handle = target->Handle();
    bool used = TWidgetInput::KeyDown(target, key, shift);
    char ch = 0;
    switch (key) {
    case VK_RETURN:
        ch = '\r';
        break;
    case VK_TAB:
        ch = '\t';
        break;
    case VK_ESCAPE:
        ch = 27;
        break;
    case VK_BACK:
        ch = 8;
        break;
    case VK_SPACE:
        ch = ' ';
        break;
    }
    if (!used && ch && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
        // The character goes to whichever control has the focus now.
        if (TWinControl* now = FindControl(handle) ? FocusedControl() : nullptr) {
            ch = TWidgetInput::KeyPress(now, ch); // as the handlers left it
            used = ch == 0;
            // Esc (27), Tab in an edit without DLGC_WANTTAB and Enter outside a memo insert
            // nothing, being below ' ' (32).
            if (auto* edit = used ? nullptr : ClassCast<TCustomEdit>(now)) {
                if (ch == 8)
                    edit->UserBackspace();
                else if (ch == '\r' && ClassCast<TMemo>(edit))
                    edit->UserInsert("\r");
                else if (ch == '\t' && (edit->DialogCode() & DLGC_WANTTAB))
                    edit->UserInsert("\t");
                else if (static_cast<unsigned char>(ch) >= ' ')
                    edit->UserInsert(AnsiString(1, ch));
            }
        }
    }
    if (TWinControl* now = FocusedControl()) TWidgetInput::KeyUp(now, key, shift);
    return used;
}

void Type(const AnsiString& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        TWinControl* target = FocusedControl();
        if (!target) return;
        // A lead byte at the very end of text has no partner and is typed as a single character.
        bool lead = IsDBCSLeadByte(static_cast<Byte>(text[i])) && i + 1 < text.size();
        AnsiString unit = text.substr(i, lead ? 2 : 1);
        if (lead) ++i;
        // A double-byte character arrives as one input, not through the key handlers.
        if (!lead) {
            unit[0] = TWidgetInput::KeyPress(target, unit[0]); // as the handlers left it
            if (!unit[0]) continue;
        }
        TWinControl* now = FocusedControl();
        if (auto* edit = ClassCast<TCustomEdit>(now))
            edit->UserInsert(unit);
        else if (auto* combo = ClassCast<TCustomComboBox>(now))
            TWidgetInput::TextEdited(combo, combo->Text() + unit);
    }
}

void Click(TControl* control) {
    auto* windowed = ClassCast<TWinControl>(control);
    // A control that could take the focus but did not get it is not clicked; one that cannot take
    // it at all still is.
    if (windowed && windowed->CanFocus() && !TWidgetInput::FocusWanted(windowed)) return;
    int x = control->Width() / 2, y = control->Height() / 2;
    TWidgetInput::MouseDown(control, mbLeft, {ssLeft}, x, y);
    TWidgetInput::MouseUp(control, mbLeft, {}, x, y);
}

bool ClickButton(TCustomForm& form, const AnsiString& name) {
    auto* button = ClassCast<TButtonControl>(form.FindComponent(name));
    if (!button) return false;
    // Clicked passes over a disabled button, so the true below tells only that the button was
    // found.
    TWidgetInput::Clicked(button);
    return true;
}

} // namespace UserInput
