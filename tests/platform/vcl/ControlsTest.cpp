/*
 * Drives the controls through a headless widget set and compares bounds, texts, colours and
 * messages with exact numbers. A typical test makes a form owned by Application, gives it children
 * with NewComponent and SetParent, changes them by setters or, in the user's place, through
 * TWidgetInput and UserInput, and then reads the state back. The owner passed to NewComponent and
 * the parent set afterwards are separate: layout, inherited fonts and radio groups follow the
 * parent. Many expected pixels rest on the headless text metrics, where a double-byte character is
 * as wide as the font is high and a single-byte one half of that, rounded up.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "platform/vcl/UserInput.h"
#include "platform/win/Shell.h"
#include "tests/platform/vcl/VclTest.h"

namespace {

using Controls = TVclTest;

// Each aligned child takes a strip from what the earlier edges left over. The two top strips use
// 10 + 20 rows and the bottom one 15, so the left and right strips run from 30 to 85 and the
// client child gets the columns from 30 to 160.
TEST_F(Controls, AlignLaysChildrenOutEdgeByEdge) {
    // Start gives the bounds before the align is set, and a strip keeps just its thickness from
    // them: the height for top and bottom, the width for left and right. Expected is the place
    // once all seven children are there.
    struct TAlignCase {
        TAlign Align;
        TRect Start;
        TRect Expected;
    };
    // A 200 x 100 panel without bevels; children are aligned in the order of this table's aligns.
    const TAlignCase cases[] = {
        {alTop, Bounds(5, 5, 50, 10), Rect(0, 0, 200, 10)},
        {alTop, Bounds(0, 50, 50, 20), Rect(0, 10, 200, 30)},
        {alBottom, Bounds(0, 0, 10, 15), Rect(0, 85, 200, 100)},
        {alLeft, Bounds(0, 0, 30, 5), Rect(0, 30, 30, 85)},
        {alRight, Bounds(0, 0, 40, 5), Rect(160, 30, 200, 85)},
        {alClient, Bounds(0, 0, 1, 1), Rect(30, 30, 160, 85)},
        {alNone, Bounds(7, 8, 9, 10), Rect(7, 8, 16, 18)},
    };
    TForm* form = NewComponent<TForm>(Application);
    auto* panel = NewComponent<TPanel>(form);
    // Without this the panel's outer bevel would take a pixel from each side and shift every
    // number in the table.
    panel->SetBevelOuter(bvNone);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 200, 100);
    std::vector<TPanel*> children;
    for (const TAlignCase& c : cases) {
        auto* child = NewComponent<TPanel>(form);
        // The bounds come before the parent and the align, so the second top child arrives at row
        // 50, below the strip of the first, and is stacked under it at row 10.
        child->SetBoundsRect(c.Start);
        child->SetParent(panel);
        child->SetAlign(c.Align);
        children.push_back(child);
    }
    // Checked after the whole loop, so a child that a later sibling wrongly pushed aside would
    // show up here, with its index in the message.
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->BoundsRect(), cases[i].Expected) << i;

    // Hiding an aligned control gives its room to the others; growing the parent stretches them.
    children[3]->SetVisible(false);
    // The left strip was 30 wide; with it gone the client child starts at column 0 and still ends
    // at 160, where the right strip begins.
    EXPECT_EQ(children[5]->BoundsRect(), Rect(0, 30, 160, 85));
    panel->SetWidth(300);
    EXPECT_EQ(children[0]->BoundsRect(), Rect(0, 0, 300, 10));
    // The right strip keeps its width of 40 and moves with the edge: 300 - 40 = 260, which is also
    // where the client child now ends.
    EXPECT_EQ(children[4]->BoundsRect(), Rect(260, 30, 300, 85));
    EXPECT_EQ(children[5]->BoundsRect(), Rect(0, 30, 260, 85));
}

// The outer bevel is not set here, so the panel's default one counts. With the inner bevel and the
// border that makes 3 + 1 + 1 = 5 pixels on each side, and 100 x 50 leaves columns 5 to 95 and
// rows 5 to 45.
TEST_F(Controls, BevelsAndBordersShrinkTheAlignedArea) {
    TForm* form = NewComponent<TForm>(Application);
    auto* panel = NewComponent<TPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 100, 50);
    panel->SetBevelInner(bvLowered);
    panel->SetBorderWidth(3);
    auto* client = NewComponent<TPanel>(form);
    client->SetParent(panel);
    client->SetAlign(alClient);
    EXPECT_EQ(client->BoundsRect(), Rect(5, 5, 95, 45)); // border 3, two bevels of 1
}

// An anchored side keeps its distance to the same side of the parent. A control anchored on one of
// two opposite sides moves, and one anchored on both is stretched.
TEST_F(Controls, AnchorsKeepDistancesToTheRightAndBottom) {
    TForm* form = NewComponent<TForm>(Application);
    form->SetBounds(0, 0, 200, 100);
    auto* right = NewComponent<TButton>(form);
    right->SetParent(form);
    right->SetBounds(150, 10, 40, 20);
    // Without akLeft the button moves instead of growing: the gap on its right is 200 - 190 = 10
    // before the resize and 260 - 250 = 10 after it.
    right->SetAnchors({akTop, akRight});
    auto* stretch = NewComponent<TEdit>(form);
    stretch->SetParent(form);
    stretch->SetBounds(10, 10, 100, 20);
    stretch->SetAnchors({akLeft, akTop, akRight, akBottom});
    // The form grows by 60 x 30. The button goes from 150 to 210, and the edit, held on all four
    // sides, grows from 100 x 20 to 160 x 50.
    form->SetBounds(0, 0, 260, 130);
    EXPECT_EQ(right->BoundsRect(), Bounds(210, 10, 40, 20));
    EXPECT_EQ(stretch->BoundsRect(), Bounds(10, 10, 160, 50));

    // Beside an aligned sibling, and alone among unanchored ones, they still follow.
    auto* bar = NewComponent<TPanel>(form);
    bar->SetParent(form);
    bar->SetBounds(0, 0, 10, 5);
    bar->SetAlign(alBottom);
    // Another 40 columns and 20 rows. The button goes from 210 to 250, so its distance is kept
    // over several resizes and with an aligned bar on the same form.
    form->SetBounds(0, 0, 300, 150);
    EXPECT_EQ(bar->BoundsRect(), Rect(0, 145, form->ClientWidth(), 150));
    EXPECT_EQ(right->BoundsRect(), Bounds(250, 10, 40, 20));
    auto* panel = NewComponent<TPanel>(form);
    panel->SetParent(form);
    // Keeps the bevel out of the way, so the panel's client area grows by the same 20 x 10 as its
    // bounds.
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(0, 40, 100, 50);
    auto* fixed = NewComponent<TButton>(form);
    fixed->SetParent(panel);
    fixed->SetBounds(5, 5, 20, 10);
    auto* corner = NewComponent<TButton>(form);
    corner->SetParent(panel);
    corner->SetBounds(70, 30, 20, 10);
    // The panel has no aligned child, and one of its two children has the default anchors. Growing
    // by 20 x 10 must move this one from (70, 30) to (90, 40) and leave the other at (5, 5).
    corner->SetAnchors({akRight, akBottom});
    panel->SetBounds(0, 40, 120, 60);
    EXPECT_EQ(fixed->BoundsRect(), Bounds(5, 5, 20, 10));
    EXPECT_EQ(corner->BoundsRect(), Bounds(90, 40, 20, 10));
}

// Sizes from an outside description may be any int: they are clamped so the geometry cannot overflow.
TEST_F(Controls, HugeBoundsAreClamped) {
    // The two ends of int: adding a width to a left edge at the upper end, or negating the lower
    // end, would overflow.
    const int huge = std::numeric_limits<int>::max(), low = std::numeric_limits<int>::min();
    // Positions are held between -MaxControlCoord and MaxControlCoord, sizes between 0 and
    // MaxControlCoord, so the lowest int as a width becomes 0. The last row is in range and must
    // come through unchanged.
    const struct {
        int Left, Top, Width, Height;
        TRect Expected;
    } cases[] = {
        {10, 20, huge, huge, Bounds(10, 20, MaxControlCoord, MaxControlCoord)},
        {huge, huge, huge, huge, Bounds(MaxControlCoord, MaxControlCoord, MaxControlCoord, MaxControlCoord)},
        {low, low, low, low, Bounds(-MaxControlCoord, -MaxControlCoord, 0, 0)},
        {-5, 7, 30, 40, Bounds(-5, 7, 30, 40)},
    };
    TForm* form = NewComponent<TForm>(Application);
    form->SetBounds(0, 0, 200, 100);
    for (const auto& c : cases) {
        auto* edit = NewComponent<TEdit>(form);
        edit->SetParent(form);
        edit->SetAnchors({akLeft, akTop, akRight, akBottom});
        // The four values are set one at a time, so each setter has to clamp its own value while
        // the other three are still the old ones or already at their limit.
        edit->SetLeft(c.Left);
        edit->SetTop(c.Top);
        edit->SetWidth(c.Width);
        edit->SetHeight(c.Height);
        EXPECT_EQ(edit->BoundsRect(), c.Expected) << c.Left << " " << c.Width;
        form->SetBounds(0, 0, 300, 150); // the anchors keep the gaps taken from those bounds
        // Works on the expected, already limited sizes, not on the raw input. A width of 30
        // becomes 130, a width of 0 becomes 100, and MaxControlCoord stays as it is because the
        // growth is cut off again.
        const auto grown = [](int size, int by) { return std::clamp(size + by, 0, MaxControlCoord); };
        EXPECT_EQ(edit->BoundsRect(), Bounds(c.Expected.Left, c.Expected.Top, grown(c.Expected.Width(), 100),
                                             grown(c.Expected.Height(), 50)))
            << c.Left << " " << c.Width;
        // Back to the starting size before the next edit is made, so each row measures its gaps
        // against the same 200 x 100 form and grows by the same 100 x 50.
        form->SetBounds(0, 0, 200, 100);
        edit->Free();
    }
    // Setting the client size changes the form's outer size, which must end at the same limit.
    form->SetClientWidth(huge);
    form->SetClientHeight(huge);
    EXPECT_EQ(form->Width(), MaxControlCoord);
    EXPECT_EQ(form->Height(), MaxControlCoord);
}

// A label follows its parent's font and colour until one of its own is set. Changing any part of
// its font, here the name, ends the following for the font as a whole, so a later change of the
// parent's height does not reach it either.
TEST_F(Controls, FontAndColourComeFromTheParentUntilSetOwnHand) {
    TForm* form = NewComponent<TForm>(Application);
    form->Font()->SetName("宋体");
    form->SetColor(clInfoBk);
    auto* inherits = NewComponent<TLabel>(form);
    inherits->SetParent(form);
    auto* own = NewComponent<TLabel>(form);
    own->SetParent(form);
    own->Font()->SetName("Tahoma");
    own->SetColor(clRed);
    EXPECT_EQ(inherits->Font()->Name(), "宋体");
    EXPECT_TRUE(inherits->ParentFont());
    EXPECT_EQ(inherits->Color(), clInfoBk);
    EXPECT_FALSE(own->ParentFont());

    form->Font()->SetHeight(-20);
    form->SetColor(clWindow);
    EXPECT_EQ(inherits->Font()->Height(), -20);
    EXPECT_EQ(inherits->Color(), clWindow);
    // The height the label had when its name was set; the form's change to -20 passes it by.
    EXPECT_EQ(own->Font()->Height(), -11);
    EXPECT_EQ(own->Color(), clRed);

    // Turning the flag on again takes the parent's font at once and drops the label's own name,
    // without waiting for the next change of the parent.
    own->SetParentFont(true);
    EXPECT_EQ(own->Font()->Name(), "宋体");
}

TEST_F(Controls, ShowHintFollowsTheParentWhileParentShowHint) {
    TForm* form = NewComponent<TForm>(Application);
    auto* edit = NewComponent<TEdit>(form);
    edit->SetParent(form);
    form->SetShowHint(true);
    EXPECT_TRUE(edit->ShowHint());
    // A value set on the control itself clears ParentShowHint as a side effect, which is what cuts
    // it off from the form.
    edit->SetShowHint(false);
    EXPECT_FALSE(edit->ParentShowHint());
    // The form goes to false first, so that the following true is a real change that would be
    // passed on to any child still following.
    form->SetShowHint(false);
    form->SetShowHint(true);
    EXPECT_FALSE(edit->ShowHint());
}

// The panel draws itself first and then its graphic children into one list, so the order of the
// operations is part of what is checked: background, the panel's caption, then the two texts of
// the label.
TEST_F(Controls, PaintingFillsADisplayListWithTheChildren) {
    TForm* form = NewComponent<TForm>(Application);
    auto* panel = NewComponent<TPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 120, 40);
    panel->SetBevelOuter(bvNone);
    panel->SetCaption("面板");
    panel->Font()->SetHeight(-12);
    auto* label = NewComponent<TLabel>(form);
    label->SetParent(panel);
    // No size is given because the label takes it from its caption; the corner (4, 6) is what the
    // text positions below are measured from.
    label->SetBounds(4, 6, 0, 0);
    label->SetCaption("&Name");
    // Disabled on purpose: an enabled label would add one text, not two.
    label->SetEnabled(false);

    TDisplayList list = TWidgetInput::Paint(panel);
    // Holds pointers into list, so list must stay alive and unchanged while texts is used.
    std::vector<const TDrawOp*> texts;
    for (const TDrawOp& op : list)
        if (op.Kind == dkText) texts.push_back(&op);
    // An ASSERT, since the lines below index up to texts[2] and would read past the end if fewer
    // were drawn.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->Text, "面板");
    // The caption is centred. Two double-byte characters at a height of 12 are 24 wide, which
    // gives the point (48, 14).
    EXPECT_EQ(texts[0]->From, Point((120 - 24) / 2, (40 - 12) / 2));
    EXPECT_EQ(texts[0]->FontHeight, -12);
    // A disabled label: the text in highlight one pixel down and right, then in shadow.
    EXPECT_EQ(texts[1]->Text, "Name");
    EXPECT_EQ(texts[1]->Color, clBtnHighlight);
    EXPECT_EQ(texts[1]->From, Point(5, 7));
    EXPECT_EQ(texts[2]->Color, clBtnShadow);
    EXPECT_EQ(texts[2]->From, Point(4, 6));
    EXPECT_EQ(list.front().Kind, dkFill);
    EXPECT_EQ(list.front().Color, clBtnFace);
}

// Fills its client area with whatever brush its canvas has.
class TSwatch : public TGraphicControl {
    // A class with no drawing state of its own: the colour in its fill can come from nowhere but
    // the canvas, which makes it a probe for what happens to the brush between creation and
    // painting.
    KR_CLASS(TSwatch, TGraphicControl)
public:
    using TGraphicControl::TGraphicControl;

protected:
    void Paint() override { Canvas()->FillRect(ClientRect()); }
};

TEST_F(Controls, WhatIsSetOnACanvasBeforeTheFirstPaintIsPainted) {
    TForm* form = NewComponent<TForm>(Application);
    auto* swatch = new TSwatch(form);
    swatch->SetParent(form);
    swatch->SetBounds(3, 4, 10, 6);
    // Asked for before anything was painted, so the canvas must exist by then. The comparison
    // after painting makes sure it is the same object and not a new one with a default brush.
    TCanvas* canvas = swatch->Canvas();
    canvas->Brush()->SetColor(clOlive);
    TDisplayList list = TWidgetInput::Paint(form);
    EXPECT_EQ(swatch->Canvas(), canvas);
    const auto fill = std::find_if(list.begin(), list.end(),
                                   [](const TDrawOp& op) { return op.Kind == dkFill && op.Color == clOlive; });
    // Stops the test here if no olive fill was drawn, because the next line dereferences fill.
    ASSERT_NE(fill, list.end());
    // Paint fills ClientRect, which starts at (0, 0); in the form's picture it appears moved by
    // the control's position (3, 4).
    EXPECT_EQ(fill->Rect, Bounds(3, 4, 10, 6));
}

TEST_F(Controls, LabelsSizeThemselvesToTheirText) {
    TForm* form = NewComponent<TForm>(Application);
    auto* label = NewComponent<TLabel>(form);
    label->SetParent(form);
    label->Font()->SetHeight(-12);
    label->SetCaption("名称(&N)");
    // Two double-byte characters of 12 and the three characters ( N ) of 6 make 42. The ampersand
    // marks the shortcut and takes no room.
    EXPECT_EQ(label->Width(), 2 * 12 + 3 * 6);
    EXPECT_EQ(label->Height(), 12);
    label->SetAlignment(taRightJustify);
    // With right justification the right edge is the fixed one. The caption shrinks from 42 to 12
    // pixels, so Left has to grow by 30 to keep this sum.
    int right = label->Left() + label->Width();
    label->SetCaption("名");
    EXPECT_EQ(label->Left() + label->Width(), right);
    label->SetAlignment(taLeftJustify);
    // Automatic sizing has to be off, or the new caption would set the width and there would be
    // nothing to wrap.
    label->SetAutoSize(false);
    label->SetWidth(30);
    label->SetWordWrap(true);
    label->SetCaption("ab cd ef");
    // A width of 30 holds five characters of 6, exactly "ab cd". The space at the break belongs to
    // neither line.
    EXPECT_EQ(label->DisplayLines(), (std::vector<AnsiString>{"ab cd", "ef"}));
}

TEST_F(Controls, HeadlessMetricsAreFixedPitch) {
    // Height may be negative or positive and its amount counts as pixels in both cases. At 13 a
    // single-byte character is 7 wide, so "ab" gives 14, while a double-byte one is 13 and not
    // twice 7, so two of them give 26.
    struct TMetricCase {
        int Height;
        TFontCharset Charset;
        const char* Text;
        int Width;
    };
    const TMetricCase cases[] = {
        {-13, DEFAULT_CHARSET, "ab", 14}, {-13, GB2312_CHARSET, "中文", 26}, {-12, GB2312_CHARSET, "中a", 18},
        {-12, ANSI_CHARSET, "中", 12},    {12, DEFAULT_CHARSET, "x", 6},     {-13, DEFAULT_CHARSET, "", 0},
    };
    for (const TMetricCase& c : cases) {
        TFont font;
        font.SetHeight(c.Height);
        font.SetCharset(c.Charset);
        TSize size = Headless().TextExtent(font, c.Text);
        EXPECT_EQ(size.cx, c.Width) << c.Text;
        // Holds for the empty text too: its width is 0 but its line is still as high as the font.
        EXPECT_EQ(size.cy, std::abs(c.Height));
    }
}

TEST_F(Controls, MessagesGoToWindowProceduresAtOnceOrThroughTheQueue) {
    // A window whose procedure logs every message from WM_USER upwards in Seen and answers with
    // twice LParam. Messages below that go on to TWinControl, which the control needs for its
    // ordinary work.
    struct TProbe : TWinControl {
        using TWinControl::TWinControl;
        std::vector<UINT> Seen;
        bool SelfRepost = true;
        void WndProc(TMessage& m) override {
            if (m.Msg >= WM_USER) {
                Seen.push_back(m.Msg);
                m.Result = static_cast<LRESULT>(m.LParam) * 2;
                // Posts from inside the handler, so the second message enters the queue while that
                // queue is being emptied.
                if (m.Msg == WM_USER + 1) PostMessage(Handle(), WM_USER + 2, 0, 0);
                if (m.Msg == WM_USER + 4 && SelfRepost) PostMessage(Handle(), WM_USER + 4, 0, 0);
                return;
            }
            TWinControl::WndProc(m);
        }
    };
    TForm* form = NewComponent<TForm>(Application);
    auto* probe = new TProbe(form);
    probe->SetParent(form);
    HWND handle = probe->Handle();
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_EQ(FindControl(handle), probe);
    // Sending runs the window procedure before it returns: the result 21 * 2 = 42 comes straight
    // from WndProc.
    EXPECT_EQ(SendMessage(handle, WM_USER + 10, 0, 21), 42);
    EXPECT_EQ(probe->Perform(WM_USER + 11, 0, 1), 2);
    EXPECT_TRUE(PostMessage(handle, WM_USER + 1, 0, 0));
    // Still the two direct calls; the posted message waits in the queue until ProcessMessages.
    EXPECT_EQ(probe->Seen.size(), 2u);
    Application->ProcessMessages(); // WM_USER + 1 and what it posts
    EXPECT_EQ(probe->Seen, (std::vector<UINT>{WM_USER + 10, WM_USER + 11, WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(Application->QueuedMessages(), 0);

    // A message that posts itself again runs once a round and does not hang the drain.
    probe->Seen.clear();
    PostMessage(handle, WM_USER + 4, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(probe->Seen.size(), static_cast<size_t>(TApplication::MaxDrainRounds));
    // Every round handles the one message and queues it anew. When the rounds are used up, the
    // last repost is left over for the next call, which starts with it and again runs the full
    // number of rounds.
    EXPECT_EQ(Application->QueuedMessages(), 1);
    probe->Seen.clear();
    Application->ProcessMessages();
    EXPECT_EQ(probe->Seen.size(), static_cast<size_t>(TApplication::MaxDrainRounds));
    // With reposting off, the message left over is handled once more and nothing follows it, so
    // the queue runs empty for the checks below.
    probe->SelfRepost = false;
    Application->ProcessMessages();
    EXPECT_EQ(Application->QueuedMessages(), 0);

    // Posted while the window still exists and freed before the queue is worked through, so the
    // message outlives its receiver.
    PostMessage(handle, WM_USER + 3, 0, 0);
    probe->Free();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(PostMessage(handle, WM_USER, 0, 0));
    // The window procedure would answer 2 for an LParam of 1, so 0 shows that it was not called.
    EXPECT_EQ(SendMessage(handle, WM_USER, 0, 1), 0);
    Application->ProcessMessages(); // the message to the window that is gone is dropped
    EXPECT_EQ(Application->QueuedMessages(), 0);
}

// Looks handles up after windows have gone from different places in their order, to catch a lookup
// that loses a neighbour of a removed window or still finds the removed one.
TEST_F(Controls, EveryLiveWindowIsFoundByItsHandleAndNoneThatIsGone) {
    TForm* form = NewComponent<TForm>(Application);
    std::vector<TPanel*> panels;
    std::vector<HWND> handles;
    for (int i = 0; i < 12; ++i) {
        auto* panel = NewComponent<TPanel>(form);
        // Panels 2, 5, 8 and 11 sit on the panel made just before them, the others on the form.
        panel->SetParent(i % 3 == 2 ? panels.back() : static_cast<TWinControl*>(form));
        panels.push_back(panel);
        // The handle is asked for right after each panel is made, so handles are given out in
        // index order, which the sorted check relies on.
        handles.push_back(panel->Handle());
    }
    EXPECT_TRUE(std::is_sorted(handles.begin(), handles.end()) &&
                std::adjacent_find(handles.begin(), handles.end()) == handles.end());
    // Gone from the middle, from the end and with a child of their own.
    for (int gone : {4, 11, 1})
        panels[gone]->Free();
    const std::set<int> freed{1, 2, 4, 5, 11}; // panels 2 and 5 sat on panels 1 and 4
    for (size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(IsWindow(handles[i]), !freed.count(static_cast<int>(i)));
        // Pointers of freed panels in panels are dangling; the condition picks nullptr for them
        // without reading the entry.
        EXPECT_EQ(FindControl(handles[i]), freed.count(static_cast<int>(i)) ? nullptr : panels[i]);
    }
    auto* later = NewComponent<TPanel>(form);
    later->SetParent(form);
    // handles.back() belonged to panel 11, which is gone. Even the highest freed number is not
    // used again, so an old handle cannot come to mean a new window.
    EXPECT_GT(later->Handle(), handles.back()) << "a handle is never given twice";
    EXPECT_EQ(FindControl(later->Handle()), later);
    EXPECT_EQ(FindControl(handles[0]), panels[0]);
    EXPECT_EQ(FindControl(0), nullptr);
}

TEST_F(Controls, RadioButtonsOfOneParentExcludeEachOther) {
    TForm* form = NewComponent<TForm>(Application);
    auto* group = NewComponent<TGroupBox>(form);
    group->SetParent(form);
    TRadioButton* radios[3];
    // Taken by reference, so that the loop fills the array itself.
    for (auto*& r : radios) {
        r = NewComponent<TRadioButton>(form);
        r->SetParent(group);
    }
    auto* elsewhere = NewComponent<TRadioButton>(form);
    elsewhere->SetParent(form);
    // Checked first and on another parent: neither the check of radios[0] nor the click on
    // radios[2] may clear it.
    elsewhere->SetChecked(true);
    radios[0]->SetChecked(true);
    TWidgetInput::Clicked(radios[2]);
    EXPECT_FALSE(radios[0]->Checked());
    EXPECT_TRUE(radios[2]->Checked());
    // The tab stop moves with the check, so the Tab key reaches the checked button of the group.
    EXPECT_TRUE(radios[2]->TabStop());
    EXPECT_FALSE(radios[0]->TabStop());
    EXPECT_TRUE(elsewhere->Checked());
}

// Measures every line twice as tall as the headless set does.
class TTallWidgetSet : public THeadlessWidgetSet {
public:
    // Doubles the height alone and leaves the width, so a change in layout under this set can come
    // only from the line height.
    TSize TextExtent(const TFont& font, const AnsiString& text) override {
        TSize size = THeadlessWidgetSet::TextExtent(font, text);
        size.cy *= 2;
        return size;
    }
};

// The group box keeps 2 pixels of frame on each side and one caption line on top. That line must
// be measured afresh whenever its own font, the inherited font or the widget set has changed.
TEST_F(Controls, AGroupBoxLaysOutBelowTheCaptionOfItsCurrentFont) {
    TForm* form = NewComponent<TForm>(Application);
    auto* group = NewComponent<TGroupBox>(form);
    group->SetParent(form);
    group->SetBounds(0, 0, 100, 80);
    auto* client = NewComponent<TPanel>(form);
    client->SetParent(group);
    client->SetAlign(alClient);
    EXPECT_EQ(client->BoundsRect(), Rect(2, 2 + 11, 98, 78)); // the caption line of an 11-pixel font

    // Each change is seen by the next alignment, which the resize asks for; the client's top is the answer.
    int width = 100;
    // Widens the box by one pixel at each call, so that every resize is a real one, checks that
    // the client child followed (the width less 2 on each side), and returns the top, which shows
    // the caption height in use.
    const auto realigned = [&] {
        group->SetWidth(++width);
        EXPECT_EQ(client->Width(), width - 4);
        return client->Top();
    };
    group->Font()->SetHeight(-20);
    EXPECT_EQ(realigned(), 2 + 20);
    // Drops the box's own height of 20 and follows the form again, so the next change is made to
    // the form's font and must still reach the box's layout.
    group->SetParentFont(true);
    form->Font()->SetHeight(-15);
    EXPECT_EQ(realigned(), 2 + 15);
    TFont other;
    other.SetHeight(-9);
    // Replaces the values inside the existing font object instead of calling one of its setters, a
    // further way for the height to change.
    group->Font()->Assign(&other);
    EXPECT_EQ(realigned(), 2 + 9);

    TTallWidgetSet tall;
    SetWidgetSet(&tall);
    // Declared after tall and so destroyed before it: the widget set is reset while tall still
    // exists, even if a check in between ends the test early.
    TScopeExit restore([] { SetWidgetSet(nullptr); });
    // The font is still the one of 9 pixels; the new set measures it as 18, although nothing on
    // the box itself was changed.
    EXPECT_EQ(realigned(), 2 + 18);
}

TEST_F(Controls, CheckBoxesCycleTheirStates) {
    TForm* form = NewComponent<TForm>(Application);
    auto* box = NewComponent<TCheckBox>(form);
    box->SetParent(form);
    int clicks = 0;
    // The event is bound to the address of counter, which therefore has to live as long as the
    // clicks are made.
    struct TCounter {
        int* N;
        void Click(TObject*) { ++*N; }
    } counter{&clicks};
    box->SetOnClick(TNotifyEvent::Bind<&TCounter::Click>(&counter));
    std::vector<TCheckBoxState> seen;
    for (int i = 0; i < 2; ++i) {
        TWidgetInput::Clicked(box);
        seen.push_back(box->State());
    }
    // The box is unchecked at this point, after two clicks. With the third state allowed, the
    // cycle goes on from there to grayed, then checked, then unchecked.
    box->SetAllowGrayed(true);
    for (int i = 0; i < 3; ++i) {
        TWidgetInput::Clicked(box);
        seen.push_back(box->State());
    }
    EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbChecked, cbUnchecked, cbGrayed, cbChecked, cbUnchecked}));
    EXPECT_EQ(clicks, 5);
}

TEST_F(Controls, ComboAndListBoxesTrackTheirItems) {
    TForm* form = NewComponent<TForm>(Application);
    auto* combo = NewComponent<TComboBox>(form);
    combo->SetParent(form);
    combo->Items()->SetText("one\ntwo\nthree");
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "two");
    // An index past the last item clears the selection instead of raising an error.
    combo->SetItemIndex(7);
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->SetStyle(csDropDownList);
    // In the list style the text has to be one of the items. The match ignores case, and Text then
    // returns the item's own spelling.
    combo->SetText("THREE");
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "three");
    int changes = 0;
    struct TCounter {
        int* N;
        void Change(TObject*) { ++*N; }
    } counter{&changes};
    // Attached after the changes made by code above, so the count covers the user's choices alone:
    // item 0 counts, and index 3 of three items is refused without an event.
    combo->SetOnChange(TNotifyEvent::Bind<&TCounter::Change>(&counter));
    EXPECT_TRUE(TWidgetInput::ItemSelected(combo, 0));
    EXPECT_FALSE(TWidgetInput::ItemSelected(combo, 3));
    EXPECT_EQ(changes, 1);
    // Both deleted items lie behind the selected one, so index 0 must survive.
    combo->Items()->Delete(2);
    combo->Items()->Delete(1);
    EXPECT_EQ(combo->ItemIndex(), 0);
    combo->Items()->Clear();
    EXPECT_EQ(combo->ItemIndex(), -1);

    auto* list = NewComponent<TListBox>(form);
    list->SetParent(form);
    list->Items()->SetText("a\nb\nc");
    // A list box with single selection has no count to give and answers -1.
    EXPECT_EQ(list->SelCount(), -1);
    list->SetMultiSelect(true);
    TWidgetInput::ItemSelected(list, 0);
    TWidgetInput::ItemSelected(list, 2);
    EXPECT_EQ(list->SelCount(), 2);
    EXPECT_TRUE(list->Selected(2));
    // With multiple selection, choosing an item a second time takes it out again, which leaves
    // item 2 selected.
    TWidgetInput::ItemSelected(list, 0);
    EXPECT_FALSE(list->Selected(0));
    EXPECT_THROW(list->Selected(3), EListError);
}

TEST_F(Controls, DroppingDownAComboBoxFiresOnDropDown) {
    TForm* form = NewComponent<TForm>(Application);
    auto* combo = NewComponent<TComboBox>(form);
    combo->SetParent(form);
    // Fills the list when it is about to open. With Fail set it throws before adding, so the same
    // handler serves both halves of the test.
    struct TFiller {
        bool Fail = false;
        void DropDown(TObject* sender) {
            if (Fail) throw Exception("no list");
            static_cast<TComboBox*>(sender)->Items()->Add("甲");
        }
    } filler;
    combo->SetOnDropDown(TNotifyEvent::Bind<&TFiller::DropDown>(&filler));
    TWidgetInput::DroppingDown(combo);
    EXPECT_EQ(combo->Items()->Text(), "甲\r\n");
    filler.Fail = true;
    // The exception must not come out of this call: it ends as one dialog, whose text has a full
    // stop added to the message.
    TWidgetInput::DroppingDown(combo);
    ASSERT_EQ(Headless().Shown().size(), 1u) << "the error dialog";
    EXPECT_EQ(Headless().Shown()[0].Text, "no list.");
}

TEST_F(Controls, SelectionsFollowTheirItemAsItemsComeAndGo) {
    using TEditItems = void (*)(TStrings*);
    // One row is tried on a list box and on both combo styles, always starting from a, b, c with
    // Selected chosen. The selection belongs to the item and not to the number: with c chosen,
    // deleting a turns 2 into 1. If the item itself goes, the index becomes -1; the editable combo
    // then keeps its text and the list style loses it. Moving an item counts as removing it.
    const struct {
        const char* What;
        int Selected;
        TEditItems Edit;
        int ListIndex;
        int ComboIndex;
        const char* DropDownText;
        const char* DropDownListText;
    } cases[] = {
        {"delete before", 2, [](TStrings* s) { s->Delete(0); }, 1, 1, "c", "c"},
        {"delete after", 0, [](TStrings* s) { s->Delete(2); }, 0, 0, "a", "a"},
        {"delete the selected item", 1, [](TStrings* s) { s->Delete(1); }, -1, -1, "b", ""},
        {"delete the last selected item", 2, [](TStrings* s) { s->Delete(2); }, -1, -1, "c", ""},
        {"insert before", 0, [](TStrings* s) { s->Insert(0, "z"); }, 1, 1, "a", "a"},
        {"insert after", 1, [](TStrings* s) { s->Insert(2, "z"); }, 1, 1, "b", "b"},
        {"add", 1, [](TStrings* s) { s->Add("z"); }, 1, 1, "b", "b"},
        {"move the selected item", 0, [](TStrings* s) { s->Move(0, 2); }, -1, -1, "a", ""},
        {"clear", 1, [](TStrings* s) { s->Clear(); }, -1, -1, "b", ""},
        {"new text", 0, [](TStrings* s) { s->SetText("x\ny"); }, -1, -1, "a", ""},
        {"nothing selected", -1, [](TStrings* s) { s->Insert(0, "z"); }, -1, -1, "", ""},
    };
    TForm* form = NewComponent<TForm>(Application);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto* list = NewComponent<TListBox>(form);
        list->SetParent(form);
        list->Items()->SetText("a\nb\nc");
        list->SetItemIndex(c.Selected);
        c.Edit(list->Items());
        EXPECT_EQ(list->ItemIndex(), c.ListIndex);
        // ListIndex is -1 where nothing stays selected, and no i equals that, so then every item
        // must be unselected.
        for (int i = 0; i < list->Items()->Count(); ++i)
            EXPECT_EQ(list->Selected(i), i == c.ListIndex) << i;
        for (TComboBoxStyle style : {csDropDown, csDropDownList}) {
            auto* combo = NewComponent<TComboBox>(form);
            combo->SetParent(form);
            combo->SetStyle(style);
            combo->Items()->SetText("a\nb\nc");
            combo->SetItemIndex(c.Selected);
            c.Edit(combo->Items());
            EXPECT_EQ(combo->ItemIndex(), c.ComboIndex) << style;
            EXPECT_EQ(combo->Text(), style == csDropDown ? c.DropDownText : c.DropDownListText) << style;
        }
    }

    // Multiple selections move with their items.
    auto* list = NewComponent<TListBox>(form);
    list->SetParent(form);
    list->SetMultiSelect(true);
    list->Items()->SetText("a\nb\nc\nd");
    list->SetSelected(1, true);
    list->SetSelected(3, true);
    list->Items()->Insert(0, "z");
    // With b and d selected, the insertion gives z a b c d and the deletion z a b d, so the marks
    // have to end on the third and fourth items.
    list->Items()->Delete(3); // c
    std::vector<bool> selected;
    for (int i = 0; i < list->Items()->Count(); ++i)
        selected.push_back(list->Selected(i));
    EXPECT_EQ(selected, (std::vector<bool>{false, false, true, true}));
}

TEST_F(Controls, AKeyChangedByTheHandlerIsWhatTheEditTypes) {
    TForm* form = NewComponent<TForm>(Application);
    auto* edit = NewComponent<TEdit>(form);
    edit->SetParent(form);
    // Changes the key in place: a minus becomes 0, which means used up, and a return becomes an
    // exclamation mark. The cast to unsigned char is needed because toupper is undefined for
    // negative values, which a char above 127 can have.
    struct TUpper {
        void KeyPress(TObject*, char& key) {
            if (key == '-') key = 0;
            if (key == '\r') key = '!';
            key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
        }
    } upper;
    edit->SetOnKeyPress(TKeyPressEvent::Bind<&TUpper::KeyPress>(&upper));
    form->Show();
    // UserInput names no control when typing, so the form has to be shown and the edit focused
    // first.
    edit->SetFocus();
    // Runs the handler and returns the key it left, but types nothing: the text checked below has
    // no Q in it.
    EXPECT_EQ(TWidgetInput::KeyPress(edit, 'q'), 'Q');
    EXPECT_EQ(TWidgetInput::KeyPress(edit, '-'), '\0') << "used";
    UserInput::Type("ab-c中");
    EXPECT_EQ(edit->Text(), "ABC中");
    EXPECT_FALSE(UserInput::PressKey(VK_RETURN));
    EXPECT_EQ(edit->Text(), "ABC中!");

    // A failing handler: the key is not typed.
    struct TThrower {
        void KeyPress(TObject*, char&) { throw Exception("no keys"); }
    } thrower;
    edit->SetOnKeyPress(TKeyPressEvent::Bind<&TThrower::KeyPress>(&thrower));
    // Lined up beforehand, because the error dialog opens while KeyPress is still running.
    Headless().PushAnswer(mrOk);
    EXPECT_EQ(TWidgetInput::KeyPress(edit, 'z'), '\0');
    EXPECT_EQ(Headless().Shown().size(), 1u) << "the error dialog";
}

TEST_F(Controls, EditsTakeTypedTextWithinTheirLimits) {
    TForm* form = NewComponent<TForm>(Application);
    auto* edit = NewComponent<TEdit>(form);
    edit->SetParent(form);
    // The limit counts bytes: "AB" and one double-byte character make 4, a second one would make 6
    // and is left out, and a single-byte letter then fills the fifth.
    edit->SetMaxLength(5);
    edit->SetCharCase(ecUpperCase);
    EXPECT_TRUE(edit->UserInsert("ab"));
    EXPECT_TRUE(edit->UserInsert("中文")); // only one double-byte character still fits
    EXPECT_EQ(edit->Text(), "AB中");
    EXPECT_TRUE(edit->UserInsert("x"));
    EXPECT_FALSE(edit->UserInsert("y"));
    EXPECT_EQ(edit->Text(), "AB中X");
    EXPECT_TRUE(edit->UserBackspace());
    EXPECT_TRUE(edit->UserBackspace()); // the double-byte character goes as a whole
    EXPECT_EQ(edit->Text(), "AB");
    edit->SetSelStart(1);
    edit->SetSelLength(1);
    EXPECT_EQ(edit->SelText(), "B");
    // Replaces the selected "B", goes through the upper-casing like typed text, and leaves the
    // caret behind the insertion, at 1 + 2 = 3.
    edit->SetSelText("yz");
    EXPECT_EQ(edit->Text(), "AYZ");
    EXPECT_EQ(edit->SelStart(), 3);
    edit->SetReadOnly(true);
    EXPECT_FALSE(edit->UserInsert("q"));

    auto* memo = NewComponent<TMemo>(form);
    memo->SetParent(form);
    memo->Lines()->Add("first");
    memo->Lines()->Add("second");
    EXPECT_EQ(memo->Text(), "first\r\nsecond");
    memo->SetText("x\r\ny\r\nz");
    EXPECT_EQ(memo->Lines()->Count(), 3);
    memo->SetCaretPos(Point(0, 2));
    EXPECT_EQ(memo->CaretPos(), Point(0, 2));
    EXPECT_EQ(memo->SelStart(), 6);
}

} // namespace

namespace {

// Draws each tab's page caption, as an owner-drawn page control does.
class TDrawnPages : public TPageControl {
    KR_CLASS(TDrawnPages, TPageControl)
public:
    using TPageControl::TPageControl;
    // One entry for each DrawTab call, with the tab index and whether the tab was the active one.
    std::vector<std::pair<int, bool>> Drawn;

protected:
    // The index counts visible tabs, not pages, so the caption has to be fetched through
    // PageOfTab. Using it as a page index would draw a hidden page's caption.
    void DrawTab(int tabIndex, const TRect& rect, bool active) override {
        Drawn.emplace_back(tabIndex, active);
        Canvas()->TextOut(rect.Left + 6, rect.Top + 4, PageOfTab(tabIndex)->Caption());
    }
};

TEST_F(Controls, OwnerDrawnTabsSkipHiddenOnes) {
    TForm* form = NewComponent<TForm>(Application);
    auto* pages = new TDrawnPages(form);
    pages->SetParent(form);
    pages->Font()->SetHeight(-12);
    pages->SetOwnerDraw(true);
    const char* captions[] = {"一", "二", "三"};
    for (const char* caption : captions) {
        auto* sheet = NewComponent<TTabSheet>(form);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
    }
    // Hides the middle page. Tab 1 now stands for the third page and there is no tab 2, whose
    // rectangle must be empty.
    pages->Pages(1)->SetTabVisible(false);
    EXPECT_EQ(pages->TabRect(0), Bounds(2, 2, 24, 20));
    EXPECT_EQ(pages->TabRect(1), Bounds(26, 2, 24, 20));
    EXPECT_TRUE(pages->TabRect(2).Empty());

    TDisplayList list = TWidgetInput::Paint(pages);
    EXPECT_EQ(pages->Drawn, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}}));
    std::vector<TDrawOp> texts;
    std::copy_if(list.begin(), list.end(), std::back_inserter(texts),
                 [](const TDrawOp& op) { return op.Kind == dkText; });
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].Text, "三");
    // The second tab starts at 2 + 24 = 26, and DrawTab adds 6 across and 4 down to the tab's
    // corner.
    EXPECT_EQ(texts[1].From, Point(26 + 6, 6));
    EXPECT_EQ(pages->DisplayRect(), Rect(4, 24, 289 - 4, 193 - 4));
}

// Starting to paint puts the control's font on the canvas but leaves the brush alone, so of the
// two colours set beforehand the olive text is lost and the teal brush stays.
TEST_F(Controls, AnOwnerDrawnPageControlDrawsWithWhatWasSetOnItsCanvasBeforeTheFirstPaint) {
    TForm* form = NewComponent<TForm>(Application);
    auto* pages = new TDrawnPages(form);
    pages->SetParent(form);
    pages->SetOwnerDraw(true);
    auto* sheet = NewComponent<TTabSheet>(form);
    sheet->SetCaption("A");
    sheet->SetPageControl(pages);
    TCanvas* canvas = pages->Canvas();
    ASSERT_NE(canvas, nullptr);
    canvas->Font()->SetColor(clOlive); // the control's font replaces it when painting starts
    canvas->Brush()->SetColor(clTeal);
    TDisplayList list = TWidgetInput::Paint(pages);
    EXPECT_EQ(pages->Canvas(), canvas);
    const auto text = std::find_if(list.begin(), list.end(), [](const TDrawOp& op) { return op.Kind == dkText; });
    ASSERT_NE(text, list.end());
    EXPECT_EQ(text->Text, "A");
    EXPECT_EQ(text->Color, pages->Font()->Color());
    EXPECT_EQ(canvas->Brush()->Color(), clTeal);
}

} // namespace

namespace {

TEST_F(Controls, WindowCallsReachTheWidgetSet) {
    EXPECT_TRUE(UpdateWindow(0x4242)); // a foreign window, such as the host's
    EXPECT_FALSE(UpdateWindow(0));
    EXPECT_TRUE(SetForegroundWindow(0x4343));
    // Only the accepted call is recorded; the handle 0 was refused and leaves no entry.
    EXPECT_EQ(Headless().UpdatedWindows(), (std::vector<HWND>{0x4242}));
    EXPECT_EQ(Headless().ForegroundWindows(), (std::vector<HWND>{0x4343}));
    // ShellExecute reports success with a value above 32.
    EXPECT_GT(ShellExecute("properties", "/opt/krv/MERX52C.dll", "", ""), 32);
    EXPECT_EQ(Headless().PropertiesShown(), (std::vector<AnsiString>{"/opt/krv/MERX52C.dll"}));
}

TEST_F(Controls, MovesAndResizesAreAnnouncedOnlyWhenTheyHappen) {
    struct TMoves : TWinControl {
        using TWinControl::TWinControl;
        int Moves = 0, Sizes = 0;
        // Adds the result of each comparison, 0 or 1, and passes the message on in any case.
        void WndProc(TMessage& m) override {
            Moves += m.Msg == WM_MOVE;
            Sizes += m.Msg == WM_SIZE;
            TWinControl::WndProc(m);
        }
    } control(nullptr);
    // The first call changes both place and size, the second the left edge alone and the third the
    // width alone, so each kind must be counted twice and not three times.
    control.SetBounds(1, 2, 3, 4);
    control.SetBounds(5, 2, 3, 4);
    control.SetBounds(5, 2, 30, 4);
    EXPECT_EQ(control.Moves, 2);
    EXPECT_EQ(control.Sizes, 2);
}

} // namespace
