#pragma once
// What a host does, for the tests: loads a library of the build's bin folder through the
// platform's LoadLibrary, takes a controller from its GetController, gives it a manager object
// and a notification handler, and records what comes back.
#include <gtest/gtest.h>

#include <map>

#include "platform/com/AutoObject.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/win/Modules.h"
#include "platform/win/System.h"
#include "plugin/ControllerAbi.h"

// Loaded once per program and never unloaded: the library registers its classes in the
// platform's registry for the life of the process.
inline HMODULE TestLibrary(const AnsiString& fileName) {
    static std::map<AnsiString, HMODULE> libraries;
    auto [place, added] = libraries.try_emplace(fileName, nullptr);
    if (added) place->second = LoadLibrary(AnsiString(KR_BINARY_DIR) + "/bin/" + fileName);
    return place->second;
}

template <class F> F* TestExport(const char* fileName, const char* name) {
    HMODULE library = TestLibrary(fileName);
    return library ? reinterpret_cast<F*>(GetProcAddress(library, name)) : nullptr;
}

// The host's manager: message texts by code; "Log" calls from windows are kept with the
// notifications, so the order of both can be checked.
class TTestManager : public TAutoObject {
    KR_CLASS(TTestManager, TAutoObject)
public:
    explicit TTestManager(std::vector<AnsiString>& log) {
        RegisterMethod("GetMessage", [](TArgs& a) { return "text of " + VarToStr(a[0]) + VarToStr(a[1]); });
        RegisterMethod("Log", [&log](TArgs& a) { log.push_back(VarToStr(a[0])); });
        RegisterProperty("VersionType", [] { return Variant(1); });
    }
};

class THostTest : public ::testing::Test {
protected:
    // The library under test, in the build's bin folder.
    virtual const char* LibraryFile() const = 0;

    void SetUp() override {
        HeadlessWidgetSet()->Reset();
        ASSERT_NE(TestLibrary(LibraryFile()), nullptr) << GetLastErrorText();
        GetControllerExport = TestExport<TDLLBaseController*()>(LibraryFile(), GetControllerName);
        ASSERT_NE(GetControllerExport, nullptr);
    }
    void TearDown() override {
        delete Controller;
        Application->ProcessMessages();
        HeadlessWidgetSet()->Reset();
    }

    // A new controller with the test's manager and notification handler.
    void NewController(bool withManager = true) {
        Controller = GetControllerExport();
        Controller->OnNotify = TControllerNotifyEvent(&Notified, this);
        if (withManager) Controller->ManagerObject = Variant(static_cast<IDispatch*>(new TTestManager(Log)));
    }

    static void Notified(void* data, int code, TDLLBaseController* controller) {
        auto* test = static_cast<THostTest*>(data);
        test->Log.push_back(std::to_string(code));
        EXPECT_EQ(controller, test->Controller);
        if (code != ncFormDestroy || !test->FreeOnDestroy) return;
        // The typical host: read the job result, then free the controller inside the handler.
        test->Log.push_back(std::string(controller->FormIsFree() ? "free" : "busy") + " result " +
                            std::to_string(controller->ResultCode) + " " + VarToStr(controller->ResultValue));
        delete controller;
        test->Controller = nullptr;
    }

    // [user, company, db, host window, extra] cut to count elements.
    static Variant LaunchArray(int count, int hostWindow = 0) {
        std::vector<Variant> all{"U01", "C01", "DB01", hostWindow, "extra"};
        return VarArrayOf(std::vector<Variant>(all.begin(), all.begin() + count));
    }

    // The window behind the controller, found through its handle as a host finds it.
    TCustomForm* Window() const {
        return dynamic_cast<TCustomForm*>(FindControl(Controller->GetFormHandle()));
    }
    static THeadlessWidgetSet& Headless() { return *HeadlessWidgetSet(); }

    TDLLBaseController* (*GetControllerExport)() = nullptr;
    TDLLBaseController* Controller = nullptr;
    std::vector<AnsiString> Log; // notification codes and the windows' "Log" calls, in order
    bool FreeOnDestroy = false;  // the handler deletes the controller on 304
};

using TLog = std::vector<AnsiString>;
