#pragma once
// A shown form to put controls on, the headless widget set's record, and look-ups in the
// display lists that controls paint.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/StdCtrls.h"

// A form that records the lookup requests (message WM_USER + 10) it receives.
class TLookupForm : public TForm {
    KR_CLASS(TLookupForm, TForm)
public:
    using TForm::TForm;
    std::vector<TObject*> Lookups; // the LParam of each request
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_USER + 10)
            Lookups.push_back(reinterpret_cast<TObject*>(message.LParam));
        else
            TForm::WndProc(message);
    }
};

class ControlsTest : public testing::Test {
protected:
    void SetUp() override {
        Headless().Reset();
        Form = NewComponent<TLookupForm>(Application);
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

    TLookupForm* Form = nullptr;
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

// While it lives, Glyphlib5 takes its pictures from an empty scratch folder (KRV_GLYPHLIB5_DIR).
class TPictureFolder {
public:
    TPictureFolder() {
        std::filesystem::remove_all(FFolder);
        std::filesystem::create_directories(FFolder);
        setenv("KRV_GLYPHLIB5_DIR", FFolder.c_str(), 1);
    }
    ~TPictureFolder() { unsetenv("KRV_GLYPHLIB5_DIR"); }
    TPictureFolder(const TPictureFolder&) = delete;
    TPictureFolder& operator=(const TPictureFolder&) = delete;

    void Write(const AnsiString& name, const AnsiString& bytes) const {
        FILE* f = std::fopen((FFolder + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Picture number as a width x height bitmap in one colour.
    void Picture(int number, int width, int height, TColor color = clRed) const {
        TBitmap picture;
        picture.SetSize(width, height);
        picture.Canvas()->Brush()->SetColor(color);
        picture.Canvas()->FillRect(Rect(0, 0, width, height));
        char name[16];
        std::snprintf(name, sizeof name, "%04d.bmp", number);
        picture.SaveToFile(FFolder + "/" + name);
    }

private:
    // kr_test points TMPDIR at the test's scratch folder.
    AnsiString FFolder =
        AnsiString(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/glyphlib5-pictures";
};
