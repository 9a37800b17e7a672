/*
 * Exercises late-bound calls, reads and writes on automation objects, from argument passing and
 * name lookup to error translation and reference counts. The fixture holds a sample server in a
 * Variant, and its tests reach the server's registered lambdas by name through OleCall, OleGet and
 * OleSet. A hand-written IDispatch at the end shows which errors are converted without help from
 * TAutoObject. The counters and Holder are shared at namespace scope: the fixture resets the
 * counters before each test, while Holder is emptied by the one test that fills it.
 */
#include "platform/com/AutoObject.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The counters live outside the object so that its destruction can still be checked once the
// pointer is dead.
int Constructed = 0;
int Destroyed = 0;
Variant Holder; // a reference the object can drop while one of its members runs

class TSampleServer : public TAutoObject {
    KR_CLASS(TSampleServer, TAutoObject)
public:
    TSampleServer() {
        ++Constructed;
        // Reading an index the caller did not pass raises an error, which WrongArgumentCounts
        // relies on.
        RegisterMethod("GetMessage", [](TArgs& a) { return a[0].AsString() + ";" + a[1].AsString(); });
        RegisterMethod("GetSysInfo", [](TArgs& a) {
            // SetOut reaches the caller's variable only if the argument came by reference. For a
            // by-value argument it raises nothing and the caller's value stays.
            a.SetOut(0, "C01");
            return 42;
        });
        RegisterMethod("CheckValue", [](TArgs& a) {
            // Takes the second element of the array in the first argument and returns it through
            // the second: {"ADMMB", "01"} yields {"01", "found"}.
            a.SetOut(1, VarArrayOf({a[0][1], "found"}));
            return true;
        });
        RegisterMethod("CountArgs", [](TArgs& a) { return a.Count(); });
        // The cast selects the interface pointer as the Variant's content, and the returned
        // Variant holds a reference of its own.
        RegisterMethod("Self", [this](TArgs&) { return Variant(static_cast<IDispatch*>(this)); });
        RegisterMethod("Clear", [this](TArgs&) { FProductID = 0; }); // a method with no result
        RegisterMethod("Fail", [](TArgs&) -> Variant { throw Exception("服务器错误"); });
        RegisterMethod("FailSys", [](TArgs&) -> Variant {
            throw EOleSysError("Access denied", static_cast<HRESULT>(0x80070005u));
        });
        RegisterMethod("FailOle", [](TArgs&) -> Variant { throw EOleException("Deep", 7, "Other.Server"); });
        RegisterMethod("FailStd", [](TArgs&) -> Variant { throw std::runtime_error("out of range"); });
        RegisterMethod("DropHolder", [](TArgs&) {
            Holder = Variant();
            return Destroyed; // still alive here: the call holds a reference
        });
        RegisterProperty(
            "ProductID", [this] { return FProductID; },
            [this](const Variant& v) { FProductID = v.AsInteger(); });
        RegisterProperty("VersionType", [] { return "9.0"; });
        // The null getter makes the property write-only, so BaseLimitedText is the way to see what
        // was stored.
        RegisterProperty("BaseLimited", nullptr, [this](const Variant& v) { FBaseLimited = v.AsString(); });
        RegisterMethod("BaseLimitedText", [this](TArgs&) { return FBaseLimited; });
    }
    ~TSampleServer() override { ++Destroyed; }

private:
    int FProductID = 3;
    AnsiString FBaseLimited;
};

class AutoObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous test's server goes with its fixture before this reset, so its destruction
        // is not counted in the next test.
        Constructed = Destroyed = 0;
        // The Variant holds the only reference, and emptying it destroys the object.
        Server = Variant(static_cast<IDispatch*>(new TSampleServer));
    }
    Variant Server;
};

TEST_F(AutoObjectTest, MethodGetsArgumentsInCallOrder) {
    EXPECT_EQ(OleCall(Server, "GetMessage", {"E", "000038"}).AsString(), "E;000038");
    EXPECT_EQ(OleCall(Server, "CountArgs", {1, 2, 3}).AsInteger(), 3);
    EXPECT_EQ(OleCall(Server, "CountArgs").AsInteger(), 0);
    // A lambda without a result gives the caller an empty Variant. The read that follows proves it
    // ran, since ProductID starts at 3.
    EXPECT_TRUE(OleCall(Server, "Clear").IsEmpty());
    EXPECT_EQ(OleGet(Server, "ProductID").AsInteger(), 0);
}

TEST_F(AutoObjectTest, NamesIgnoreCase) {
    for (const char* name : {"GetMessage", "getmessage", "GETMESSAGE", "gEtMeSsAgE"})
        EXPECT_EQ(OleCall(Server, name, {"I", "1"}).AsString(), "I;1") << name;
    OleSet(Server, "PRODUCTID", 9);
    EXPECT_EQ(OleGet(Server, "productid").AsInteger(), 9);
}

TEST_F(AutoObjectTest, PropertiesReadAndWrite) {
    EXPECT_EQ(OleGet(Server, "ProductID").AsInteger(), 3);
    OleSet(Server, "ProductID", 5);
    EXPECT_EQ(OleGet(Server, "ProductID").AsInteger(), 5);
    // Late binding asks for "method or property": a call reaches a getter and a read a method.
    EXPECT_EQ(OleCall(Server, "ProductID").AsInteger(), 5);
    EXPECT_EQ(OleCall(Server, "VersionType").AsString(), "9.0");
    EXPECT_EQ(OleGet(Server, "CountArgs").AsInteger(), 0);
}

TEST_F(AutoObjectTest, ServerWritesThroughByReferenceArguments) {
    Variant company = "X";
    // The 42 comes back as the result while "C01" arrives through the argument, so one call
    // delivers both.
    EXPECT_EQ(OleCall(Server, "GetSysInfo", {Variant::ByRef(company)}).AsInteger(), 42);
    EXPECT_EQ(company.AsString(), "C01");

    Variant byValue = "X";
    OleCall(Server, "GetSysInfo", {byValue});
    EXPECT_EQ(byValue.AsString(), "X");
}

TEST_F(AutoObjectTest, ArraysPassThroughBothWays) {
    Variant result;
    EXPECT_TRUE(
        OleCall(Server, "CheckValue", {VarArrayOf({"ADMMB", "01"}), Variant::ByRef(result)}).AsBoolean());
    ASSERT_TRUE(result.IsArray());
    // Bounds start at 0, so a high bound of 1 means two elements.
    EXPECT_EQ(result.HighBound(), 1);
    EXPECT_EQ(result[0].AsString(), "01");
    EXPECT_EQ(result[1].AsString(), "found");
}

TEST_F(AutoObjectTest, ByReferenceArgumentsAreReadThrough) {
    Variant letter = "W", number = "000004";
    EXPECT_EQ(OleCall(Server, "GetMessage", {Variant::ByRef(letter), Variant::ByRef(number)}).AsString(),
              "W;000004");
    Variant text = "limit";
    // A value being assigned may also be a reference; the setter's AsString sees the text behind
    // it.
    OleSet(Server, "BaseLimited", Variant::ByRef(text));
    EXPECT_EQ(OleCall(Server, "BaseLimitedText").AsString(), "limit");
}

TEST_F(AutoObjectTest, CallThroughByReferenceCellHoldingTheObject) {
    // The cell refers to the Variant Server, not to the object directly, so the call has to follow
    // one more step.
    Variant cell = Variant::ByRef(Server);
    EXPECT_EQ(OleGet(cell, "VersionType").AsString(), "9.0");
}

TEST_F(AutoObjectTest, MissingMemberRaisesOleError) {
    // Besides the unknown name, the table asks for the half of a property that was not registered
    // and for a write to a method. They share one error, so a caller cannot tell them apart by
    // class or message.
    struct Case {
        const char* name;
        TInvokeKind kind;
    } cases[] = {
        {"Nothing", TInvokeKind::Method},          {"Nothing", TInvokeKind::PropertyGet},
        {"Nothing", TInvokeKind::PropertyPut},     {"VersionType", TInvokeKind::PropertyPut}, // read-only
        {"BaseLimited", TInvokeKind::PropertyGet},                                            // write-only
        {"GetMessage", TInvokeKind::PropertyPut},                                             // a method
    };
    for (const Case& c : cases) {
        try {
            switch (c.kind) {
            case TInvokeKind::Method:
                OleCall(Server, c.name);
                break;
            case TInvokeKind::PropertyGet:
                OleGet(Server, c.name);
                break;
            case TInvokeKind::PropertyPut:
                OleSet(Server, c.name, 1);
                break;
            }
            // This only records a failure and the loop goes on, so one run reports every row that
            // did not raise.
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const EOleError& e) {
            // A catch by base class would also accept a subclass, so the exact class is compared.
            EXPECT_EQ(e.ClassType(), EOleError::StaticClass()) << c.name;
            EXPECT_EQ(e.Message(), AnsiString("Method '") + c.name + "' not supported by automation object");
        }
    }
}

TEST_F(AutoObjectTest, WrongArgumentCounts) {
    try {
        // A getter takes no arguments, and a single one is refused with a bad parameter count.
        OleCall(Server, "ProductID", {1});
        ADD_FAILURE() << "a getter took an argument";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_BADPARAMCOUNT);
    }
    try {
        // A method registers no argument count, as CountArgs shows by accepting none or three. The
        // error comes from GetMessage reading a[1] when only a[0] was passed.
        OleCall(Server, "GetMessage", {"E"});
        ADD_FAILURE() << "a missing argument was read";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_PARAMNOTOPTIONAL);
        EXPECT_EQ(e.Message(), "Parameter not optional");
    }
}

TEST_F(AutoObjectTest, MemberErrorsReachTheCallerAsOleException) {
    // What the member threw decides how much survives. A plain Exception or a standard exception
    // keeps its text and gets E_UNEXPECTED with the class name as source. EOleSysError also keeps
    // its code, and EOleException keeps its code and source, here 7 and "Other.Server".
    struct Case {
        const char* member;
        AnsiString message;
        HRESULT code;
        AnsiString source;
    } cases[] = {
        {"Fail", "服务器错误", E_UNEXPECTED, "TSampleServer"},
        {"FailSys", "Access denied", static_cast<HRESULT>(0x80070005u), "TSampleServer"},
        {"FailOle", "Deep", 7, "Other.Server"},
        {"FailStd", "out of range", E_UNEXPECTED, "TSampleServer"},
    };
    for (const Case& c : cases) {
        try {
            OleCall(Server, c.member);
            ADD_FAILURE() << c.member << " did not raise";
        } catch (const EOleException& e) {
            EXPECT_EQ(e.Message(), c.message) << c.member;
            EXPECT_EQ(e.ErrorCode(), c.code) << c.member;
            EXPECT_EQ(e.Source(), c.source) << c.member;
        }
    }
}

TEST_F(AutoObjectTest, CallsOnValuesWithoutAnObjectRaiseVariantError) {
    // Must outlive the array below, whose last entry refers to it.
    Variant empty;
    // An array that contains an object is not itself an object, and a reference to an empty
    // Variant is as unusable as the empty Variant.
    const Variant values[] = {Variant(),
                              Variant::Null(),
                              Variant(5),
                              Variant("Manager"),
                              Variant(static_cast<IDispatch*>(nullptr)),
                              VarArrayOf({Server}),
                              Variant::ByRef(empty)};
    for (const Variant& v : values) {
        // Kinds 0, 1 and 2 are call, read and write, so the seven values give 21 attempts that all
        // have to raise.
        for (int kind = 0; kind < 3; ++kind) {
            try {
                if (kind == 0) OleCall(v, "GetMessage", {"E", "1"});
                if (kind == 1) OleGet(v, "ProductID");
                if (kind == 2) OleSet(v, "ProductID", 1);
                ADD_FAILURE() << "type " << v.VarType() << " kind " << kind << " did not raise";
            } catch (const EVariantError& e) {
                EXPECT_EQ(e.Message(), "Variant does not reference an automation object");
            }
        }
    }
}

TEST_F(AutoObjectTest, ReferenceCountsBalance) {
    // This is a bare pointer that adds no reference, as the count of 1 on the next line confirms.
    auto* object = static_cast<TSampleServer*>(Server.AsDispatch());
    EXPECT_EQ(object->RefCount(), 1);
    {
        Variant copy = Server;
        Variant self = OleCall(copy, "Self");
        EXPECT_EQ(self.AsDispatch(), object);
        // The three references are Server, copy and self.
        EXPECT_EQ(object->RefCount(), 3);
        OleCall(self, "GetMessage", {"E", "1"});
        // A call that ends in an exception must give back the reference it held; otherwise the
        // count below would be 4.
        EXPECT_THROW(OleCall(self, "Fail"), EOleException);
        EXPECT_EQ(object->RefCount(), 3);
    }
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(Destroyed, 0);
    // From here on object points to freed memory, so only the counters are looked at.
    Server = Variant();
    EXPECT_EQ(Constructed, 1);
    EXPECT_EQ(Destroyed, 1);
}

TEST_F(AutoObjectTest, ObjectSurvivesDroppingItsLastReferenceInsideACall) {
    // Once Server is emptied, Holder owns the last reference, and the member drops it while the
    // call is running.
    Holder = Server;
    Server = Variant();
    // The 0 is Destroyed as read inside the member. It becomes 1 only when the call releases its
    // own reference.
    EXPECT_EQ(OleCall(Holder, "DropHolder").AsInteger(), 0);
    EXPECT_TRUE(Holder.IsEmpty());
    EXPECT_EQ(Destroyed, 1);
}

// An IDispatch written by hand, not through TAutoObject: its errors still arrive as automation errors.
class TRawObject : public IDispatch {
public:
    // The count starts at 0, so the first Variant brings it to 1 and the last release deletes the
    // object.
    void AddRef() override { ++FCount; }
    void Release() override {
        if (--FCount == 0) delete this;
    }
    Variant Invoke(const AnsiString& name, TInvokeKind, std::vector<Variant>& args) override {
        if (name == "Plain") throw EConvertError("bad date");
        if (name == "Missing") throw EOleError("Method 'Missing' not supported by automation object");
        // A name other than the two above reports the number of arguments, 2 for the call to
        // "Count".
        return static_cast<int>(args.size());
    }

private:
    int FCount = 0;
};

TEST(RawDispatchTest, ErrorsBecomeOleErrors) {
    Variant raw(static_cast<IDispatch*>(new TRawObject));
    EXPECT_EQ(OleCall(raw, "Count", {1, 2}).AsInteger(), 2);
    try {
        OleCall(raw, "Plain");
        ADD_FAILURE();
    } catch (const EOleException& e) {
        // A general error gains the automation class and E_UNEXPECTED, while the EOleError further
        // down comes through with its class unchanged.
        EXPECT_EQ(e.Message(), "bad date");
        EXPECT_EQ(e.ErrorCode(), E_UNEXPECTED);
    }
    try {
        OleCall(raw, "Missing");
        ADD_FAILURE();
    } catch (const EOleError& e) {
        EXPECT_EQ(e.ClassType(), EOleError::StaticClass());
    }
}

} // namespace
