/*
 * Drives speed buttons, bitmap buttons and the object that places a picture beside a caption, and
 * checks what they report and what they draw. Input goes in through UserInput or the setters;
 * painting comes back as a display list, which FindOp searches for the bitmap or text wanted.
 * FillStrip gives each image of a glyph its own colour, so a single pixel tells which state was
 * painted. Where a table reuses one button, its rows build on the state left by the rows before,
 * so their order matters.
 */
#include "platform/vcl/Buttons.h"
#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"

namespace {

using Buttons = TFormTest;

// A strip of count square images of size pixels, image i filled with colours[i].
void FillStrip(TBitmap* bitmap, int size, std::vector<TColor> colours) {
    // Four colours at size 16 make a 64 by 16 bitmap in which image 2 covers x from 32 to 47.
    bitmap->SetSize(size * static_cast<int>(colours.size()), size);
    for (int i = 0; i < static_cast<int>(colours.size()); ++i)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                bitmap->SetPixel(i * size + x, y, colours[i]);
}

// Gives the first op of the kind in list order, or null if there is none. The result points into
// the list, so it is good only while that list lives unchanged.
const TDrawOp* FindOp(const TDisplayList& list, TDrawKind kind) {
    for (const TDrawOp& op : list)
        if (op.Kind == kind) return &op;
    return nullptr;
}

TEST_F(Buttons, SpeedButtonGroups) {
    struct Step {
        int Click;         // index of the button clicked
        const char* Downs; // Down of the three buttons afterwards
    };
    // The steps of a case run on the same three buttons. In "two groups", clicking 0 and then 2
    // leaves both down (101), as they don't share a group; clicking 1 then releases only 0, giving
    // 011.
    struct Case {
        const char* Name;
        int Groups[3];
        bool AllowAllUp;
        std::vector<Step> Steps;
    } cases[] = {
        {"one group", {1, 1, 1}, false, {{0, "100"}, {1, "010"}, {1, "010"}, {2, "001"}}},
        {"all up allowed", {1, 1, 1}, true, {{0, "100"}, {0, "000"}, {2, "001"}}},
        {"two groups", {1, 1, 2}, false, {{0, "100"}, {2, "101"}, {1, "011"}}},
        {"no group never stays down", {0, 0, 1}, false, {{0, "000"}, {2, "001"}, {1, "001"}}},
    };
    for (const Case& c : cases) {
        TSpeedButton* b[3];
        int clicks = 0;
        // The buttons keep a pointer to counter, so they have to be freed before it goes out of
        // scope at the end of this pass.
        struct Counter {
            int* N;
            void Click(TObject*) { ++*N; }
        } counter{&clicks};
        for (int i = 0; i < 3; ++i) {
            b[i] = Make<TSpeedButton>();
            b[i]->SetGroupIndex(c.Groups[i]);
            b[i]->SetAllowAllUp(c.AllowAllUp);
            b[i]->SetOnClick(TNotifyEvent::Bind<&Counter::Click>(&counter));
        }
        for (const Step& s : c.Steps) {
            UserInput::Click(b[s.Click]);
            AnsiString downs;
            for (TSpeedButton* x : b)
                downs += x->Down() ? '1' : '0';
            EXPECT_EQ(downs, s.Downs) << c.Name << " after clicking " << s.Click;
        }
        EXPECT_EQ(clicks, static_cast<int>(c.Steps.size())) << c.Name; // every click fires OnClick
        // The cases share one form, so buttons left here would still sit in group 1 when the next
        // case clicks its own.
        for (TSpeedButton* x : b)
            x->Free();
    }
}

TEST_F(Buttons, DownInCode) {
    auto* a = Make<TSpeedButton>();
    auto* b = Make<TSpeedButton>();
    a->SetDown(true);
    EXPECT_FALSE(a->Down()); // no group
    a->SetGroupIndex(3);
    b->SetGroupIndex(3);
    // With both in group 3, putting b down releases a, just as a click would.
    a->SetDown(true);
    b->SetDown(true);
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(b->Down());
    b->SetDown(false); // the last one down stays without AllowAllUp
    EXPECT_TRUE(b->Down());
    a->SetAllowAllUp(true); // for the whole group
    EXPECT_TRUE(b->AllowAllUp());
    b->SetDown(false);
    EXPECT_FALSE(b->Down());
}

TEST_F(Buttons, AStripOfSquaresSetsNumGlyphs) {
    auto* b = Make<TSpeedButton>();
    // The count is width divided by height when that is a whole number from 1 to 4: 46 / 23 gives
    // 2. Otherwise the old count stays, so the last two rows expect the 4 left by the 64 by 16
    // row: 80 / 16 is 5, and 20 is no multiple of 16.
    struct Case {
        int Width, Height, NumGlyphs;
    } cases[] = {
        {46, 23, 2}, {16, 16, 1}, {64, 16, 4}, {80, 16, 4} /* kept: five is too many */, {20, 16, 4}};
    for (const Case& c : cases) {
        TBitmap g;
        g.SetSize(c.Width, c.Height);
        b->SetGlyph(&g);
        EXPECT_EQ(b->NumGlyphs(), c.NumGlyphs) << c.Width << "x" << c.Height;
    }
    // A count set directly is clamped to 1..4 rather than refused.
    b->SetNumGlyphs(9);
    EXPECT_EQ(b->NumGlyphs(), 4);
    b->SetNumGlyphs(0);
    EXPECT_EQ(b->NumGlyphs(), 1);
}

TEST(ButtonGlyph, Layout) {
    TSpeedButton owner(nullptr);
    // A margin of -1 centres picture, gap and caption as one block: 16 + 4 + 30 = 50 of 75 leaves
    // 25, halved and rounded up to 13, so the text starts at 13 + 16 + 4 = 33. With spacing -1
    // too, the free space is cut in three: (60 - 16 - 13) / 3 = 10, putting the picture at 10 and
    // the text at 36. With margin 3 and spacing -1 the text is centred in what remains: (41 - 13)
    // / 2 = 14.
    struct Case {
        bool Glyph;
        TRect Client;
        TButtonLayout Layout;
        int Margin, Spacing;
        TPoint Offset;
        TPoint GlyphAt;
        TRect Text;
    } cases[] = {
        {true, Rect(0, 0, 75, 25), blGlyphLeft, -1, 4, {}, {13, 5}, Bounds(33, 6, 30, 13)},
        {true, Rect(0, 0, 75, 25), blGlyphLeft, -1, 4, {1, 1}, {14, 6}, Bounds(34, 7, 30, 13)},
        {true, Rect(0, 0, 75, 25), blGlyphRight, 2, 4, {}, {57, 5}, Bounds(23, 6, 30, 13)},
        {true, Rect(0, 0, 60, 60), blGlyphTop, -1, -1, {}, {22, 10}, Bounds(15, 36, 30, 13)},
        {true, Rect(0, 0, 60, 60), blGlyphBottom, 3, -1, {}, {22, 41}, Bounds(15, 14, 30, 13)},
        {true, Rect(10, 20, 85, 45), blGlyphLeft, 0, 2, {}, {10, 25}, Bounds(28, 26, 30, 13)},
        {false, Rect(0, 0, 75, 25), blGlyphLeft, -1, 4, {}, {23, 13}, Bounds(23, 6, 30, 13)},
    };
    for (const Case& c : cases) {
        TButtonGlyph glyph(&owner);
        glyph.SetLayout(c.Layout);
        glyph.SetMargin(c.Margin);
        glyph.SetSpacing(c.Spacing);
        // Without a picture the spacing must not count either: the caption alone is centred at (75
        // - 30 + 1) / 2 = 23.
        if (c.Glyph) {
            TBitmap g;
            g.SetSize(16, 16);
            glyph.SetGlyph(&g);
        }
        TPoint at;
        TRect text;
        glyph.Place(c.Client, TSize{30, 13}, c.Offset, at, text);
        EXPECT_EQ(at, c.GlyphAt) << int(c.Layout) << " " << c.Margin << " " << c.Spacing;
        EXPECT_EQ(text, c.Text) << int(c.Layout) << " " << c.Margin << " " << c.Spacing;
    }
}

TEST_F(Buttons, SpeedButtonPaintsTheImageOfItsState) {
    auto* b = Make<TSpeedButton>();
    b->SetBounds(10, 20, 23, 22);
    FillStrip(b->Glyph(), 16, {clRed, clGreen, clBlue, clYellow});
    ASSERT_EQ(b->NumGlyphs(), 4);
    // Each Set changes the same button, which is why the last one enables it again before putting
    // it down. A group index comes before SetDown because a button in group 0 does not stay down.
    // Up, disabled and down show images 0, 1 and 3 of the strip.
    struct Case {
        const char* State;
        std::function<void()> Set;
        TColor Image;
    } cases[] = {
        {"up", [&] {}, clRed},
        {"disabled", [&] { b->SetEnabled(false); }, clGreen},
        {"down",
         [&] {
             b->SetEnabled(true);
             b->SetGroupIndex(1);
             b->SetDown(true);
         },
         clYellow},
    };
    for (const Case& c : cases) {
        c.Set();
        TDisplayList list = Picture(Form);
        const TDrawOp* image = FindOp(list, dkBitmap);
        ASSERT_NE(image, nullptr) << c.State;
        // Only one 16 pixel image is drawn, not the 64 pixel strip.
        EXPECT_EQ(image->Bitmap->Width(), 16);
        EXPECT_EQ(image->Bitmap->Pixel(3, 3), c.Image) << c.State;
        // In the parent's coordinates; a down button's picture moves one pixel right and down.
        int shift = b->Down() ? 1 : 0;
        EXPECT_EQ(image->Rect, Bounds(10 + 4 + shift, 20 + 3 + shift, 16, 16)) << c.State;
    }
}

TEST_F(Buttons, CaptionsDrawnBesideThePicture) {
    auto* b = Make<TSpeedButton>();
    b->SetBounds(0, 0, 80, 24);
    b->SetCaption("&Open");
    TDisplayList list = Picture(Form);
    const TDrawOp* text = FindOp(list, dkText);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text, "Open");
    b->SetEnabled(false);
    // This replaces the list that text points into, so text must not be used from here on.
    list = Picture(Form);
    int texts = 0;
    for (const TDrawOp& op : list)
        texts += op.Kind == dkText;
    EXPECT_EQ(texts, 2); // engraved: highlight below, shadow on top
}

TEST_F(Buttons, BitBtnKinds) {
    struct Case {
        TBitBtnKind Kind;
        const char* Caption;
        TModalResult Result;
        bool Default, Cancel;
    } cases[] = {
        {bkOK, "OK", mrOk, true, false},           {bkCancel, "Cancel", mrCancel, false, true},
        {bkYes, "&Yes", mrYes, true, false},       {bkNo, "&No", mrNo, false, true},
        {bkClose, "&Close", mrNone, false, false}, {bkAbort, "Abort", mrAbort, false, false},
    };
    // The kind alone sets caption, modal result and the Default and Cancel flags. OK and Yes
    // answer as default, Cancel and No as cancel, while Close has no modal result at all.
    for (const Case& c : cases) {
        auto* b = Make<TBitBtn>();
        b->SetKind(c.Kind);
        EXPECT_EQ(b->Caption(), c.Caption);
        EXPECT_EQ(b->ModalResult(), c.Result);
        EXPECT_EQ(b->Default(), c.Default) << c.Caption;
        EXPECT_EQ(b->Cancel(), c.Cancel) << c.Caption;
        EXPECT_EQ(GetEnumProp(b, "Kind"), GetEnumName(TypeInfo<TBitBtnKind>(), c.Kind));
    }
}

TEST_F(Buttons, BitBtnClosesItsModalForm) {
    auto* ok = Make<TBitBtn>();
    ok->SetName("BitBtn1");
    ok->SetCaption("确定");
    ok->SetKind(bkOK);
    Form->Hide();
    // The responder stands in for the user while the modal loop runs. It returns mrNone, so the
    // mrOk expected below has to come from the button it clicks, found by its component name.
    HeadlessWidgetSet()->SetResponder([](TCustomForm& form) {
        UserInput::ClickButton(form, "BitBtn1");
        return mrNone;
    });
    EXPECT_EQ(Form->ShowModal(), mrOk);
    EXPECT_EQ(ok->Caption(), "OK"); // a kind set in code brings its caption

    auto* close = Make<TBitBtn>();
    // With mrNone as its result this kind cannot end a form through ModalResult; clicking it has
    // to close the form itself, here one shown non-modally.
    close->SetKind(bkClose);
    Form->Show();
    UserInput::Click(close);
    EXPECT_FALSE(Form->Visible());
}

TEST_F(Buttons, BitBtnPaintsGlyphAndCaption) {
    auto* b = Make<TBitBtn>();
    b->SetBounds(0, 0, 75, 25);
    b->SetCaption("确定");
    FillStrip(b->Glyph(), 16, {clRed, clBlue});
    b->SetLayout(blGlyphRight);
    TDisplayList list = Picture(b);
    const TDrawOp* image = FindOp(list, dkBitmap);
    const TDrawOp* text = FindOp(list, dkText);
    ASSERT_TRUE(image && text);
    EXPECT_LT(text->From.X, image->Rect.Left); // the picture on the right of the caption
    EXPECT_EQ(text->Text, "确定");
    EXPECT_EQ(image->Bitmap->Pixel(0, 0), clRed);
    b->SetEnabled(false);
    // The temporary list lives to the end of this expression, which is as long as the pointer from
    // FindOp is needed.
    EXPECT_EQ(FindOp(Picture(b), dkBitmap)->Bitmap->Pixel(0, 0), clBlue); // the disabled image
}

TEST_F(Buttons, PublishedProperties) {
    auto* s = Make<TSpeedButton>();
    auto* b = Make<TBitBtn>();
    // Type holds the Pascal type name that the property information reports, so an int property
    // reads "Integer", ModalResult included.
    struct Case {
        TObject* Object;
        const char* Name;
        const char* Type;
    } cases[] = {
        {s, "Glyph", "TBitmap"},        {s, "NumGlyphs", "Integer"},  {s, "Down", "Boolean"},
        {s, "GroupIndex", "Integer"},   {s, "AllowAllUp", "Boolean"}, {s, "Flat", "Boolean"},
        {s, "Layout", "TButtonLayout"}, {b, "Kind", "TBitBtnKind"},   {b, "ModalResult", "Integer"},
        {b, "Margin", "Integer"},       {b, "Spacing", "Integer"},    {b, "Glyph", "TBitmap"},
    };
    for (const Case& c : cases) {
        const TPropInfo* p = GetPropInfo(c.Object, c.Name);
        ASSERT_NE(p, nullptr) << c.Name;
        EXPECT_EQ(p->PropType->Name, c.Type) << c.Name;
    }
    SetEnumProp(s, "Layout", "blGlyphTop");
    EXPECT_EQ(s->Layout(), blGlyphTop);
    // The group has to be set first, since Down does not hold on a button without one.
    SetOrdProp(s, "GroupIndex", 2);
    SetPropValue(s, "Down", true);
    EXPECT_TRUE(s->Down());
    EXPECT_EQ(GetClass("TSpeedButton"), TSpeedButton::StaticClass());
}

} // namespace
