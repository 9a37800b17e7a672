/*
 * Turns typed calls into late-bound calls by member name on objects held in Variants. Each facade
 * method packs its arguments, goes through Call, Get or Set, and converts the answer where a plain
 * type is wanted; Text makes an empty or Null answer an empty string. Strings the object may
 * change travel through TTextRef, which copies them back when the method ends. A failed call is
 * not caught here, so it reaches the caller.
 */
#include "framework/Outside.h"

#include "platform/com/ComObj.h"

namespace Outside {

namespace {
// Passes text by reference and gives back what the object wrote into it.
struct TTextRef {
    explicit TTextRef(AnsiString& text) : Text(text), Cell(text) {}
    // Runs at the end of the calling method, after the return value has been made, and also when
    // the call raised. An exception that left a destructor would end the program, hence the catch.
    ~TTextRef() {
        try {
            Text = VarToStr(Cell);
        } catch (...) {
            // an answer that is not text leaves the caller's text as it was
        }
    }
    // The reference points at Cell, so this object must outlive the call; the methods below hold
    // it in a local variable for that.
    Variant Ref() { return Variant::ByRef(Cell); }
    AnsiString& Text;
    Variant Cell;
};

AnsiString Text(const Variant& answer) {
    return answer.IsEmpty() || answer.IsNull() ? AnsiString() : VarToStr(answer);
}
} // namespace

bool TOutsideObject::Assigned() const {
    const Variant& v = FObject.Deref();
    // The mask drops the flag bits above the type code, so only the kind of value is compared. A
    // dispatch Variant can still hold a null pointer, which counts as missing.
    return (v.VarType() & 0x0FFF) == varDispatch && v.AsDispatch() != nullptr;
}

Variant TOutsideObject::Call(const char* member, std::vector<Variant> args) const {
    return OleCall(FObject, member, std::move(args));
}

Variant TOutsideObject::Get(const char* member) const {
    return OleGet(FObject, member);
}

void TOutsideObject::Set(const char* member, const Variant& value) const {
    OleSet(FObject, member, value);
}

// ---- Manager ----------------------------------------------------------------------------------

Variant Manager::Create() {
    return CreateOleObject("VexaWorkCenter.Manager");
}
Variant Manager::VersionType() const {
    return Get("VersionType");
}
int Manager::ProductID() const {
    return Get("ProductID").AsInteger();
}
Variant Manager::ComCounter() const {
    return Get("Com_Counter");
}
Variant Manager::ComValidator() const {
    return Get("Com_Validator");
}
Variant Manager::ComF2Window() const {
    return Get("Com_F2Window");
}
AnsiString Manager::GetMessage(const AnsiString& typeLetter, const AnsiString& number) const {
    return Text(Call("GetMessage", {typeLetter, number}));
}
void Manager::CallHelp(const AnsiString& program, const AnsiString& helpCode) const {
    // Both texts travel as one array argument, not as two arguments.
    Call("CallHelp", {VarArrayOf({program, helpCode})});
}
AnsiString Manager::GetFileList(const AnsiString& fileName) const {
    return Text(Call("GetFileList", {VarArrayOf({fileName})}));
}

// ---- Counter ----------------------------------------------------------------------------------

Variant Counter::GetSysInfo(AnsiString& companyID) const {
    TTextRef company(companyID);
    return Call("GetSysInfo", {company.Ref()});
}
Variant Counter::GetCounter(const AnsiString& name, Variant& params, const AnsiString& companyID,
                            const AnsiString& dbName) const {
    // params is the caller's own Variant, so what the object writes into it needs no copying back;
    // the company and database go together as one array in the third argument.
    return Call("GetCounter", {name, Variant::ByRef(params), VarArrayOf({companyID, dbName})});
}

// ---- Validator --------------------------------------------------------------------------------

void Validator::SetProductID(int value) const {
    Set("ProductID", value);
}
void Validator::SetBaseLimited(AnsiString& text) const {
    TTextRef limited(text);
    // The property is given a reference, and whatever text the cell holds afterwards is copied
    // back into text.
    Set("BaseLimited", limited.Ref());
}
bool Validator::QueryData(AnsiString& table, AnsiString& key, AnsiString& dbName, Variant& params,
                          Variant& result) const {
    TTextRef t(table), k(key), d(dbName);
    // The answer becomes a bool before t, k and d are destroyed, so the three texts are updated
    // just before the caller gets the result.
    return Call("QueryData", {t.Ref(), k.Ref(), d.Ref(), Variant::ByRef(params), Variant::ByRef(result)}).AsBoolean();
}
bool Validator::CheckValue(AnsiString& table, AnsiString& key, AnsiString& dbName, Variant& params,
                           Variant& result) const {
    TTextRef t(table), k(key), d(dbName);
    return Call("CheckValue", {t.Ref(), k.Ref(), d.Ref(), Variant::ByRef(params), Variant::ByRef(result)})
        .AsBoolean();
}

// ---- F2Window ---------------------------------------------------------------------------------

Variant F2Window::F2GetData(const Variant& request) const {
    return Call("F2GetData", {request});
}
AnsiString F2Window::GetPhrase(AnsiString& userID, AnsiString& dbName, int window) const {
    TTextRef user(userID), db(dbName);
    return Text(Call("GetPhrase", {user.Ref(), db.Ref(), window}));
}
AnsiString F2Window::ShowInputDay(bool flag, const AnsiString& startDate, const AnsiString& dbName) const {
    return Text(Call("ShowInputDay", {VarArrayOf({flag, startDate, dbName})}));
}

// ---- AppServer --------------------------------------------------------------------------------

void AppServer::LoadTable(Variant& key) const {
    // key goes by reference without a copy, so the server can change the caller's Variant.
    Call("LoadTable", {Variant::ByRef(key)});
}
AnsiString AppServer::InsertConTable(Variant& record) const {
    return Text(Call("InsertConTable", {Variant::ByRef(record)}));
}
AnsiString AppServer::DeleteConTable(Variant& key) const {
    return Text(Call("DeleteConTable", {Variant::ByRef(key)}));
}
AnsiString AppServer::ChangeConName(Variant& oldKey, Variant& newKey) const {
    return Text(Call("ChangeConName", {Variant::ByRef(oldKey), Variant::ByRef(newKey)}));
}
Variant AppServer::GetPower(const Variant& params) const {
    return Call("GetPower", {params});
}
Variant AppServer::SQLType() const {
    return Get("SQLType");
}
AnsiString AppServer::Request(const Variant& job) const {
    return Text(Call("Request", {job}));
}
AnsiString AppServer::Request1(const Variant& job, const Variant& computerName) const {
    return Text(Call("Request1", {job, computerName}));
}
void AppServer::UpdateStatus1(const Variant& jobNo, const Variant& logText, const Variant& now) const {
    Call("UpdateStatus1", {jobNo, logText, now});
}
AnsiString AppServer::ErrorDescript() const {
    return Text(Get("ErrorDescript"));
}

} // namespace Outside
