// The lookup, date and phrase windows, answered headless through the widget set's responder.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/UserInput.h"
#include "tests/suite/manager/ManagerTest.h"

namespace {

template <class T> T* Part(TCustomForm& form, const char* name) {
    auto* part = dynamic_cast<T*>(form.FindComponent(name));
    EXPECT_NE(part, nullptr) << name;
    return part;
}

std::vector<AnsiString> Codes(TCustomForm& form) {
    std::vector<AnsiString> codes;
    auto* list = dynamic_cast<TListView*>(form.FindComponent("lvData"));
    if (list)
        for (int i = 0; i < list->Items()->Count(); ++i)
        codes.push_back(list->Items()->Item(i)->Caption());
    return codes;
}

class F2WindowTest : public TManagerTest {
protected:
    void SetUp() override {
        TManagerTest::SetUp();
        F2 = OleGet(Manager, "Com_F2Window");
    }

    // The lookup array as the plug-in builds it.
    Variant Request(const char* table, const char* key, const Variant& params, bool multi, const char* text,
                    const char* limit = "", bool right2 = true, bool right1 = true) {
        return VarArrayOf({table, key, params, multi, text, "KRV", "KRV", 0, 1, false, 3, "", "", "", limit, right2,
                           right1, Manager, "796"});
    }

    // Answers the window with act; records what it showed.
    void Respond(std::function<void(TCustomForm&)> act) {
        HeadlessWidgetSet()->SetResponder([this, act](TCustomForm& form) {
            Seen.push_back(THeadlessWidgetSet::Describe(form));
            Shown = Codes(form);
            act(form);
            return mrNone;
        });
    }

    Variant F2;
    std::vector<TShownModal> Seen;
    std::vector<AnsiString> Shown;
};

TEST_F(F2WindowTest, SingleChoiceAnswersTheChosenRowWithAllItsColumns) {
    Respond([](TCustomForm& form) {
        TListView* list = Part<TListView>(form, "lvData");
        EXPECT_FALSE(list->MultiSelect());
        list->UserSelect(2);
        UserInput::ClickButton(form, "btnOk");
    });
    const Variant rows = OleCall(F2, "F2GetData", {Request("CMSMQ", "10", VarArrayOf({"9"}), false, "")});
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Caption, "单据性质信息查询");
    // Kind 9 only, sorted by code.
    ASSERT_EQ(Shown.size(), 10u);
    EXPECT_EQ(Shown[0], "9010");
    EXPECT_EQ(Shown[9], "9100");
    ASSERT_TRUE(rows.IsArray());
    ASSERT_EQ(rows.HighBound() - rows.LowBound(), 0);
    const Variant row = rows[rows.LowBound()];
    EXPECT_EQ(VarToStr(row[0]), "9030");
    EXPECT_EQ(VarToStr(row[1]), "转帐凭证");
    EXPECT_EQ(VarToStr(row[2]), "9");
    EXPECT_EQ(VarToStr(row[3]), "转帐");
}

TEST_F(F2WindowTest, MultipleChoiceAnswersTheChosenRowsInCodeOrder) {
    Respond([](TCustomForm& form) {
        TListView* list = Part<TListView>(form, "lvData");
        EXPECT_TRUE(list->MultiSelect());
        list->Items()->Item(4)->SetSelected(true);
        list->Items()->Item(1)->SetSelected(true);
        UserInput::PressKey(VK_RETURN);
    });
    const Variant rows = OleCall(F2, "F2GetData", {Request("CMSMQ", "10", VarArrayOf({""}), true, "")});
    EXPECT_EQ(Shown.size(), 38u);
    ASSERT_TRUE(rows.IsArray());
    ASSERT_EQ(rows.HighBound() - rows.LowBound(), 1);
    EXPECT_EQ(VarToStr(rows[0][0]), "9020");
    EXPECT_EQ(VarToStr(rows[1][0]), "9050");
}

TEST_F(F2WindowTest, TheSearchBoxStartsWithTheCurrentTextAndFiltersAsTyped) {
    AnsiString before, after;
    Respond([&](TCustomForm& form) {
        TEdit* search = Part<TEdit>(form, "edSearch");
        before = search->Text();
        EXPECT_EQ(Codes(form), (std::vector<AnsiString>{"B220", "B250"}));
        search->SetText("");
        EXPECT_EQ(Codes(form).size(), 38u);
        search->SetFocus();
        UserInput::Type("e5");
        after = search->Text();
        EXPECT_EQ(Codes(form), (std::vector<AnsiString>{"E510", "E520", "E530", "E540", "E550", "E560"}));
        UserInput::ClickButton(form, "btnOk");
    });
    const Variant rows = OleCall(F2, "F2GetData", {Request("CMSMQ", "10", VarArrayOf({""}), false, "订单")});
    EXPECT_EQ(before, "订单");
    EXPECT_EQ(after, "e5");
    EXPECT_EQ(VarToStr(rows[0][0]), "E510");
}

TEST_F(F2WindowTest, CancelEscOrNoRowAnswersUnassigned) {
    const std::function<void(TCustomForm&)> ways[] = {
        [](TCustomForm& form) { UserInput::ClickButton(form, "btnCancel"); },
        [](TCustomForm&) { UserInput::PressKey(VK_ESCAPE); },
        [](TCustomForm& form) {
            Part<TEdit>(form, "edSearch")->SetText("no such row");
            UserInput::ClickButton(form, "btnOk");
        },
    };
    for (const auto& way : ways) {
        Respond(way);
        EXPECT_TRUE(OleCall(F2, "F2GetData", {Request("KRVMA", "04", Variant(), false, "")}).IsEmpty());
    }
    EXPECT_EQ(Shown.front(), "796");
}

TEST_F(F2WindowTest, FootersAndSignOffsListTheirKind) {
    Respond([](TCustomForm& form) {
        Part<TListView>(form, "lvData")->UserSelect(0);
        UserInput::ClickButton(form, "btnOk");
    });
    const Variant rows = OleCall(F2, "F2GetData", {Request("CMSMS", "01", VarArrayOf({"2"}), false, "")});
    EXPECT_EQ(Shown, (std::vector<AnsiString>{"01", "02", "03"}));
    EXPECT_EQ(VarToStr(rows[0][0]), "01");
    EXPECT_EQ(VarToStr(rows[0][2]), "制表:");
    EXPECT_EQ(VarToStr(rows[0][4]), "核准:");
}

TEST_F(F2WindowTest, TheRightsAndTheDataLimitDecideWhatCanBeChosen) {
    // No lookup right: a warning, no list.
    Respond([](TCustomForm& form) { UserInput::ClickButton(form, "OK"); });
    EXPECT_TRUE(OleCall(F2, "F2GetData", {Request("CMSMQ", "10", VarArrayOf({""}), true, "", "", true, false)}).IsEmpty());
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_TRUE(Seen[0].IsMessageDialog);
    EXPECT_EQ(Seen[0].DlgType, mtWarning);

    // Without the second right a multiple choice becomes a single one.
    Seen.clear();
    bool multi = true;
    Respond([&](TCustomForm& form) {
        multi = Part<TListView>(form, "lvData")->MultiSelect();
        UserInput::ClickButton(form, "btnCancel");
    });
    OleCall(F2, "F2GetData", {Request("CMSMQ", "10", VarArrayOf({""}), true, "", "", false, true)});
    EXPECT_FALSE(multi);

    // The data limit of the table shows only its codes.
    OleCall(F2, "F2GetData", {Request("CMSMQ", "10", VarArrayOf({""}), true, "", "CMSMQ\x03" "9020\x03" "E510\x03")});
    EXPECT_EQ(Shown, (std::vector<AnsiString>{"9020", "E510"}));
    OleCall(F2, "F2GetData", {Request("KRVMA", "04", Variant(), true, "", "CMSMQ\x03" "9020\x03")});
    EXPECT_EQ(Shown.size(), 8u);
}

TEST_F(F2WindowTest, TheEarlierBuildsSeventeenElementsAreEnough) {
    Respond([](TCustomForm& form) { UserInput::ClickButton(form, "btnOk"); });
    const Variant full = Request("KRVMA", "04", Variant(), false, "");
    std::vector<Variant> earlier;
    for (int i = 0; i <= 16; ++i)
        earlier.push_back(full[i]);
    const Variant rows = OleCall(F2, "F2GetData", {VarArrayOf(earlier)});
    ASSERT_TRUE(rows.IsArray());
    EXPECT_EQ(VarToStr(rows[0][1]), "陈志明");
}

TEST_F(F2WindowTest, AMalformedOrUnknownRequestIsRefusedWithoutAWindow) {
    Respond([](TCustomForm&) { ADD_FAILURE() << "no window expected"; });
    EXPECT_TRUE(OleCall(F2, "F2GetData", {Request("NOSUCH", "10", Variant(), false, "")}).IsEmpty());
    EXPECT_THROW(OleCall(F2, "F2GetData", {VarArrayOf({"CMSMQ", "10", VarArrayOf({""}), false})}), EOleException);
    EXPECT_THROW(OleCall(F2, "F2GetData", {"CMSMQ"}), EOleException);
    Variant bad = Request("CMSMQ", "10", VarArrayOf({""}), false, "");
    bad[3] = VarArrayOf({1});
    EXPECT_THROW(OleCall(F2, "F2GetData", {bad}), EOleException);
    Variant badRight = Request("CMSMQ", "10", VarArrayOf({""}), false, "");
    badRight[16] = "perhaps";
    EXPECT_THROW(OleCall(F2, "F2GetData", {badRight}), EOleException);
    EXPECT_TRUE(Seen.empty());
}

// ---- the date picker -------------------------------------------------------------------------

TSpeedButton* DayButton(TCustomForm& form, int day) {
    for (int i = 0; i < 42; ++i) {
        auto* button = dynamic_cast<TSpeedButton*>(form.FindComponent("btnDay" + IntToStr(i)));
        if (button && button->Tag() == day) return button;
    }
    ADD_FAILURE() << "no button for day " << day;
    return nullptr;
}

TEST_F(F2WindowTest, ShowInputDayAnswersTheClickedDay) {
    AnsiString month, firstCaption;
    Respond([&](TCustomForm& form) {
        month = Part<TLabel>(form, "lblMonth")->Caption();
        // February 2024 begins on a Thursday: the fifth cell is day 1.
        firstCaption = Part<TSpeedButton>(form, "btnDay4")->Caption();
        EXPECT_TRUE(DayButton(form, 15)->Down());
        UserInput::Click(DayButton(form, 29));
        UserInput::ClickButton(form, "btnOk");
    });
    EXPECT_EQ(VarToStr(OleCall(F2, "ShowInputDay", {VarArrayOf({false, "20240215", "KRV"})})), "20240229");
    EXPECT_EQ(month, "2024年 02月");
    EXPECT_EQ(firstCaption, "1");
}

TEST_F(F2WindowTest, ShowInputDayMovesByMonthsAndKeysAndShowsRepublicYears) {
    AnsiString month;
    Respond([&](TCustomForm& form) {
        UserInput::ClickButton(form, "btnNextMonth"); // 31 January -> 29 February (leap year)
        UserInput::ClickButton(form, "btnNextYear");  // -> 28 February 2025
        month = Part<TLabel>(form, "lblMonth")->Caption();
        UserInput::PressKey(VK_RIGHT); // 1 March
        UserInput::PressKey(VK_RETURN);
    });
    EXPECT_EQ(VarToStr(OleCall(F2, "ShowInputDay", {VarArrayOf({true, "20240131", "KRV"})})), "20250301");
    EXPECT_EQ(month, "民国114年 02月");
}

TEST_F(F2WindowTest, ShowInputDayCancelledIsEmptyAndABadStartIsToday) {
    AnsiString shown;
    Respond([&](TCustomForm& form) {
        shown = Part<TLabel>(form, "lblDate")->Caption();
        UserInput::PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(VarToStr(OleCall(F2, "ShowInputDay", {VarArrayOf({false, "20241345", "KRV"})})), "");
    EXPECT_EQ(shown, FormatDateTime("yyyy年mm月dd日", Date()));
    Respond([](TCustomForm& form) { UserInput::ClickButton(form, "btnOk"); });
    EXPECT_EQ(VarToStr(OleCall(F2, "ShowInputDay", {"not an array"})), FormatDateTime("yyyymmdd", Date()));
}

// ---- the phrase picker -----------------------------------------------------------------------

TEST_F(F2WindowTest, GetPhraseOffersTheUsersPhrasesThenEveryonesAndAnswersTheChosenOne) {
    std::vector<AnsiString> offered;
    Respond([&](TCustomForm& form) {
        TListBox* list = Part<TListBox>(form, "lbPhrases");
        for (int i = 0; i < list->Items()->Count(); ++i)
            offered.push_back(list->Items()->Strings(i));
        list->UserSelect(3);
        UserInput::ClickButton(form, "btnOk");
    });
    Variant user = "796", db = "KRV";
    EXPECT_EQ(VarToStr(OleCall(F2, "GetPhrase", {Variant::ByRef(user), Variant::ByRef(db), 0})), "本月份单据性质清单");
    EXPECT_EQ(offered, (std::vector<AnsiString>{"每周一例行报表", "请于月底前完成核对", "资料来源: 华新示范 ERP",
                                                "本月份单据性质清单", "供稽核使用, 请勿外流"}));
    Respond([](TCustomForm& form) { UserInput::ClickButton(form, "btnCancel"); });
    Variant other = "801";
    EXPECT_EQ(VarToStr(OleCall(F2, "GetPhrase", {Variant::ByRef(other), Variant::ByRef(db), 0})), "");
}

} // namespace
