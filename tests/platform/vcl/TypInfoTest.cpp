/*
 * Tests the run-time type information through which properties, events, methods and classes are
 * reached by name. Most tests set or read a TGadget by property name and compare the result with
 * its ordinary getters or with the declared type. Others look entries up by class alone, or
 * publish new entries while the test runs, to show that earlier lookups do not hide them. Lookups
 * ignore letter case throughout, and the later tests press on what makes an index go wrong: late
 * additions, a thread that is ending, and names that differ in a single character.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/vcl/AlignGrid.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/TreeView.h"
#include "tests/platform/vcl/VclTest.h"

namespace {

// One property with the kind and the declared type name its entry must report.
struct TKindCase {
    const char* Prop;
    TTypeKind Kind;
    const char* TypeName;
};

// Kind and name are separate facts: Active is an enumeration named Boolean, and Shade is an
// integer that still keeps the name TColor.
TEST(TypInfo, EachPropertyKnowsItsKindAndDeclaredType) {
    const TKindCase cases[] = {
        {"Count", tkInteger, "Integer"},
        {"Letter", tkChar, "Char"},
        {"Mode", tkEnumeration, "TGadgetMode"},
        {"Active", tkEnumeration, "Boolean"},
        {"Styles", tkSet, "TFontStyles"},
        {"Ratio", tkFloat, "Double"},
        {"Title", tkString, "String"},
        {"Shade", tkInteger, "TColor"},
        {"Font", tkClass, "TFont"},
        {"Lines", tkClass, "TStrings"},
        {"Items", tkClass, "TCollection"},
        {"OnPing", tkMethod, "TNotifyEvent"},
        {"name", tkString, "String"}, // inherited from TComponent, found without regard to case
    };
    TGadget gadget(nullptr);
    for (const TKindCase& c : cases) {
        // Adds the property name to a failure message, since the checks inside the loop look the
        // same for every row.
        SCOPED_TRACE(c.Prop);
        const TPropInfo* p = GetPropInfo(&gadget, c.Prop);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->PropType->Kind, c.Kind);
        EXPECT_EQ(p->PropType->Name, c.TypeName);
    }
    EXPECT_FALSE(IsPublishedProp(&gadget, "Missing"));
}

// Events with the same parameter list still report the type name they were declared with, while
// sharing one signature for compatibility checks.
TEST(TypInfo, EventTypesOfOneSignatureKeepTheirOwnNames) {
    const struct {
        TClass Class;
        const char* Prop;
        const char* TypeName;
    } cases[] = {
        {TPageControl::StaticClass(), "OnChanging", "TTabChangingEvent"},
        {TForm::StaticClass(), "OnCloseQuery", "TCloseQueryEvent"},
        {TForm::StaticClass(), "OnClose", "TCloseEvent"},
        {TStringGrid::StaticClass(), "OnGetEditText", "TGetEditEvent"},
        {TStringAlignGrid::StaticClass(), "OnShowHintCell", "TShowHintCellEvent"},
        {TTreeView::StaticClass(), "OnChanging", "TTVChangingEvent"},
        {TListView::StaticClass(), "OnEditing", "TLVEditingEvent"},
        {TEdit::StaticClass(), "OnKeyPress", "TKeyPressEvent"},
        {TForm::StaticClass(), "OnShow", "TNotifyEvent"},
    };
    for (const auto& c : cases) {
        const TPropInfo* p = GetPropInfo(c.Class, c.Prop);
        ASSERT_NE(p, nullptr) << c.Prop;
        EXPECT_EQ(p->PropType->Kind, tkMethod);
        EXPECT_EQ(p->PropType->Name, c.TypeName) << c.Class->Name << "." << c.Prop;
    }

    // One handler fits every event type of its parameter list, and only those.
    const TTypeInfo* changing = GetPropInfo(TPageControl::StaticClass(), "OnChanging")->PropType;
    const TTypeInfo* closeQuery = GetPropInfo(TForm::StaticClass(), "OnCloseQuery")->PropType;
    const TMethodEntry* handler = FindMethodEntry(TfrmTestBase::StaticClass(), "pgMainChanging");
    ASSERT_NE(handler, nullptr);
    // The handler's entry holds the signature's type info, so whether a method fits an event comes
    // down to comparing two pointers. OnChanging and OnCloseQuery share a signature, and OnClose
    // has another.
    EXPECT_EQ(handler->EventType, EventSignature(changing));
    EXPECT_EQ(handler->EventType, EventSignature(closeQuery));
    EXPECT_NE(handler->EventType, EventSignature(GetPropInfo(TForm::StaticClass(), "OnClose")->PropType));
    // TNotifyEvent is its own signature type.
    EXPECT_EQ(EventSignature(TypeInfo<TNotifyEvent>()), TypeInfo<TNotifyEvent>());

    // The closures are the same two pointers and interchangeable.
    static_assert(sizeof(TTabChangingEvent) == 2 * sizeof(void*));
    // Binding to null is enough here because the closure is only converted and compared, and is
    // never called.
    TCloseQueryEvent query = TTabChangingEvent::Bind<&TfrmTestBase::pgMainChanging>(nullptr);
    TTabChangingEvent tabs = query;
    EXPECT_EQ(tabs.Method(), query.Method());
}

// The value written, and what must be read back, which often differs in form.
struct TVariantCase {
    const char* Prop;
    Variant Set;
    Variant Expected;
};

// Writing accepts more forms than reading returns. An enumeration may be given as a name in any
// case or as a number, yet comes back as the declared name. Likewise "[fsBold,fsItalic]" comes
// back without brackets, and "clBtnFace" as a number.
TEST(TypInfo, PropertiesOfEveryKindRoundTripThroughVariants) {
    const TVariantCase cases[] = {
        {"Count", 42, 42},
        {"Count", "17", 17},
        {"Letter", "z", int('z')},
        {"Letter", 65, int('A')},
        {"Mode", "gmFast", "gmFast"},
        {"Mode", "GMSLOW", "gmSlow"},
        {"Mode", 0, "gmOff"},
        {"Active", true, true},
        {"Active", "True", true},
        {"Active", "false", false},
        {"Styles", "[fsBold,fsItalic]", "fsBold,fsItalic"},
        {"Styles", "[]", ""},
        {"Ratio", 2.5, 2.5},
        {"Title", "标题", "标题"},
        {"Shade", "clBtnFace", int(clBtnFace)},
        {"Shade", 255, 255},
    };
    // One gadget serves every row, so a property keeps the value of an earlier row until it is
    // written again.
    TGadget gadget(nullptr);
    for (const TVariantCase& c : cases) {
        SCOPED_TRACE(std::string(c.Prop) + " = " + VarToStr(c.Set));
        SetPropValue(&gadget, c.Prop, c.Set);
        EXPECT_TRUE(GetPropValue(&gadget, c.Prop) == c.Expected) << VarToStr(GetPropValue(&gadget, c.Prop));
    }
}

// Each typed accessor must agree with the gadget's own getter, whichever side did the writing.
TEST(TypInfo, TypedAccessorsReachTheGettersAndSetters) {
    TGadget gadget(nullptr);
    SetOrdProp(&gadget, "Count", 5);
    EXPECT_EQ(gadget.Count(), 5);
    // A set travels as a bit mask, with element n as bit n.
    SetOrdProp(&gadget, "Styles", (1 << fsBold) | (1 << fsUnderline));
    EXPECT_EQ(gadget.Styles(), (TFontStyles{fsBold, fsUnderline}));
    // The last argument asks for the brackets that a variant read leaves out.
    EXPECT_EQ(GetSetProp(&gadget, "Styles", true), "[fsBold,fsUnderline]");
    SetEnumProp(&gadget, "Mode", "gmSlow");
    EXPECT_EQ(gadget.Mode(), gmSlow);
    EXPECT_EQ(GetEnumProp(&gadget, "Mode"), "gmSlow");
    SetStrProp(&gadget, "Title", "x");
    EXPECT_EQ(GetStrProp(&gadget, "Title"), "x");
    SetFloatProp(&gadget, "Ratio", 0.25);
    EXPECT_DOUBLE_EQ(GetFloatProp(&gadget, "Ratio"), 0.25);
    EXPECT_EQ(GetObjectProp(&gadget, "Font"), gadget.Font());
    // The optional class acts as a filter: a TFont is not a TStrings, so the result is null
    // instead of an error.
    EXPECT_EQ(GetObjectProp(&gadget, "Font", TStrings::StaticClass()), nullptr);

    TFont font;
    font.SetName("Tahoma");
    SetObjectProp(&gadget, "Font", &font); // assigns, the gadget keeps its own font
    EXPECT_EQ(gadget.Font()->Name(), "Tahoma");
    EXPECT_NE(gadget.Font(), &font);
    // Reading a property that has no setter is allowed; writing it raises an error, as the misuse
    // test shows.
    EXPECT_EQ(GetOrdProp(&gadget, "ReadOnlyValue"), 7);
}

TEST(TypInfo, EnumerationNamesBothWays) {
    const TTypeInfo* mode = TypeInfo<TGadgetMode>();
    EXPECT_EQ(GetEnumName(mode, 2), "gmFast");
    // A number without a name gives an empty string, and a name without a number gives -1. Neither
    // raises an error.
    EXPECT_EQ(GetEnumName(mode, 3), "");
    EXPECT_EQ(GetEnumValue(mode, "gmfast"), 2);
    EXPECT_EQ(GetEnumValue(mode, "gmNone"), -1);
    EXPECT_EQ(GetEnumName(TypeInfo<bool>(), 1), "True");
    EXPECT_EQ(GetEnumValue(TypeInfo<bool>(), "False"), 0);
    EXPECT_EQ(GetEnumName(TypeInfo<TAlign>(), alClient), "alClient");
}

// Colour names convert both ways, and a colour without a name is written as a dollar sign and
// eight hex digits.
TEST(TypInfo, IntegerIdentifiersMapColourNames) {
    int value = 0;
    EXPECT_TRUE(IdentToInt(TypeInfo<TColor>(), "clbtnface", value));
    // The cast brings the constant into the signed range of value, where it is negative.
    EXPECT_EQ(value, int(0x8000000F));
    AnsiString ident;
    EXPECT_TRUE(IntToIdent(TypeInfo<TColor>(), clHighlight, ident));
    EXPECT_EQ(ident, "clHighlight");
    EXPECT_FALSE(IdentToInt(TypeInfo<TColor>(), "clNoSuch", value));
    EXPECT_EQ(ColorToString(TColor(0x123456)), "$00123456");
    EXPECT_EQ(StringToColor("$00123456"), TColor(0x123456));
    EXPECT_EQ(StringToColor("clRed"), clRed);
    // Text that is neither a known name nor a number raises an error, whereas IdentToInt above
    // just returns false.
    EXPECT_THROW(StringToColor("reddish"), EConvertError);
}

// A missing property, a missing object or a write to a read-only property raises EPropertyError. A
// value or accessor that does not suit the property's type raises EPropertyConvertError.
TEST(TypInfo, MisuseRaisesPropertyErrors) {
    TGadget gadget(nullptr);
    EXPECT_THROW(GetOrdProp(&gadget, "NoSuch"), EPropertyError);
    EXPECT_THROW(GetStrProp(&gadget, "Count"), EPropertyConvertError);
    EXPECT_THROW(SetOrdProp(&gadget, "Title", 1), EPropertyConvertError);
    EXPECT_THROW(SetOrdProp(&gadget, "ReadOnlyValue", 1), EPropertyError);
    EXPECT_THROW(SetEnumProp(&gadget, "Mode", "gmWarp"), EPropertyConvertError);
    // One unknown element is enough to reject the whole set.
    EXPECT_THROW(SetPropValue(&gadget, "Styles", "[fsBold,fsWide]"), EPropertyConvertError);
    // An object property has no variant form, so this fails although Font itself can be read with
    // GetObjectProp.
    EXPECT_THROW(GetPropValue(&gadget, "Font"), EPropertyConvertError);
    TStringList notAFont;
    EXPECT_THROW(SetObjectProp(&gadget, "Font", &notAFont), EPropertyConvertError);
    EXPECT_THROW(GetOrdProp(nullptr, "Count"), EPropertyError);
}

// A method found by name can be joined to an object and then called through an event property.
TEST(TypInfo, PublishedMethodsAreFoundByNameAndBound) {
    TGadgetRoot root(nullptr);
    TGadget gadget(nullptr);
    // The log is shared between tests, so entries left by another one have to go first.
    EventLog.clear();
    void* code = MethodAddress(TGadgetRoot::StaticClass(), "gadgetping");
    ASSERT_NE(code, nullptr);
    // The lookup used lower case, but the name comes back as it was declared.
    EXPECT_EQ(MethodName(TGadgetRoot::StaticClass(), code), "GadgetPing");
    EXPECT_EQ(MethodAddress(TGadgetRoot::StaticClass(), "NoSuchMethod"), nullptr);

    // The code pointer came from TGadgetRoot's methods, so the object paired with it has to be a
    // TGadgetRoot.
    SetMethodProp(&gadget, "OnPing", TMethod{code, &root});
    SetMethodProp(&gadget, "OnCount",
                  TMethod{MethodAddress(TGadgetRoot::StaticClass(), "GadgetCount"), &root});
    gadget.OnPing()(&gadget);
    gadget.OnCount()(&gadget, 3);
    EXPECT_EQ(EventLog, (std::vector<AnsiString>{"ping", "count 3"}));
    EXPECT_EQ(GetMethodProp(&gadget, "OnPing").Data, &root);

    // A descendant finds its ancestors' methods.
    EXPECT_NE(MethodAddress(TfrmTestChild::StaticClass(), "btnOkClick"), nullptr);
}

// The list runs from the oldest ancestor's properties down to those of the class itself.
TEST(TypInfo, PropertyListsStartWithTheAncestors) {
    std::vector<const TPropInfo*> list = GetPropList(TEdit::StaticClass());
    std::vector<AnsiString> names;
    for (const TPropInfo* p : list)
        names.push_back(p->Name);
    // Gives the position of a name, or the size of the list when it is absent.
    auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    // Needed first: with Text known to be present, the ordered comparisons below also prove that
    // Name, Left and TabOrder are.
    ASSERT_LT(at("Text"), static_cast<long>(names.size()));
    EXPECT_LT(at("Name"), at("Left"));
    EXPECT_LT(at("Left"), at("TabOrder"));
    EXPECT_LT(at("TabOrder"), at("Text"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Font"), 1);
}

// GetClass answers null for an unknown name where FindClass raises an error.
TEST(TypInfo, ClassesAreRegisteredAndCreatedByName) {
    EXPECT_EQ(FindClass("tedit"), TEdit::StaticClass());
    EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
    EXPECT_THROW(FindClass("TNoSuchClass"), EClassNotFound);
    TComponent owner(nullptr);
    // The new component belongs to owner, which frees it, so the test does not delete it.
    TComponent* made = CreateComponent(FindClass("TGadget"), &owner);
    EXPECT_TRUE(made->Is<TGadget>());
    EXPECT_EQ(owner.ComponentCount(), 1);
    // Registering the same class again does no harm. A different class info under a name already
    // taken is refused.
    EXPECT_NO_THROW(RegisterClass(TEdit::StaticClass()));
    // Static, so that its address stays valid after the test ends.
    static const TClassInfo impostor{"TEdit", TObject::StaticClass()};
    EXPECT_THROW(RegisterClass(&impostor), EFilerError);
}

// Published entries looked up once keep being found as classes publish more: an ancestor's
// entry until the class publishes its own of that name, in any letter case.
class TLateGadget : public TGadget {
    KR_CLASS(TLateGadget, TGadget)
public:
    using TGadget::TGadget;
    // Returns this class's own field, so a value set through the late entry can be told from the
    // one TGadget holds.
    int Count() const { return FLateCount; }
    void SetCount(int value) { FLateCount = value; }
    int Extra() const { return FExtra; }
    void SetExtra(int value) { FExtra = value; }

private:
    int FLateCount = 0, FExtra = 0;
};

// Looks names up before and after the class publishes them, so that an earlier result, found or
// not found, cannot linger.
TEST(TypInfo, EntriesPublishedLaterAreFound) {
    TLateGadget gadget(nullptr);
    // Count is not yet published by the descendant, so this is the very entry that TGadget
    // published.
    const TPropInfo* inherited = GetPropInfo(&gadget, "count");
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(inherited, GetPropInfo(TGadget::StaticClass(), "Count"));
    EXPECT_EQ(GetPropInfo(&gadget, "Extra"), nullptr);
    EXPECT_EQ(FindMethodEntry(TLateGadget::StaticClass(), "LatePing"), nullptr);

    // Constructing the registrar publishes the two properties, so the lookups above must come
    // before it and those below after it.
    const TClassRegistrar late(TLateGadget::StaticClass(), nullptr,
                               {KR_PROP(TLateGadget, Count), KR_PROP(TLateGadget, Extra)});
    ASSERT_NE(GetPropInfo(&gadget, "EXTRA"), nullptr);
    SetOrdProp(&gadget, "extra", 7);
    EXPECT_EQ(gadget.Extra(), 7);
    EXPECT_NE(GetPropInfo(&gadget, "Count"), inherited) << "the class's own entry shadows its ancestor's";
    SetOrdProp(&gadget, "Count", 5);
    EXPECT_EQ(gadget.Count(), 5);
    // The write went to the descendant's field, and the ancestor's value is still 0.
    EXPECT_EQ(gadget.TGadget::Count(), 0);
    EXPECT_EQ(GetPropInfo(TGadget::StaticClass(), "Count"), inherited);
    // The start of a name is not a match for it.
    EXPECT_EQ(GetPropInfo(&gadget, "Cou"), nullptr);
}

// A thread's last destructors still find entries after its own indexes are gone.
TEST(TypInfo, EntriesAreFoundWhileAThreadEnds) {
    // Static, so the lambda and the destructor inside it can reach the variable without a capture.
    static const TPropInfo* foundAtEnd = nullptr;
    // Cleared at each run, so that a result from an earlier repetition cannot satisfy the check.
    foundAtEnd = nullptr;
    const TPropInfo* expected = GetPropInfo(TGadget::StaticClass(), "count");
    std::thread([] {
        struct TAtEnd {
            ~TAtEnd() { foundAtEnd = GetPropInfo(TGadget::StaticClass(), "COUNT"); }
        };
        // Thread-local objects are destroyed in the reverse order of their construction, and this
        // one is constructed when control reaches this line. The lookup further down must
        // therefore stay below it.
        thread_local TAtEnd atEnd; // made before the thread's indexes, so destroyed after them
        (void)&atEnd;
        EXPECT_NE(GetPropInfo(TGadget::StaticClass(), "Count"), nullptr);
    }).join();
    // Reading this is valid only after join, which waits for the thread's local destructors as
    // well.
    EXPECT_EQ(foundAtEnd, expected);
}

// Names alike at both ends, of every length around the eight bytes a name is indexed by.
class TLongNames : public TComponent {
    KR_CLASS(TLongNames, TComponent)
public:
    using TComponent::TComponent;
    // Every getter returns a different number, so a wrong match shows up as a wrong value and not
    // just as a name that was found.
    int AlignmentLeftEdgeWidth() const { return 1; }
    int AlignmentRightEdgeWidth() const { return 2; }
    int AlignmentXEdgeWidth() const { return 3; }
    int AlignmentYEdgeWidth() const { return 4; }
    // This name has six characters and the next two have seven and eight, up to the eight that the
    // index uses. L below is the shortest case.
    int Lines7() const { return 5; }
    int Lines_8() const { return 6; }
    int Lines__9() const { return 7; }
    int L() const { return 8; }
};
// Published without setters, since the getters return constants.
KR_PUBLISH(TLongNames, KR_PROP_RO(TLongNames, AlignmentLeftEdgeWidth),
           KR_PROP_RO(TLongNames, AlignmentRightEdgeWidth), KR_PROP_RO(TLongNames, AlignmentXEdgeWidth),
           KR_PROP_RO(TLongNames, AlignmentYEdgeWidth), KR_PROP_RO(TLongNames, Lines7),
           KR_PROP_RO(TLongNames, Lines_8), KR_PROP_RO(TLongNames, Lines__9), KR_PROP_RO(TLongNames, L));

// Each name must reach its own entry in any letter case, and near misses must find nothing.
TEST(TypInfo, NamesAlikeAtBothEndsAreTold) {
    const struct {
        const char* Name;
        int Value;
    } cases[] = {
        {"AlignmentLeftEdgeWidth", 1},
        {"ALIGNMENTRIGHTEDGEWIDTH", 2},
        {"alignmentxedgewidth", 3},
        {"AlignmentYEdgeWIDTH", 4},
        {"LINES7", 5},
        {"lines_8", 6},
        {"Lines__9", 7},
        {"l", 8},
    };
    TLongNames names(nullptr);
    for (const auto& c : cases)
        EXPECT_EQ(GetOrdProp(&names, c.Name), c.Value) << c.Name;
    // Each of these is close to a published name: another middle letter, an extra or changed last
    // character, a missing one. The empty name has to be refused as well.
    for (const char* missing :
         {"AlignmentZEdgeWidth", "AlignmentLeftEdgeWidtH_", "Lines8", "Lines_9", "Line", ""})
        EXPECT_FALSE(IsPublishedProp(&names, missing)) << missing;
}

} // namespace
