#pragma once
// The objects outside the plug-in, one typed facade each over late binding: the work-center
// manager and the three service objects it hands out, and the application server. These are the
// only places where the plug-in names a member of those objects; arguments go in the order the
// objects expect, by reference where they take them so. Every call raises what the object
// raised (EOleException, or EVariantError when the Variant holds no object); callers decide what
// a failure means.
#include "platform/rtl/Variant.h"

namespace Outside {

// An outside object held in a Variant; Unassigned or Null when missing.
class TOutsideObject {
public:
    explicit TOutsideObject(const Variant& object) : FObject(object) {}
    // False for Unassigned, Null and anything that is not an automation object.
    bool Assigned() const;
    const Variant& Object() const { return FObject; }

protected:
    Variant Call(const char* member, std::vector<Variant> args = {}) const;
    Variant Get(const char* member) const;
    void Set(const char* member, const Variant& value) const;

private:
    Variant FObject;
};

class Manager : public TOutsideObject {
public:
    using TOutsideObject::TOutsideObject;
    // Created by ProgID, for the stand-alone program.
    static Variant Create();
    Variant VersionType() const;
    int ProductID() const;
    Variant ComCounter() const;
    Variant ComValidator() const;
    Variant ComF2Window() const;
    // The catalogue's text of (type letter, number) with its "%s" places.
    AnsiString GetMessage(const AnsiString& typeLetter, const AnsiString& number) const;
    // [first three letters of the program code, help code].
    void CallHelp(const AnsiString& program, const AnsiString& helpCode) const;
    // The file information text of a library (its file name in lower case).
    AnsiString GetFileList(const AnsiString& fileName) const;
};

class Counter : public TOutsideObject {
public:
    using TOutsideObject::TOutsideObject;
    // [0..1, 0..n]: row 0 names, row 1 values; companyID by reference.
    Variant GetSysInfo(AnsiString& companyID) const;
    // name as given (callers pass it in upper case); params by reference.
    Variant GetCounter(const AnsiString& name, Variant& params, const AnsiString& companyID,
                       const AnsiString& dbName) const;
};

class Validator : public TOutsideObject {
public:
    using TOutsideObject::TOutsideObject;
    void SetProductID(int value) const;
    void SetBaseLimited(AnsiString& text) const;
    // True when a record was found; result filled. All five arguments by reference.
    bool QueryData(AnsiString& table, AnsiString& key, AnsiString& dbName, Variant& params, Variant& result) const;
    bool CheckValue(AnsiString& table, AnsiString& key, AnsiString& dbName, Variant& params, Variant& result) const;
};

class F2Window : public TOutsideObject {
public:
    using TOutsideObject::TOutsideObject;
    // Unassigned or Null: nothing chosen; else an array of rows.
    Variant F2GetData(const Variant& request) const;
    AnsiString GetPhrase(AnsiString& userID, AnsiString& dbName, int window) const;
    // "yyyymmdd" or empty.
    AnsiString ShowInputDay(bool flag, const AnsiString& startDate, const AnsiString& dbName) const;
};

class AppServer : public TOutsideObject {
public:
    using TOutsideObject::TOutsideObject;
    // Scheme calls: empty text on success, else the server's error text.
    void LoadTable(Variant& key) const;
    AnsiString InsertConTable(Variant& record) const;
    AnsiString DeleteConTable(Variant& key) const;
    AnsiString ChangeConName(Variant& oldKey, Variant& newKey) const;
    Variant GetPower(const Variant& params) const;
    Variant SQLType() const;
    AnsiString Request(const Variant& job) const;
    AnsiString Request1(const Variant& job, const Variant& computerName) const;
    void UpdateStatus1(const Variant& jobNo, const Variant& logText, const Variant& now) const;
    AnsiString ErrorDescript() const;
};

} // namespace Outside
