#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/vcl/FormReader.h"
#include "tests/platform/vcl/VclTest.h"

namespace {

using FormReader = TVclTest;

// Descriptions are UTF-8; literals in this file are GB2312 unless written as u8.
AnsiString Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

AnsiString HexOf(const std::vector<Byte>& bytes) {
    AnsiString hex;
    for (Byte b : bytes)
        hex += IntToHex(b, 2);
    return hex;
}

TEST_F(FormReader, ReadsEveryKindOfValue) {
    TBitmap glyph;
    glyph.SetSize(2, 1);
    glyph.SetPixel(1, 0, clRed);
    std::vector<Byte> data = glyph.SaveToBytes();
    std::vector<Byte> streamed = {Byte(data.size()), Byte(data.size() >> 8), 0, 0};
    streamed.insert(streamed.end(), data.begin(), data.end());

    TGadgetRoot root(nullptr);
    ReadComponentText(&root,
                      Utf8(u8"object Root: TGadgetRoot\n"
                           "  object gadget: TGadget\n"
                           "    Count = -12\n"
                           "    Letter = 'q'\n"
                           "    Mode = gmFast\n"
                           "    Active = True\n"
                           "    Styles = [fsBold, fsUnderline]\n"
                           "    Ratio = 1.25e2\n"
                           u8"    Title = '中''文'#13#10 +\n"
                           u8"      'more'#$4E2D\n"
                           "    Shade = clBtnShadow\n"
                           "    Font.Name = 'Tahoma'\n"
                           "    Font.Height = $10\n"
                           u8"    Lines.Strings = (\n"
                           u8"      'one'\n"
                           u8"      '二')\n"
                           "    Items = <\n"
                           "      item\n"
                           "        Caption = 'first'\n"
                           "        Width = 80\n"
                           "      end\n"
                           "      item\n"
                           "        Caption = 'second'\n"
                           "      end>\n"
                           u8"    Glyph.Data = {\n"
                           u8"      ") +
                          HexOf(streamed) +
                          "}\n"
                          "    Buddy = other\n"
                          "    OnPing = GadgetPing\n"
                          "    OnCount = GadgetCount\n"
                          "  end\n"
                          "  object other: TGadget\n"
                          "  end\n"
                          "end\n",
                      "gadget.dfm");
    auto* g = static_cast<TGadget*>(root.FindComponent("gadget"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(root.Name(), "Root");
    EXPECT_EQ(g->Count(), -12);
    EXPECT_EQ(g->Letter(), 'q');
    EXPECT_EQ(g->Mode(), gmFast);
    EXPECT_TRUE(g->Active());
    EXPECT_EQ(g->Styles(), (TFontStyles{fsBold, fsUnderline}));
    EXPECT_DOUBLE_EQ(g->Ratio(), 125.0);
    EXPECT_EQ(g->Title(), "中'文\r\nmore中");
    EXPECT_EQ(g->Shade(), clBtnShadow);
    EXPECT_EQ(g->Font()->Name(), "Tahoma");
    EXPECT_EQ(g->Font()->Height(), 16);
    EXPECT_EQ(g->Lines()->Text(), "one\r\n二\r\n");
    ASSERT_EQ(g->Items()->Count(), 2);
    EXPECT_EQ(static_cast<TGadgetItem*>(g->Items()->Items(0))->Width(), 80);
    EXPECT_EQ(static_cast<TGadgetItem*>(g->Items()->Items(1))->Caption(), "second");
    EXPECT_EQ(g->Glyph()->Width(), 2);
    EXPECT_EQ(g->Glyph()->Pixel(1, 0), clRed);
    EXPECT_EQ(g->Buddy(), root.FindComponent("other"));
    g->OnPing()(g);
    g->OnCount()(g, 4);
    EXPECT_EQ(EventLog, (std::vector<AnsiString>{"ping", "count 4"}));
}

// Points the registry at a file saying the machine's ANSI code page is 950, for one test.
class Big5Machine {
public:
    Big5Machine() {
        if (const char* old = std::getenv("KRV_REGISTRY")) FOld = old;
        std::ofstream("acp950.reg", std::ios::trunc)
            << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n"
               "\"ACP\"=\"950\"\n";
        setenv("KRV_REGISTRY", "acp950.reg", 1);
        GetACP();
    }
    ~Big5Machine() {
        FOld.empty() ? unsetenv("KRV_REGISTRY") : setenv("KRV_REGISTRY", FOld.c_str(), 1);
        GetACP();
    }

private:
    std::string FOld;
};

TEST_F(FormReader, TextsAreGb2312OnABig5Machine) {
    Big5Machine machine;
    ASSERT_EQ(GetACP(), 950u);
    TGadgetRoot root(nullptr);
    ReadComponentText(&root,
                      Utf8(u8"object Root: TGadgetRoot\n"
                           u8"  object gadget: TGadget\n"
                           u8"    Title = '中文'\n"
                           u8"  end\n"
                           u8"end\n"),
                      "big5.dfm");
    auto* g = static_cast<TGadget*>(root.FindComponent("gadget"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Title(), "中文");
}

struct TBrokenCase {
    const char* What;
    const char* Text;
    int Line;
    const char* Mentions;
};

TEST_F(FormReader, MalformedDescriptionsNameTheLine) {
    const TBrokenCase cases[] = {
        {"unterminated string",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Title = 'abc\n  end\nend\n", 3,
         "Unterminated string"},
        {"unknown class", "object Root: TGadgetRoot\n  object g: TNoSuchGadget\n  end\nend\n", 2,
         "TNoSuchGadget"},
        {"unknown property", "object Root: TGadgetRoot\n  object g: TGadget\n\n    Colour = 3\n  end\nend\n",
         4, "Colour"},
        {"missing equals", "object Root: TGadgetRoot\n  object g: TGadget\n    Count 3\n  end\nend\n", 3,
         "'='"},
        {"missing end", "object Root: TGadgetRoot\n  object g: TGadget\n    Count = 3\n", 4, "end"},
        {"bad set element",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Styles = [fsBold, fsHuge]\n  end\nend\n", 3,
         "Styles"},
        {"bad enumeration", "object Root: TGadgetRoot\n  object g: TGadget\n    Mode = gmWarp\n  end\nend\n",
         3, "Mode"},
        {"string for integer", "object Root: TGadgetRoot\n  object g: TGadget\n    Count = 'x'\n  end\nend\n",
         3, "Count"},
        {"unknown method",
         "object Root: TGadgetRoot\n  object g: TGadget\n    OnPing = NoSuchHandler\n  end\nend\n", 3,
         "NoSuchHandler"},
        {"method of another signature",
         "object Root: TGadgetRoot\n  object g: TGadget\n    OnPing = GadgetCount\n  end\nend\n", 3,
         "GadgetCount"},
        {"unknown component",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Buddy = nobody\n  end\nend\n", 3, "nobody"},
        {"odd binary", "object Root: TGadgetRoot\n  object g: TGadget\n    Glyph.Data = {ABC}\n  end\nend\n",
         3, "binary"},
        {"binary that is no bitmap",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Glyph.Data = {0102}\n  end\nend\n", 3,
         "Bitmap image is not valid"},
        {"duplicate name",
         "object Root: TGadgetRoot\n  object g: TGadget\n  end\n  object G: TGadget\n  end\nend\n", 4, "G"},
        {"wrong root class", "object Root: TGadget\nend\n", 1, "TGadget"},
        {"text after the end", "object Root: TGadgetRoot\nend\nobject\n", 3, "End of description"},
        {"no object", "Count = 1\n", 1, "'object'"},
        {"missing ancestor", "inherited Root: TGadgetRoot\n  inherited g: TGadget\n  end\nend\n", 2,
         "Ancestor"},
        {"list for a string",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Title = ('a')\n  end\nend\n", 3, "Title"},
        {"hex number beyond 64 bits",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Tag = $FFFFFFFFFFFFFFFFFFFF\n  end\nend\n", 3,
         "Invalid number"},
        {"integer beyond the int range",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Tag = 9999999999\n  end\nend\n", 3,
         "Invalid property value for Tag"},
        {"negative integer beyond the int range",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Count = -2147483649\n  end\nend\n", 3, "Count"},
        {"hex integer beyond the int range",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Tag = $100000000\n  end\nend\n", 3, "Tag"},
        {"unknown property before a syntax error",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Colour = 3\n    Count 3\n  end\nend\n", 3,
         "Colour"},
        {"character code beyond a byte",
         "object Root: TGadgetRoot\n  object g: TGadget\n    Letter = 256\n  end\nend\n", 3, "Letter"},
    };
    for (const TBrokenCase& c : cases) {
        SCOPED_TRACE(c.What);
        TGadgetRoot root(nullptr);
        try {
            ReadComponentText(&root, c.Text, "broken.dfm");
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find("broken.dfm(" + std::to_string(c.Line) + ")"), AnsiString::npos)
                << e.Message();
            EXPECT_NE(e.Message().find(c.Mentions), AnsiString::npos) << e.Message();
        }
    }
}

TEST_F(FormReader, IntegersAtTheEndsOfTheirRangeAreRead) {
    const struct {
        const char* Line;
        int Tag;
    } cases[] = {{"Tag = 2147483647", 2147483647},
                 {"Tag = -2147483648", std::numeric_limits<int>::min()},
                 {"Tag = $7FFFFFFF", 2147483647},
                 {"Tag = -$80000000", std::numeric_limits<int>::min()}};
    for (const auto& c : cases) {
        TGadgetRoot root(nullptr);
        ReadComponentText(&root, AnsiString("object Root: TGadgetRoot\n  ") + c.Line + "\nend\n", "ends.dfm");
        EXPECT_EQ(root.Tag(), c.Tag) << c.Line;
    }
    TGadgetRoot root(nullptr);
    ReadComponentText(&root, "object Root: TGadgetRoot\n  object g: TGadget\n    Letter = 255\n  end\nend\n",
                      "ends.dfm");
    EXPECT_EQ(static_cast<TGadget*>(root.FindComponent("g"))->Letter(), '\xFF');
}

class TReadForm : public TForm {
    KR_CLASS(TReadForm, TForm)
public:
    using TForm::TForm;
};
KR_PUBLISH(TReadForm);

// Whether the error comes while reading or while resolving references afterwards, the form and what
// was read into it stop loading and align again.
TEST_F(FormReader, AReadErrorLeavesNothingLoading) {
    const struct {
        const char* What;
        const char* Tail;
    } cases[] = {
        {"unknown property", "    NoSuchProperty = 1\n"},
        {"unknown component", "  object g: TGadget\n    Buddy = nobody\n  end\n"},
        {"syntax", "  object g: TGadget\n    Count 3\n  end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TReadForm* form = new TReadForm(Application);
        const AnsiString text = AnsiString("object frmRead: TReadForm\n  Width = 300\n  Height = 200\n"
                                           "  object pnl: TPanel\n    Align = alClient\n  end\n") +
                                c.Tail + "end\n";
        EXPECT_THROW(ReadComponentText(form, text, "read.dfm"), EReadError);
        auto* panel = dynamic_cast<TPanel*>(form->FindComponent("pnl"));
        ASSERT_NE(panel, nullptr);
        for (TComponent* read : {static_cast<TComponent*>(form), static_cast<TComponent*>(panel)}) {
            EXPECT_FALSE(read->ComponentState().Contains(csLoading)) << read->Name();
            EXPECT_FALSE(read->ComponentState().Contains(csReading)) << read->Name();
        }
        form->SetWidth(400);
        EXPECT_EQ(panel->Width(), form->ClientWidth()) << "the form aligns its controls again";
        form->Free();
    }
}

// Nesting without end is refused before it exhausts the stack.
TEST_F(FormReader, DeepNestingIsRefused) {
    const int depth = 20000;
    AnsiString lists = "object Root: TGadgetRoot\n  object g: TGadget\n    Lines.Strings = ";
    lists += AnsiString(depth, '(') + AnsiString(depth, ')') + "\n  end\nend\n";
    AnsiString collections = "object Root: TGadgetRoot\n  object g: TGadget\n    Items = ";
    for (int i = 0; i < depth; ++i)
        collections += "<item Caption = ";
    AnsiString objects;
    for (int i = 0; i < depth; ++i)
        objects += "object g" + IntToStr(i) + ": TGadget\n";
    objects = "object Root: TGadgetRoot\n" + objects;
    for (const AnsiString& text : {lists, collections, objects}) {
        TGadgetRoot root(nullptr);
        try {
            ReadComponentText(&root, text, "deep.dfm");
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find("nested too deeply"), AnsiString::npos) << e.Message();
        }
    }
    // Nesting of a reasonable depth reads.
    AnsiString nested = "object Root: TGadgetRoot\n";
    for (int i = 0; i < 100; ++i)
        nested += "object g" + IntToStr(i) + ": TGadget\n";
    for (int i = 0; i < 100; ++i)
        nested += "end\n";
    TGadgetRoot root(nullptr);
    ReadComponentText(&root, nested + "end\n", "nested.dfm");
    EXPECT_EQ(root.ComponentCount(), 100);
}

TEST_F(FormReader, AFormWithABrokenDescriptionIsNotMade) {
    struct TfrmBroken : TForm {
        KR_CLASS(TfrmBroken, TForm)
    public:
        using TForm::TForm;
    };
    RegisterFormDescription("TfrmBroken", "object frmBroken: TfrmBroken\n  Caption = \n", "TfrmBroken.dfm");
    EXPECT_TRUE(HasFormDescription("tfrmbroken"));
    EXPECT_THROW(NewComponent<TfrmBroken>(Application), EReadError);
    EXPECT_EQ(Screen->FormCount(), 0);
}

class TfrmReread : public TForm {
    KR_CLASS(TfrmReread, TForm)
public:
    using TForm::TForm;
};
class TfrmRereadChild : public TfrmReread {
    KR_CLASS(TfrmRereadChild, TfrmReread)
public:
    using TfrmReread::TfrmReread;
};
KR_PUBLISH(TfrmReread);
KR_PUBLISH(TfrmRereadChild);

AnsiString CaptionOf(TComponent* form, const char* name) {
    auto* control = dynamic_cast<TControl*>(form->FindComponent(name));
    return control ? control->Caption() : AnsiString("<none>");
}

// A registered description is read into every new form, and the one registered last is the one read,
// for the class itself and for the classes inheriting from it.
TEST_F(FormReader, EachFormReadsTheDescriptionRegisteredLast) {
    RegisterFormDescription("TfrmReread",
                            "object frmReread: TfrmReread\n  Caption = 'one'\n"
                            "  object lblA: TLabel\n    Caption = 'first'\n  end\nend\n",
                            "TfrmReread.dfm");
    RegisterFormDescription("TfrmRereadChild",
                            "inherited frmRereadChild: TfrmRereadChild\n  inherited lblA: TLabel\n"
                            "    Tag = 77\n  end\nend\n",
                            "TfrmRereadChild.dfm");
    for (int round = 0; round < 2; ++round) {
        auto* form = NewComponent<TfrmReread>(Application);
        EXPECT_EQ(form->Caption(), "one");
        EXPECT_EQ(CaptionOf(form, "lblA"), "first");
        form->Free();
    }
    auto* child = NewComponent<TfrmRereadChild>(Application);
    EXPECT_EQ(CaptionOf(child, "lblA"), "first");
    EXPECT_EQ(dynamic_cast<TControl*>(child->FindComponent("lblA"))->Tag(), 77);
    child->Free();

    RegisterFormDescription("TfrmReread",
                            "object frmReread: TfrmReread\n  Caption = 'two'\n"
                            "  object lblA: TLabel\n    Caption = 'second'\n  end\n"
                            "  object lblB: TLabel\n    Caption = 'new'\n  end\nend\n",
                            "TfrmReread.dfm");
    auto* form = NewComponent<TfrmReread>(Application);
    EXPECT_EQ(form->Caption(), "two");
    EXPECT_EQ(CaptionOf(form, "lblA"), "second");
    EXPECT_EQ(CaptionOf(form, "lblB"), "new");
    form->Free();
    child = NewComponent<TfrmRereadChild>(Application);
    EXPECT_EQ(CaptionOf(child, "lblA"), "second") << "the child reads its changed ancestor";
    EXPECT_EQ(CaptionOf(child, "lblB"), "new");
    EXPECT_EQ(dynamic_cast<TControl*>(child->FindComponent("lblA"))->Tag(), 77);
    child->Free();
}

class TMarkLog : public TComponent {
    KR_CLASS(TMarkLog, TComponent)
public:
    using TComponent::TComponent;
    AnsiString Mark() const { return AnsiString(); }
    void SetMark(const AnsiString& mark) { EventLog.push_back("mark " + mark); }
};
KR_PUBLISH(TMarkLog, KR_PROP(TMarkLog, Mark));

// A description that fails to parse fails each time a form is made, with the same error, after
// reading what comes before the failure.
TEST_F(FormReader, ABrokenRegisteredDescriptionFailsTheSameEachTime) {
    struct TfrmHalf : TForm {
        KR_CLASS(TfrmHalf, TForm)
    public:
        using TForm::TForm;
    };
    RegisterFormDescription("TfrmHalf",
                            "object frmHalf: TfrmHalf\n  object g: TMarkLog\n    Mark = 'before'\n  end\n"
                            "  object h: TGadget\n    Title = 'open\n  end\nend\n",
                            "TfrmHalf.dfm");
    AnsiString first;
    for (int round = 0; round < 2; ++round) {
        EventLog.clear();
        try {
            NewComponent<TfrmHalf>(Application);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find("TfrmHalf.dfm(6): Unterminated string"), AnsiString::npos) << e.Message();
            if (round == 0) first = e.Message();
            EXPECT_EQ(e.Message(), first);
        }
        EXPECT_EQ(Screen->FormCount(), 0);
        EXPECT_EQ(EventLog, std::vector<AnsiString>{"mark before"}) << "what comes before the failure is read";
    }
}

} // namespace
