/*
 * Checks how textual form descriptions become components, what an error reports, and that repeated
 * reading changes nothing. ReadComponentText takes a text directly, while RegisterFormDescription
 * keeps one under a class name for NewComponent or ReadFormDescriptions to read into each new
 * object. The test classes have setters and handlers that write to EventLog, so the log shows
 * which member was reached and in what order. Several tests read one registered text into
 * different root or part classes in turn, since an answer found for one class must not be used for
 * another. Registrations and TPartHolder::Which outlive a single read, so tests set what they
 * depend on.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/FormReader.h"
#include "platform/win/CodePage.h"
#include "tests/platform/vcl/VclTest.h"

namespace {

using FormReader = TVclTest;

// Descriptions are UTF-8; literals in this file are GB2312 unless written as u8.
AnsiString Utf8(const char8_t* text) {
    // Changes the pointer type and not the bytes: a u8 literal does not convert to const char* by
    // itself.
    return reinterpret_cast<const char*>(text);
}

// Two digits for each byte and nothing between them, as the reader's binary blocks expect: the
// bytes 1 and 16 give 0110. Without the padding they would give 110, an odd count that is refused.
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
    // A picture in a description carries its length in front, as four bytes with the lowest first;
    // 300 would be 44, 1, 0, 0. Just two of the bytes are filled in, which is enough for a bitmap
    // of two pixels.
    std::vector<Byte> streamed = {Byte(data.size()), Byte(data.size() >> 8), 0, 0};
    streamed.insert(streamed.end(), data.begin(), data.end());

    TGadgetRoot root(nullptr);
    // Puts one property of each kind into a single object. Buddy names an object that comes later
    // in the text, so it can be resolved only when everything has been read.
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
    // Covers the forms a string can take: a doubled quote inside the quotes, characters given by
    // number, a plus that carries on in the next line, and a hexadecimal code for a wide
    // character.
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
    // The events are fired by hand, because a handler line is proven only when the call arrives at
    // the root's method with its arguments.
    g->OnPing()(g);
    g->OnCount()(g, 4);
    EXPECT_EQ(EventLog, (std::vector<AnsiString>{"ping", "count 4"}));
}

// Points the registry at a file saying the machine's ANSI code page is 950, for one test.
class Big5Machine {
public:
    // Must run before anything in the test that depends on the code page. The earlier value is
    // copied into a string, since the pointer from getenv may not survive the setenv below.
    Big5Machine() {
        if (const char* old = std::getenv("KRV_REGISTRY")) FOld = old;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the environment variable points to it.
        std::ofstream(FFile, std::ios::trunc)
            << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n"
               "\"ACP\"=\"950\"\n";
        setenv("KRV_REGISTRY", FFile.c_str(), 1);
        GetACP();
    }
    // Puts the variable back, or removes it if there was none, and deletes the file last, when
    // nothing names it any more.
    ~Big5Machine() {
        FOld.empty() ? unsetenv("KRV_REGISTRY") : setenv("KRV_REGISTRY", FOld.c_str(), 1);
        GetACP();
        std::filesystem::remove(FFile);
    }

private:
    // The variable's earlier value; empty means that it was not set, and the destructor then
    // unsets it.
    std::string FOld;
    // The process id in the name keeps test processes that run side by side from writing to each
    // other's file.
    const std::string FFile =
        (std::filesystem::temp_directory_path() / ("acp950-" + std::to_string(getpid()) + ".reg")).string();
};

TEST_F(FormReader, TextsAreGb2312OnABig5Machine) {
    Big5Machine machine;
    // Makes sure the machine really reports 950. Without it the test could succeed on the usual
    // code page and prove nothing.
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
    // The literal on the right is GB2312, so the UTF-8 text must have been converted to that and
    // not to the machine's own code page.
    EXPECT_EQ(g->Title(), "中文");
}

// A description with one thing wrong in it. Line is counted from 1 and is where the message must
// place the error; Mentions is a piece of text the message must contain.
struct TBrokenCase {
    const char* What;
    const char* Text;
    int Line;
    const char* Mentions;
};

// Shared by the test that reads the texts directly and the one that registers them for TKeptRoot,
// so a new case has to fail in the same way for both root classes.
const std::vector<TBrokenCase>& BrokenCases() {
    static const std::vector<TBrokenCase> cases = {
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
    return cases;
}

TEST_F(FormReader, MalformedDescriptionsNameTheLine) {
    const std::vector<TBrokenCase>& cases = BrokenCases();
    for (const TBrokenCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A new root for every case, so that components left by a failed read cannot cause a
        // duplicate name in the next one.
        TGadgetRoot root(nullptr);
        try {
            ReadComponentText(&root, c.Text, "broken.dfm");
            // Reached only if the reader accepted the text; without this line such a case would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            // The place is written as the file name with the line in parentheses, for example
            // broken.dfm(3).
            EXPECT_NE(e.Message().find("broken.dfm(" + std::to_string(c.Line) + ")"), AnsiString::npos)
                << e.Message();
            EXPECT_NE(e.Message().find(c.Mentions), AnsiString::npos) << e.Message();
        }
    }
}

TEST_F(FormReader, IntegersAtTheEndsOfTheirRangeAreRead) {
    // The last values that still fit, next to the ones in the broken cases that are one step too
    // far. The lowest int is also given as a negated hexadecimal number whose digits alone would
    // exceed the range.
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
    // 255 is the highest code for a character and 256 is refused. It is compared with a char
    // literal, as the value may be negative where char is signed.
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
    // Tail is added behind a panel that was read correctly, so in each row the error comes when
    // the form and the panel are already in the loading state.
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
        // Made first and read into separately, so the form outlives the exception and its state
        // can be looked at afterwards.
        TReadForm* form = new TReadForm(Application);
        const AnsiString text = AnsiString("object frmRead: TReadForm\n  Width = 300\n  Height = 200\n"
                                           "  object pnl: TPanel\n    Align = alClient\n  end\n") +
                                c.Tail + "end\n";
        EXPECT_THROW(ReadComponentText(form, text, "read.dfm"), EReadError);
        // The panel stays on the form after the failure; what was read before an error is not
        // taken back.
        auto* panel = dynamic_cast<TPanel*>(form->FindComponent("pnl"));
        ASSERT_NE(panel, nullptr);
        for (TComponent* read : {static_cast<TComponent*>(form), static_cast<TComponent*>(panel)}) {
            EXPECT_FALSE(read->ComponentState().Contains(csLoading)) << read->Name();
            EXPECT_FALSE(read->ComponentState().Contains(csReading)) << read->Name();
        }
        // The panel is aligned to the client area. Had the form remained in its loading state, the
        // resize would not reach the panel and its width would stay behind.
        form->SetWidth(400);
        EXPECT_EQ(panel->Width(), form->ClientWidth()) << "the form aligns its controls again";
        form->Free();
    }
}

// Nesting without end is refused before it exhausts the stack.
TEST_F(FormReader, DeepNestingIsRefused) {
    // Far more levels than any form needs, tried on each of the three constructs that can contain
    // themselves: lists, collections and objects.
    const int depth = 20000;
    AnsiString lists = "object Root: TGadgetRoot\n  object g: TGadget\n    Lines.Strings = ";
    lists += AnsiString(depth, '(') + AnsiString(depth, ')') + "\n  end\nend\n";
    AnsiString collections = "object Root: TGadgetRoot\n  object g: TGadget\n    Items = ";
    // Neither these collections nor the objects below are ever closed. The depth must be refused
    // on the way down, before the missing end could be noticed.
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
            // Checks the wording as well, since a plain syntax error would also be an EReadError
            // and would hide a missing depth check.
            EXPECT_NE(e.Message().find("nested too deeply"), AnsiString::npos) << e.Message();
        }
    }
    // Nesting of a reasonable depth reads.
    AnsiString nested = "object Root: TGadgetRoot\n";
    for (int i = 0; i < 100; ++i)
        nested += "object g" + IntToStr(i) + ": TGadget\n";
    // These close the hundred nested objects; the one added in the call closes the root.
    for (int i = 0; i < 100; ++i)
        nested += "end\n";
    TGadgetRoot root(nullptr);
    ReadComponentText(&root, nested + "end\n", "nested.dfm");
    // The objects sit inside one another, but the root owns them all, so its count is 100 and not
    // 1.
    EXPECT_EQ(root.ComponentCount(), 100);
}

TEST_F(FormReader, AFormWithABrokenDescriptionIsNotMade) {
    struct TfrmBroken : TForm {
        KR_CLASS(TfrmBroken, TForm)
    public:
        using TForm::TForm;
    };
    // The value of Caption is missing, and so is the closing end; the first of these is enough to
    // make the read fail.
    RegisterFormDescription("TfrmBroken", "object frmBroken: TfrmBroken\n  Caption = \n", "TfrmBroken.dfm");
    // Class names are looked up without regard to case.
    EXPECT_TRUE(HasFormDescription("tfrmbroken"));
    EXPECT_THROW(NewComponent<TfrmBroken>(Application), EReadError);
    // The failed form must not remain in the screen's list, where it would be found half made.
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

// Gives a marker text when there is no such component or it is not a control, so a missing label
// shows up as a failed comparison and not as a crash.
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
    // Changes one property of a label that the ancestor's description creates. Name and caption
    // come from there, so the ancestor has to be read first.
    RegisterFormDescription("TfrmRereadChild",
                            "inherited frmRereadChild: TfrmRereadChild\n  inherited lblA: TLabel\n"
                            "    Tag = 77\n  end\nend\n",
                            "TfrmRereadChild.dfm");
    // Twice, to show that making a form does not use up the registered description.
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

    // Replaces the text for the ancestor alone. The child's registration stays as it was, yet its
    // next form must show the new captions and the added label, still with the Tag of 77 from its
    // own lines.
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
    // Keeps nothing and returns an empty text; the class is there for the log entry its setter
    // makes.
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
        // Cleared every round, so that the single entry expected below belongs to this read.
        EventLog.clear();
        try {
            NewComponent<TfrmHalf>(Application);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find("TfrmHalf.dfm(6): Unterminated string"), AnsiString::npos)
                << e.Message();
            // The first message becomes the measure for the second round; in the first round the
            // comparison below is with itself.
            if (round == 0) first = e.Message();
            EXPECT_EQ(e.Message(), first);
        }
        EXPECT_EQ(Screen->FormCount(), 0);
        EXPECT_EQ(EventLog, std::vector<AnsiString>{"mark before"})
            << "what comes before the failure is read";
    }
}

// ---- Registered descriptions, read into form after form ----

class TKeptRoot : public TGadgetRoot {
    KR_CLASS(TKeptRoot, TGadgetRoot)
public:
    using TGadgetRoot::TGadgetRoot;
    int Level() const { return FLevel; }
    // Logs its class along with the value, which lets a test see whether the root's setter or the
    // child's was called.
    void SetLevel(int v) {
        FLevel = v;
        EventLog.push_back("root level " + IntToStr(v));
    }
    void KeptPing(TObject*) { EventLog.push_back("root ping"); }

private:
    int FLevel = 0;
};
// Publishes Level and KeptPing again: the lines that name them reach its own members.
class TKeptChild : public TKeptRoot {
    KR_CLASS(TKeptChild, TKeptRoot)
public:
    using TKeptRoot::TKeptRoot;
    int Level() const { return TKeptRoot::Level(); }
    // Hides the inherited setter without overriding it, as neither is virtual. It logs and does
    // not store, so Level stays 0 for a child.
    void SetLevel(int v) { EventLog.push_back("child level " + IntToStr(v)); }
    void KeptPing(TObject*) { EventLog.push_back("child ping"); }
    // Has no counterpart in TKeptRoot, so a line naming it can be resolved only when the root is a
    // TKeptChild.
    void ChildOnly(TObject*) { EventLog.push_back("child only"); }
};
KR_PUBLISH(TKeptRoot, KR_PROP(TKeptRoot, Level), KR_METHOD(TKeptRoot, KeptPing));
// Publishing the names again is what makes a lookup on the child end at its own members. A lookup
// that still held the result for TKeptRoot would give itself away by the word root in the log.
KR_PUBLISH(TKeptChild, KR_PROP(TKeptChild, Level), KR_METHOD(TKeptChild, KeptPing),
           KR_METHOD(TKeptChild, ChildOnly));

class TPartA : public TPersistent {
    KR_CLASS(TPartA, TPersistent)
public:
    // The getter has nothing to report. The class and TPartB both publish a Size but are related
    // only through TPersistent, so a setter found for one must not be applied to the other.
    int Size() const { return 0; }
    void SetSize(int v) { EventLog.push_back("A size " + IntToStr(v)); }
};
class TPartB : public TPersistent {
    KR_CLASS(TPartB, TPersistent)
public:
    int Size() const { return 0; }
    void SetSize(int v) { EventLog.push_back("B size " + IntToStr(v)); }
};
KR_PUBLISH(TPartA, KR_PROP(TPartA, Size));
KR_PUBLISH(TPartB, KR_PROP(TPartB, Size));

// Its Part is an object of the class the test chooses, or none.
class TPartHolder : public TComponent {
    KR_CLASS(TPartHolder, TComponent)
public:
    using TComponent::TComponent;
    enum TWhich { wA, wB, wNone };
    // Shared by all holders and kept between tests, so a test that changes it decides what the
    // next reader of a holder meets.
    static inline TWhich Which = wA;
    // Returns a plain pointer to a part that the holder goes on owning, or null for wNone. The
    // casts bring the branches to one type for the conditional.
    TPersistent* Part() const {
        return Which == wA   ? static_cast<TPersistent*>(FA.get())
               : Which == wB ? static_cast<TPersistent*>(FB.get())
                             : nullptr;
    }

private:
    // Both parts exist from the start, so a change of Which takes effect at the next call of Part.
    std::unique_ptr<TPartA> FA = std::make_unique<TPartA>();
    std::unique_ptr<TPartB> FB = std::make_unique<TPartB>();
};
// Published for reading alone: a description cannot assign Part, but it can go through it, as
// Part.Size does.
KR_PUBLISH(TPartHolder, KR_PROP_RO(TPartHolder, Part));

const char* const KeptText = "object Root: TKeptRoot\n"
                             "  Level = 4\n"
                             "  object holder: TPartHolder\n"
                             "    Part.Size = 9\n"
                             "  end\n"
                             "  object g: TGadget\n"
                             "    Mode = gmFast\n"
                             "    Styles = [fsBold, fsItalic]\n"
                             "    Shade = clBtnShadow\n"
                             "    Title = 'kept'\n"
                             "    Font.Height = 12\n"
                             "    Lines.Strings = (\n"
                             "      'a'\n"
                             "      'b')\n"
                             "    Items = <\n"
                             "      item\n"
                             "        Caption = 'first'\n"
                             "      end>\n"
                             "    OnPing = KeptPing\n"
                             "    Buddy = holder\n"
                             "  end\n"
                             "end\n";

// The same lines read again and again, into roots of two classes and onto parts of two classes, give
// what reading each for the first time gives.
TEST_F(FormReader, ARegisteredDescriptionReadsTheSameIntoEveryForm) {
    RegisterFormDescription("TKeptRoot", KeptText, "kept.dfm");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Odd rounds use the child class, and the part changes every two rounds. Rounds 0 to 3 go
        // through all four pairs of root and part, and rounds 4 and 5 return to the first two
        // after the others have been read.
        const bool child = round % 2 == 1;
        TPartHolder::Which = round / 2 % 2 == 0 ? TPartHolder::wA : TPartHolder::wB;
        EventLog.clear();
        // Held through a pointer to the base, as the code below is the same for both; the reader
        // has to go by the object's actual class.
        std::unique_ptr<TKeptRoot> root(child ? new TKeptChild(nullptr) : new TKeptRoot(nullptr));
        ReadFormDescriptions(root.get());
        auto* g = static_cast<TGadget*>(root->FindComponent("g"));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Mode(), gmFast);
        EXPECT_EQ(g->Styles(), (TFontStyles{fsBold, fsItalic}));
        EXPECT_EQ(g->Shade(), clBtnShadow);
        EXPECT_EQ(g->Title(), "kept");
        EXPECT_EQ(g->Font()->Height(), 12);
        EXPECT_EQ(g->Lines()->Text(), "a\r\nb\r\n");
        ASSERT_EQ(g->Items()->Count(), 1);
        EXPECT_EQ(static_cast<TGadgetItem*>(g->Items()->Items(0))->Caption(), "first");
        EXPECT_EQ(g->Buddy(), root->FindComponent("holder"));
        // Fires the event by hand so that the log shows whose KeptPing the line was bound to.
        g->OnPing()(g);
        const AnsiString part = TPartHolder::Which == TPartHolder::wA ? "A" : "B";
        // The first two entries follow the order of the lines in the text, and the ping comes last
        // because the test fires it after the read.
        EXPECT_EQ(EventLog, (std::vector<AnsiString>{child ? "child level 4" : "root level 4",
                                                     part + " size 9", child ? "child ping" : "root ping"}));
    }
}

// A path that met an object before and meets none now fails as it would the first time.
TEST_F(FormReader, AnEmptyObjectOnAKnownPathIsReported) {
    RegisterFormDescription("TKeptRoot", KeptText, "kept.dfm");
    // The empty part comes once after each of the two classes, so a path remembered from either
    // one has to notice that there is no object now.
    for (TPartHolder::TWhich which :
         {TPartHolder::wA, TPartHolder::wNone, TPartHolder::wB, TPartHolder::wNone}) {
        TPartHolder::Which = which;
        TKeptRoot root(nullptr);
        if (which != TPartHolder::wNone) {
            ReadFormDescriptions(&root);
            continue;
        }
        try {
            ReadFormDescriptions(&root);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            // The whole message is compared, so both the line and the wording are fixed.
            EXPECT_EQ(e.Message(), "kept.dfm(4): Property Part is empty");
        }
    }
    // Put back because Which is static and would otherwise still be wNone for whatever reads a
    // holder next.
    TPartHolder::Which = TPartHolder::wA;
}

// Every failure of a registered description comes again, at the same line, each time it is read.
TEST_F(FormReader, ARegisteredDescriptionFailsTheSameEveryTime) {
    for (const TBrokenCase& c : BrokenCases()) {
        SCOPED_TRACE(c.What);
        // Takes the place of the text registered before it, so each case is read alone even though
        // all share one class name.
        RegisterFormDescription("TKeptRoot", c.Text, "broken.dfm");
        AnsiString first;
        // A fresh root each time, with the registered text as the only thing in common. The second
        // and third reads must not succeed or blame another line because of what the first one
        // left behind.
        for (int round = 0; round < 3; ++round) {
            TKeptRoot root(nullptr);
            try {
                ReadFormDescriptions(&root);
                ADD_FAILURE() << "no error";
            } catch (const EReadError& e) {
                EXPECT_NE(e.Message().find("broken.dfm(" + std::to_string(c.Line) + ")"), AnsiString::npos)
                    << e.Message();
                EXPECT_NE(e.Message().find(c.Mentions), AnsiString::npos) << e.Message();
                if (round == 0) first = e.Message();
                EXPECT_EQ(e.Message(), first);
            }
        }
    }
}

// A method line found in one root's class and not in another's: each read gets its own answer.
TEST_F(FormReader, AMethodLineResolvesPerRootClass) {
    RegisterFormDescription(
        "TKeptRoot", "object Root: TKeptRoot\n  object g: TGadget\n    OnPing = ChildOnly\n  end\nend\n",
        "fits.dfm");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Even rounds use the child, where the method exists, and odd ones the base root, where it
        // does not. Each outcome thus follows the other at least once, and neither success nor
        // failure may be carried over.
        if (round % 2 == 0) {
            EventLog.clear();
            TKeptChild root(nullptr);
            ReadFormDescriptions(&root);
            auto* g = static_cast<TGadget*>(root.FindComponent("g"));
            g->OnPing()(g);
            EXPECT_EQ(EventLog, std::vector<AnsiString>{"child only"});
            continue;
        }
        TKeptRoot root(nullptr);
        try {
            ReadFormDescriptions(&root);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            // The message names the class that was searched, which is the root's and not that of
            // the gadget holding the line.
            EXPECT_EQ(e.Message(), "fits.dfm(3): Method ChildOnly not found in TKeptRoot");
        }
    }
}

class TLatePart : public TComponent {
    KR_CLASS(TLatePart, TComponent)
public:
    using TComponent::TComponent;
    int Early() const { return 0; }
    void SetEarly(int v) { EventLog.push_back("early " + IntToStr(v)); }
    // Exists in the class but is left out when the class is published, so at first a description
    // cannot reach it.
    int Late() const { return 0; }
    void SetLate(int v) { EventLog.push_back("late " + IntToStr(v)); }
};
class TLatePartChild : public TLatePart {
    KR_CLASS(TLatePartChild, TLatePart)
public:
    using TLatePart::TLatePart;
    int Early() const { return 0; }
    // Also not published at first. Until it is, Early in a description leads to the ancestor's
    // setter and logs without the word child.
    void SetEarly(int v) { EventLog.push_back("child early " + IntToStr(v)); }
};
KR_PUBLISH(TLatePart, KR_PROP(TLatePart, Early));
KR_PUBLISH(TLatePartChild);

// Members published after a description was read are found by the next form that reads it.
TEST_F(FormReader, MembersPublishedLaterAreFoundByTheNextForm) {
    RegisterFormDescription(
        "TKeptRoot",
        "object Root: TKeptRoot\n  object g: TLatePartChild\n    Early = 1\n    Late = 2\n"
        "  end\nend\n",
        "late.dfm");
    // Read twice, so the failure on Late has been met repeatedly before the member appears. Early,
    // one line above, is carried out each time.
    for (int round = 0; round < 2; ++round) {
        EventLog.clear();
        TKeptRoot root(nullptr);
        try {
            ReadFormDescriptions(&root);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), "late.dfm(4): Property Late does not exist");
        }
        EXPECT_EQ(EventLog, std::vector<AnsiString>{"early 1"});
    }
    // Publishes both names for the child class while the program runs. Late was missing until now,
    // and Early was found in the ancestor, so the next read must both find the new one and change
    // its mind about the old one.
    const TClassRegistrar late(TLatePartChild::StaticClass(), nullptr,
                               {KR_PROP(TLatePartChild, Early), KR_PROP(TLatePartChild, Late)});
    EventLog.clear();
    TKeptRoot root(nullptr);
    ReadFormDescriptions(&root);
    // Early now goes to the child's own setter; Late is published for the child but is still the
    // setter it inherits.
    EXPECT_EQ(EventLog, (std::vector<AnsiString>{"child early 1", "late 2"}));
}

class TThreadPart : public TComponent {
    KR_CLASS(TThreadPart, TComponent)
public:
    using TComponent::TComponent;
    int Size() const { return FSize; }
    // The setters here store values in their own object and write nothing to EventLog, which would
    // be a shared list for all the threads.
    void SetSize(int v) { FSize = v; }
    TGadgetMode Mode() const { return FMode; }
    void SetMode(TGadgetMode v) { FMode = v; }
    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& v) { FCaption = v; }

private:
    int FSize = 0;
    // Starts with a value other than the gmSlow in the description, so a line that was not carried
    // out shows.
    TGadgetMode FMode = gmOff;
    AnsiString FCaption;
};
class TThreadRoot : public TComponent {
    KR_CLASS(TThreadRoot, TComponent)
public:
    using TComponent::TComponent;
};
KR_PUBLISH(TThreadPart, KR_PROP(TThreadPart, Size), KR_PROP(TThreadPart, Mode),
           KR_PROP(TThreadPart, Caption));
KR_PUBLISH(TThreadRoot);

// Threads reading one registered description at the same time each get every value.
TEST_F(FormReader, ThreadsReadOneDescriptionTogether) {
    const int parts = 40;
    AnsiString text = "object Root: TThreadRoot\n";
    // Every part gets a number and a caption made from its index, so a value that landed in the
    // wrong component is noticed and not just a missing one.
    for (int i = 0; i < parts; ++i)
        text += "  object p" + IntToStr(i) + ": TThreadPart\n    Size = " + IntToStr(i) +
                "\n    Mode = gmSlow\n    Caption = 'part" + IntToStr(i) + "'\n  end\n";
    RegisterFormDescription("TThreadRoot", (text + "end\n").c_str(), "threads.dfm");
    // Atomic because all four threads count into them. The checks themselves wait until the
    // threads have ended.
    std::atomic<int> wrong{0}, failed{0};
    auto readMany = [&]() {
        for (int round = 0; round < 50; ++round) {
            try {
                // Each round has its own root, so what the threads share is the registered
                // description and not the components made from it.
                TThreadRoot root(nullptr);
                ReadFormDescriptions(&root);
                for (int i = 0; i < parts; ++i) {
                    auto* p = static_cast<TThreadPart*>(root.FindComponent("p" + IntToStr(i)));
                    // The null check comes first, so a part that is missing counts as wrong
                    // without being dereferenced.
                    if (!p || p->Size() != i || p->Mode() != gmSlow || p->Caption() != "part" + IntToStr(i))
                        ++wrong;
                }
            } catch (const Exception&) {
                // An exception that left the thread's function would end the whole program, so it
                // is counted here and reported by the test.
                ++failed;
            }
        }
    };
    std::vector<std::thread> threads;
    // Four threads with 50 rounds of 40 parts check 8000 parts in all. They start one after
    // another without waiting, so that their reads can overlap.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(readMany);
    // Joining has to come before the counters are read and before the locals that the lambda
    // refers to go out of scope; destroying a thread that was not joined would end the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(failed, 0);
}

} // namespace
