/*
 * Checks how CreateOleObject turns a ProgID into an object: from a factory registered in the
 * process, else from the server library named in the registry, else as an error with a definite
 * code. A global environment writes the registry file and points KRV_REGISTRY at it before the
 * tests run. In-process registrations outlast the test that made them, so the fixture removes them
 * afterwards.
 */
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/com/AutoObject.h"
#include "platform/win/System.h"

namespace {

// Every test program sees one registry file, written before the first test runs.
class RegistryFile : public ::testing::Environment {
public:
    void SetUp() override {
        const AnsiString path = GetTempPath() + "com-registry.reg"; // the test's scratch folder
        std::ofstream reg(path, std::ios::binary);
        reg << "Windows Registry Editor Version 5.00\r\n\r\n";
        Server(reg, "KrTest.Library", TEST_SERVER_LIBRARY);
        Server(reg, "KrTest.Bare", TEST_SERVER_LIBRARY_NAME); // found through the loader's search
        // Names the same library as KrTest.Library, which has no object for this ProgID, so
        // creation fails only after the library is found.
        Server(reg, "KrTest.Unserved", TEST_SERVER_LIBRARY);
        Server(reg, "KrTest.NoExport", TEST_NOEXPORT_LIBRARY);
        Server(reg, "KrTest.Gone", "/nonexistent/libgone.so");
        // The key exists but has no default value, hence no library path. Such a ProgID is
        // reported like an unknown one.
        reg << "[HKEY_CLASSES_ROOT\\KrTest.NoPath\\InprocServer32]\r\n\"ThreadingModel\"="
               "\"Apartment\"\r\n\r\n";
        // Closing writes out what is still buffered before the variable makes the file known.
        reg.close();
        setenv("KRV_REGISTRY", path.c_str(), 1);
    }

private:
    static void Server(std::ofstream& reg, const char* progId, const char* library) {
        // In a registry file @ stands for the key's default value, which is where the library path
        // is looked up.
        reg << "[HKEY_CLASSES_ROOT\\" << progId << "\\InprocServer32]\r\n@=\"" << library << "\"\r\n\r\n";
    }
};
// The constant exists so that the registration runs during static initialization, ahead of the
// test run. GoogleTest takes ownership of the environment and deletes it.
const auto* const Registry = ::testing::AddGlobalTestEnvironment(new RegistryFile);

int Created = 0;

class TInProcess : public TAutoObject {
    KR_CLASS(TInProcess, TAutoObject)
public:
    // The kind tells a test which factory made the object.
    explicit TInProcess(int kind) {
        ++Created;
        RegisterProperty("Kind", [kind] { return kind; });
        RegisterMethod("Fail", [](TArgs&) -> Variant { throw Exception("in-process failure"); });
    }
};

class CreateOleObjectTest : public ::testing::Test {
protected:
    void SetUp() override { Created = 0; }
    void TearDown() override {
        // The whole list is unregistered after each test, so UnregisterComServer has to accept a
        // name that was not registered.
        for (const char* progId : {"KrTest.InProcess", "KrTest.Library", "KrTest.Null"})
            UnregisterComServer(progId);
    }
    static void ExpectSysError(const AnsiString& progId, HRESULT code, const AnsiString& textPart) {
        try {
            CreateOleObject(progId);
            ADD_FAILURE() << progId << " was created";
        } catch (const EOleSysError& e) {
            // The code must match exactly, but the message need only contain textPart, such as the
            // path of a library that cannot be found.
            EXPECT_EQ(e.ErrorCode(), code) << progId << ": " << e.Message();
            EXPECT_NE(e.Message().find(textPart), AnsiString::npos) << progId << ": " << e.Message();
        }
    }
    // The object's member "Fail" raises; its text and the object's ProgID reach the caller.
    static void ExpectFailure(const Variant& object, const AnsiString& message, const AnsiString& source) {
        try {
            OleCall(object, "Fail");
            ADD_FAILURE() << "Fail did not raise";
        } catch (const EOleException& e) {
            EXPECT_EQ(e.Message(), message);
            EXPECT_EQ(e.Source(), source);
        }
    }
};

TEST_F(CreateOleObjectTest, InProcessRegistrationIgnoresCase) {
    RegisterComServer("KrTest.InProcess", [] { return new TInProcess(1); });
    for (const char* progId : {"KrTest.InProcess", "krtest.inprocess", "KRTEST.INPROCESS"}) {
        Variant object = CreateOleObject(progId);
        EXPECT_EQ(OleGet(object, "Kind").AsInteger(), 1) << progId;
    }
    // Each creation runs the factory again; objects are not shared between callers.
    EXPECT_EQ(Created, 3);
}

TEST_F(CreateOleObjectTest, RegisteringAgainReplacesTheFactory) {
    RegisterComServer("KrTest.InProcess", [] { return new TInProcess(1); });
    // The other spelling addresses the same entry, so kind 2 wins over kind 1.
    RegisterComServer("krtest.INPROCESS", [] { return new TInProcess(2); });
    EXPECT_EQ(OleGet(CreateOleObject("KrTest.InProcess"), "Kind").AsInteger(), 2);
}

TEST_F(CreateOleObjectTest, CreatedObjectHoldsOneReferenceAndNamesItsProgIdAsSource) {
    RegisterComServer("KrTest.InProcess", [] { return new TInProcess(1); });
    Variant object = CreateOleObject("KrTest.InProcess");
    EXPECT_EQ(static_cast<TAutoObject*>(object.AsDispatch())->RefCount(), 1);
    // Created this way, an object reports its ProgID as the error source, not its class name.
    ExpectFailure(object, "in-process failure", "KrTest.InProcess");
}

TEST_F(CreateOleObjectTest, InProcessRegistrationComesBeforeTheRegistry) {
    RegisterComServer("KrTest.Library", [] { return new TInProcess(7); });
    // The registry also has this ProgID, so the 7 shows that the factory was asked first. The
    // library's object has no Kind, which is why the read fails once the factory is gone.
    EXPECT_EQ(OleGet(CreateOleObject("KrTest.Library"), "Kind").AsInteger(), 7);
    UnregisterComServer("KrTest.Library");
    EXPECT_THROW(OleGet(CreateOleObject("KrTest.Library"), "Kind"), EOleError); // the library's object
}

TEST_F(CreateOleObjectTest, FactoryWithoutAnObject) {
    // The cast gives the lambda the return type IDispatch*. A null result counts as a class that
    // is not registered.
    RegisterComServer("KrTest.Null", [] { return static_cast<IDispatch*>(nullptr); });
    ExpectSysError("KrTest.Null", REGDB_E_CLASSNOTREG, "Class not registered");
}

TEST_F(CreateOleObjectTest, UnknownProgIdIsAnInvalidClassString) {
    // KrTest.InProcess belongs here because it has no registry key and counts as known only while
    // a factory is registered. The last entry shows that a leading backslash does not lead to the
    // key of KrTest.Library.
    for (const char* progId :
         {"KrTest.Nowhere", "", "KrTest.NoPath", "KrTest.InProcess", "\\KrTest.Library"})
        ExpectSysError(progId, CO_E_CLASSSTRING, "Invalid class string");
}

TEST_F(CreateOleObjectTest, ServerLibraryNamedByTheRegistry) {
    Variant first = CreateOleObject("krtest.library");
    // Live follows the number of objects the library has alive: 1, then 2 inside the block, then 1
    // again.
    EXPECT_EQ(OleGet(first, "Live").AsInteger(), 1);
    {
        Variant second = CreateOleObject("KrTest.Library");
        EXPECT_EQ(OleGet(first, "Live").AsInteger(), 2);
    }
    EXPECT_EQ(OleGet(first, "Live").AsInteger(), 1);           // the second was destroyed with its Variant
    ExpectFailure(first, "library failure", "krtest.library"); // the ProgID as the caller spelled it
}

TEST_F(CreateOleObjectTest, ServerLibraryByBareNameIsSearchedFor) {
    EXPECT_EQ(OleGet(CreateOleObject("KrTest.Bare"), "Live").AsInteger(), 1);
}

TEST_F(CreateOleObjectTest, BrokenServerLibraries) {
    // The three cases stop at different stages: the library refuses the class, it lacks the
    // KrCreateObject export, or it cannot be found at all.
    ExpectSysError("KrTest.Unserved", REGDB_E_CLASSNOTREG, "Class not registered");
    ExpectSysError("KrTest.NoExport", CO_E_ERRORINDLL, "KrCreateObject");
    ExpectSysError("KrTest.Gone", CO_E_DLLNOTFOUND, "/nonexistent/libgone.so");
}

} // namespace
