#pragma once
// A shown form to put controls on, the headless widget set's record, and look-ups in the
// display lists that controls paint.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/StdCtrls.h"

class ControlsTest : public testing::Test {
protected:
    void SetUp() override {
        Headless().Reset();
        Form = NewComponent<TForm>(Application);
        Form->SetBounds(0, 0, 640, 480);
    }
    void TearDown() override {
        if (Form) Form->Free();
        Headless().Reset();
    }
    THeadlessWidgetSet& Headless() { return *HeadlessWidgetSet(); }

    // A new control owned by the form and placed on parent (the form when none is given).
    template <class T> T* Add(TWinControl* parent = nullptr) {
        T* control = NewComponent<T>(Form);
        control->SetParent(parent ? parent : Form);
        return control;
    }

    TForm* Form = nullptr;
};

inline std::vector<TDrawOp> OpsOf(const TDisplayList& list, TDrawKind kind) {
    std::vector<TDrawOp> ops;
    for (const TDrawOp& op : list)
        if (op.Kind == kind) ops.push_back(op);
    return ops;
}

// The text drawing steps that drew text, in order.
inline std::vector<TDrawOp> TextsOf(const TDisplayList& list, const AnsiString& text) {
    std::vector<TDrawOp> ops;
    for (const TDrawOp& op : OpsOf(list, dkText))
        if (op.Text == text) ops.push_back(op);
    return ops;
}
