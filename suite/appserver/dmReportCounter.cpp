/*
 * Serves clients that keep condition schemes, ask for user rights and submit report jobs, all
 * against one shared store. The constructor registers each call by name and wraps it so that a
 * failure reaches ErrorDescript. Scheme listings take two steps: LoadTable remembers the key, and
 * a later fetch runs the query. Submit validates a job, stores it with a fresh number and then
 * calls the hook that wakes the runner. At the end, the factory shares stores between objects and
 * starts one runner per process.
 */
#include "suite/appserver/dmReportCounter.h"

#include <cstdio>
#include <map>

#include "platform/db/DataPacket.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "runtime/AlertLog.h"
#include "runtime/SchedraIni.h"
#include "suite/appserver/runner/JobRunner.h"

namespace {

// Fixed width with the largest unit first, so the stored texts sort in time order.
AnsiString TimeText(TDateTime t) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t);
}

// The elements of a key or record array in order, whatever its low bound.
std::vector<Variant> Elements(const Variant& arg, int count, const char* what) {
    const Variant& a = arg.Deref();
    // Surplus elements are allowed and ignored; only a shortage is an error. GetPower depends on
    // this, as its request may carry more than the three elements it reads.
    if (!a.IsArray() || a.DimCount() != 1 || a.HighBound() - a.LowBound() + 1 < count)
        throw Exception(AnsiString(what) + " must be an array of " + std::to_string(count) + " elements");
    std::vector<Variant> out;
    for (int i = 0; i < count; ++i) out.push_back(a[a.LowBound() + i].Deref());
    return out;
}

// Blanks alone count as empty when the text is required, but the text itself is returned
// untrimmed, so surrounding blanks remain part of a key.
AnsiString KeyText(const Variant& v, const char* what, bool required = true) {
    if (v.VarType() != varString && v.VarType() != varOleStr)
        throw Exception(AnsiString(what) + " must be a text");
    AnsiString s = v.AsString();
    if (required && Trim(s).empty()) throw Exception(AnsiString(what) + " is empty");
    return s;
}

// Runs before the member's body, which can then index its arguments without testing the count.
void CheckCount(TArgs& a, int count, const char* member) {
    if (a.Count() != count)
        throw EOleSysError(AnsiString(member) + ": " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                               " expected, " + std::to_string(a.Count()) + " given",
                           DISP_E_BADPARAMCOUNT);
}

// The order is binding: SchemeFields, the VALUES lists of both INSERT statements and the names
// table in ApplyUpdates all follow it by position.
const char* const SchemeColumns = "ncondition, creator, programme, scondition, vcondition, create_date";

// Describes the packet columns in the order of SchemeColumns, because cells are matched to fields
// by position. The list is built once and shared by all objects.
const std::vector<TFieldDesc>& SchemeFields() {
    static const std::vector<TFieldDesc> fields = {
        {"NCONDITION", ftString, 200}, {"CREATOR", ftString, 60},  {"PROGRAMME", ftString, 60},
        {"SCONDITION", ftMemo, 0},     {"VCONDITION", ftMemo, 0}, {"CREATE_DATE", ftString, 8}};
    return fields;
}

// Used by GetRecords and InvokeEncoded alike, so both ways of fetching give the same rows in the
// same order.
AnsiString SchemeListing() {
    return AnsiString("SELECT ") + SchemeColumns +
           " FROM condition_schemes WHERE creator = :u AND programme = :p ORDER BY ncondition";
}

// The cells of a listing written on into a packet's wire form.
struct TPacketSink final : TStoreCellSink {
    // Held by reference, so the encoder must outlive the sink; InvokeEncoded declares them in that
    // order.
    TDataPacketEncoder& Out;
    explicit TPacketSink(TDataPacketEncoder& out) : Out(out) {}
    void Null() override { Out.Null(); }
    void Integer(int value) override { Out.Integer(value); }
    void Real(double value) override { Out.Real(value); }
    void Text(std::string_view narrow) override { Out.Text(narrow); }
    void Value(const Variant& value) override { Out.Value(value); }
};

} // namespace

// The store is shared with other objects of the process. An empty clock means the system time;
// passing one lets a caller fix the time that job numbers and time stamps are made from.
TdmReportCounter::TdmReportCounter(std::shared_ptr<TStore> store, unsigned codePage, TClock clock)
    : FStore(std::move(store)), FCodePage(codePage), FClock(clock ? std::move(clock) : TClock(&Now)) {
    // Every member records its failure for ErrorDescript, also when it raises.
    auto guarded = [this](const char* member, int count, auto body) {
        // The handler captures this, so it must not be called after the object is gone. The count
        // test stands inside the try block, which puts a wrong argument count through the same
        // handling as a failure in the body.
        RegisterMethod(member, [this, member, count, body](TArgs& a) -> Variant {
            try {
                CheckCount(a, count, member);
                return body(a);
            } catch (const Exception& e) {
                // Keeps the message for a client that asks afterwards, then raises the same
                // exception again.
                FErrorDescript = e.Message();
                throw;
            }
        });
    };
    guarded("LoadTable", 1, [this](TArgs& a) { LoadTable(a[0]); return Variant(); });
    guarded("InsertConTable", 1, [this](TArgs& a) { return Variant(InsertConTable(a[0])); });
    guarded("DeleteConTable", 1, [this](TArgs& a) { return Variant(DeleteConTable(a[0])); });
    guarded("ChangeConName", 2, [this](TArgs& a) { return Variant(ChangeConName(a[0], a[1])); });
    guarded("GetPower", 1, [this](TArgs& a) { return GetPower(a[0]); });
    guarded("Request", 1, [this](TArgs& a) { return Variant(Request(a[0])); });
    guarded("Request1", 2, [this](TArgs& a) { return Variant(Request1(a[0], a[1])); });
    guarded("UpdateStatus1", 3, [this](TArgs& a) { UpdateStatus1(a[0], a[1], a[2]); return Variant(); });
    guarded("AS_GetRecords", 1, [this](TArgs& a) { return DataPacketToVariant(GetRecords(a[0].AsString())); });
    guarded("AS_ApplyUpdates", 3, [this](TArgs& a) {
        return ApplyErrorsToVariant(ApplyUpdates(a[0].AsString(), VariantToDeltaPacket(a[1]), a[2].AsInteger()));
    });
    // Properties are registered without the wrapper, so reading ErrorDescript does not change it.
    // A later success does not clear the text either: it stays until the next failure.
    RegisterProperty("SQLType", [this] { return Variant(SQLType()); });
    RegisterProperty("ErrorDescript", [this] { return Variant(FErrorDescript); });
}

// Hands the text back so that a caller can record a failure and return it in one statement.
AnsiString TdmReportCounter::Fail(const AnsiString& text) {
    FErrorDescript = text;
    return text;
}

// Converts only wide texts to the code page; other values go through VarToStr.
AnsiString TdmReportCounter::Narrow(const Variant& text) const {
    if (text.VarType() != varOleStr) return VarToStr(text);
    const WideString wide = text.AsWideString();
    bool ascii = true;
    for (char16_t c : wide)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // Characters below 80 hex have the same single byte in the code page, so a plain copy is
    // enough.
    if (ascii) return AnsiString(wide.begin(), wide.end());
    return WideCharToMultiByte(FCodePage, wide);
}

// The numeric value of the store kind goes out to clients, and CreateReportCounterFromConfig uses
// it in its store key. Renumbering the kinds would change what clients read.
int TdmReportCounter::SQLType() const {
    return static_cast<int>(FStore->Kind());
}

// ---------------------------------------------------------------------------------------------
// Condition schemes

void TdmReportCounter::LoadTable(const Variant& key) {
    // Only remembers whose schemes to list; the query runs at the next fetch, which therefore sees
    // the data of that moment.
    const auto k = Elements(key, 2, "The listing key [UserID, ProgramCode]");
    FLoadUser = KeyText(k[0], "The user");
    FLoadProgram = KeyText(k[1], "The program code");
    // Set last, after both parts of the key have been accepted.
    FLoaded = true;
}

// Expects name, user, date, program, properties, values and replace flag, in that order. Returns
// an empty text on success and the error text otherwise; exceptions derived from Exception are
// turned into that text rather than raised.
AnsiString TdmReportCounter::InsertConTable(const Variant& record) {
    try {
        const auto r = Elements(record, 7, "The scheme record");
        const AnsiString name = KeyText(r[0], "The scheme name"), user = KeyText(r[1], "The user");
        const AnsiString date = KeyText(r[2], "The creation date"), program = KeyText(r[3], "The program code");
        const AnsiString props = KeyText(r[4], "The property list", false);
        const AnsiString values = KeyText(r[5], "The value list", false);
        // Integers are accepted as a flag as well as a Boolean; a text such as "True" is refused.
        if (r[6].VarType() != varBoolean && r[6].VarType() != varInteger && r[6].VarType() != varSmallint &&
            r[6].VarType() != varByte)
            throw Exception("The replace flag must be a Boolean");
        const bool replace = r[6].AsBoolean();
        // One statement decides, so two clients saving the same new name at once cannot both
        // find it missing (on PostgreSQL the second insert would then fail on the key).
        return FStore->Transaction([&](TStoreSession& s) -> AnsiString {
            // Follows the order of SchemeColumns, not that of the incoming record, where the date
            // comes third.
            const TStoreParams row{Variant(name), Variant(user), Variant(program), Variant(props), Variant(values),
                                   Variant(date)};
            const AnsiString insert = AnsiString("INSERT INTO condition_schemes (") + SchemeColumns +
                                      ") VALUES (:n, :u, :p, :s, :v, :d) ON CONFLICT (creator, programme, ncondition) ";
            // Replacing overwrites the contents and the date of an existing scheme. Without it, an
            // existing key leaves the table untouched, and the count of 0 rows is what reveals the
            // duplicate.
            if (replace)
                s.Exec(insert + "DO UPDATE SET scondition = excluded.scondition, vcondition = excluded.vcondition, "
                                "create_date = excluded.create_date",
                       row);
            else if (s.Exec(insert + "DO NOTHING", row) == 0)
                return Fail("The scheme \"" + name + "\" exists already");
            return {};
        });
    } catch (const Exception& e) {
        return Fail(e.Message());
    }
}

AnsiString TdmReportCounter::DeleteConTable(const Variant& key) {
    try {
        const auto k = Elements(key, 3, "The scheme key");
        const AnsiString name = KeyText(k[0], "The scheme name"), user = KeyText(k[1], "The user");
        const AnsiString program = KeyText(k[2], "The program code");
        return FStore->Transaction([&](TStoreSession& s) -> AnsiString {
            // The row count shows whether the scheme existed, so no separate lookup is needed.
            if (s.Exec("DELETE FROM condition_schemes WHERE creator = :u AND programme = :p AND ncondition = :n",
                       {Variant(user), Variant(program), Variant(name)}) == 0)
                return Fail("There is no scheme \"" + name + "\"");
            return {};
        });
    } catch (const Exception& e) {
        return Fail(e.Message());
    }
}

// Both keys are [name, user, program], so a scheme can move to another user or program as well as
// get a new name. Contents and creation date stay as they are.
AnsiString TdmReportCounter::ChangeConName(const Variant& oldKey, const Variant& newKey) {
    try {
        const auto o = Elements(oldKey, 3, "The old scheme key");
        const auto n = Elements(newKey, 3, "The new scheme key");
        const AnsiString oldName = KeyText(o[0], "The old scheme name"), oldUser = KeyText(o[1], "The user");
        const AnsiString oldProgram = KeyText(o[2], "The program code");
        const AnsiString newName = KeyText(n[0], "The new scheme name"), newUser = KeyText(n[1], "The user");
        const AnsiString newProgram = KeyText(n[2], "The program code");
        return FStore->Transaction([&](TStoreSession& s) -> AnsiString {
            const char* find = "SELECT 1 FROM condition_schemes WHERE creator = :u AND programme = :p AND ncondition = :n";
            if (s.Query(find, {Variant(oldUser), Variant(oldProgram), Variant(oldName)}).empty())
                return Fail("There is no scheme \"" + oldName + "\"");
            // Must stand between the two lookups. Earlier, a missing scheme would pass as renamed;
            // later, an unchanged key would find its own row and be reported as existing already.
            if (oldName == newName && oldUser == newUser && oldProgram == newProgram) return {};
            if (!s.Query(find, {Variant(newUser), Variant(newProgram), Variant(newName)}).empty())
                return Fail("The scheme \"" + newName + "\" exists already");
            s.Exec("UPDATE condition_schemes SET ncondition = :nn, creator = :nu, programme = :np "
                   "WHERE creator = :u AND programme = :p AND ncondition = :n",
                   {Variant(newName), Variant(newUser), Variant(newProgram), Variant(oldUser), Variant(oldProgram),
                    Variant(oldName)});
            return {};
        });
    } catch (const Exception& e) {
        return Fail(e.Message());
    }
}

// Compares without regard to letter case, and raises for any name but that of the scheme provider.
void TdmReportCounter::CheckProvider(const AnsiString& providerName) const {
    if (!SameText(providerName, SchemeProviderName))
        throw Exception("The application server has no provider \"" + providerName + "\"");
}

TDataPacket TdmReportCounter::GetRecords(const AnsiString& providerName) {
    try {
        CheckProvider(providerName);
        TDataPacket p;
        p.Fields = SchemeFields();
        // Before any LoadTable the answer is a packet with its columns but no rows, not an error.
        if (!FLoaded) return p;
        auto rows = FStore->Run([&](TStoreSession& s) {
            return s.QueryNarrow(SchemeListing(), {Variant(FLoadUser), Variant(FLoadProgram)}, FCodePage);
        });
        p.Rows = std::move(rows);
        return p;
    } catch (const Exception& e) {
        FErrorDescript = e.Message();
        throw;
    }
}

// Writes the AS_GetRecords answer straight into the wire form instead of building rows and a
// Variant first. Returning false means that nothing was done and the caller should go the ordinary
// way. Changes to GetRecords belong here too, as both answer the same call.
bool TdmReportCounter::InvokeEncoded(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args,
                                     std::string& result) {
    // Anything but a well-formed call takes the ordinary way, with its ordinary errors.
    if (kind != TInvokeKind::Method || !SameText(name, "AS_GetRecords") || args.size() != 1) return false;
    // The inner block records the message for ErrorDescript, as the registered wrapper is bypassed
    // here. The outer one turns whatever was raised into an OLE exception that carries the ProgID.
    try {
        try {
            const AnsiString providerName = args[0].AsString();
            CheckProvider(providerName);
            TDataPacketEncoder packet(SchemeFields(), result);
            // As in GetRecords, a missing LoadTable gives a packet with columns and no rows.
            if (FLoaded) {
                TPacketSink sink(packet);
                FStore->Run([&](TStoreSession& s) {
                    s.QueryNarrowInto(SchemeListing(), {Variant(FLoadUser), Variant(FLoadProgram)}, FCodePage, sink);
                });
            }
            // Closes the packet once the rows are written; it is needed for an empty listing too.
            packet.Finish();
        } catch (const Exception& e) {
            FErrorDescript = e.Message();
            throw;
        }
    } catch (...) {
        throw CurrentAsOleException(ProgID());
    }
    return true;
}

// Applies a client's changes in one transaction and returns the positions, from 0, of the records
// that failed; an empty list means that all went in. Exceptions are left for what concerns the
// call as a whole, such as an unknown provider or missing key columns.
std::vector<int> TdmReportCounter::ApplyUpdates(const AnsiString& providerName, const TDeltaPacket& delta, int maxErrors) {
    try {
        CheckProvider(providerName);
        auto column = [&](const AnsiString& name) {
            for (size_t i = 0; i < delta.Fields.size(); ++i)
                if (SameText(delta.Fields[i].Name, name)) return static_cast<int>(i);
            return -1;
        };
        static const char* const names[] = {"NCONDITION", "CREATOR", "PROGRAMME", "SCONDITION", "VCONDITION", "CREATE_DATE"};
        int at[6];
        // Maps the fixed column order to the client's, which may differ. If the client sends
        // CREATOR first and NCONDITION second, at[0] is 1 and at[1] is 0. A column that was not
        // sent gives -1.
        for (int i = 0; i < 6; ++i) at[i] = column(names[i]);
        // The three key columns are indispensable, since they locate the row; the other three may
        // be missing.
        if (at[0] < 0 || at[1] < 0 || at[2] < 0) throw Exception("The changes lack the scheme key columns");
        // Falls back to otherwise when the column was not sent or the record is shorter than the
        // field list.
        auto value = [&](const std::vector<Variant>& values, int i, const Variant& otherwise) {
            return at[i] >= 0 && at[i] < static_cast<int>(values.size()) ? values[at[i]] : otherwise;
        };
        std::vector<int> failed;
        FStore->Transaction([&](TStoreSession& s) {
            for (size_t r = 0; r < delta.Records.size(); ++r) {
                // A negative maxErrors means no limit. With 0, the first failure already exceeds
                // it, and the remaining records are listed as failed without being tried. Records
                // applied before that point are kept.
                if (maxErrors >= 0 && static_cast<int>(failed.size()) > maxErrors) {
                    failed.push_back(static_cast<int>(r));
                    continue;
                }
                const TDeltaRecord& rec = delta.Records[r];
                try {
                    // Confines a failure to its own record: the savepoint takes back that one
                    // statement while the transaction goes on with the next.
                    s.Savepoint([&] {
                        const Variant none = Variant(AnsiString());
                        int changed = 0;
                        // A plain INSERT, unlike InsertConTable: an existing key raises an error,
                        // which marks this record as failed.
                        if (rec.Kind == ukInsert) {
                            changed = s.Exec(AnsiString("INSERT INTO condition_schemes (") + SchemeColumns +
                                                 ") VALUES (:n, :u, :p, :s, :v, :d)",
                                             {value(rec.NewValues, 0, none), value(rec.NewValues, 1, none),
                                              value(rec.NewValues, 2, none), value(rec.NewValues, 3, none),
                                              value(rec.NewValues, 4, none), value(rec.NewValues, 5, none)});
                        } else if (rec.Kind == ukDelete) {
                            changed = s.Exec("DELETE FROM condition_schemes WHERE creator = :u AND programme = :p "
                                             "AND ncondition = :n",
                                             {value(rec.OldValues, 1, none), value(rec.OldValues, 2, none),
                                              value(rec.OldValues, 0, none)});
                        } else {
                            const auto& o = rec.OldValues;
                            // An update without new values writes the old ones again, which still
                            // tests that the row exists.
                            const auto& n = rec.NewValues.empty() ? rec.OldValues : rec.NewValues;
                            // The new values go into SET while the old key finds the row, so an
                            // update may change the key itself. Contents that were not sent keep
                            // their old values instead of being blanked.
                            changed = s.Exec("UPDATE condition_schemes SET ncondition = :n, creator = :u, programme = :p, "
                                             "scondition = :s, vcondition = :v, create_date = :d "
                                             "WHERE creator = :ou AND programme = :op AND ncondition = :on",
                                             {value(n, 0, none), value(n, 1, none), value(n, 2, none),
                                              value(n, 3, value(o, 3, none)), value(n, 4, value(o, 4, none)),
                                              value(n, 5, value(o, 5, none)), value(o, 1, none), value(o, 2, none),
                                              value(o, 0, none)});
                        }
                        // No row is hit when the old key no longer exists. Raising inside the
                        // savepoint sends this case down the same path as a database error.
                        if (changed != 1) throw Exception("The scheme was changed or deleted by someone else");
                    });
                } catch (const Exception&) {
                    // Only the position is kept; the message of a single record does not reach
                    // ErrorDescript.
                    failed.push_back(static_cast<int>(r));
                }
            }
        });
        return failed;
    } catch (const Exception& e) {
        FErrorDescript = e.Message();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// Rights

Variant TdmReportCounter::GetPower(const Variant& request) {
    // Only the first three elements are read. The database may be empty: it is returned in the
    // answer but plays no part in the query.
    const auto r = Elements(request, 3, "The rights request [DbName, UserID, ProgramCode, ...]");
    const AnsiString db = KeyText(r[0], "The database", false);
    const AnsiString user = KeyText(r[1], "The user");
    const AnsiString program = KeyText(r[2], "The program code");
    auto rows = FStore->Run([&](TStoreSession& s) {
        // Descending order puts a row for the program itself ahead of the general one with an
        // empty code, and only the first row is used below.
        return s.Query("SELECT rights, limit_header, limits, program_code FROM user_rights "
                       "WHERE user_id = :u AND (program_code = :p OR program_code = '') ORDER BY program_code DESC",
                       {Variant(user), Variant(program)});
    });
    // Without a rights row the user may look everything up and sees every row.
    AnsiString rights = "YYYYYYYY", header, flag = "Y";
    std::vector<AnsiString> limits;
    if (!rows.empty()) {
        rights = Narrow(rows[0][0]);
        header = Narrow(rows[0][1]);
        const AnsiString all = Narrow(rows[0][2]);
        size_t start = 0;
        // Takes one limit per line, accepts either line ending and drops empty lines: "A\r\n\nB"
        // gives A and B.
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            if (end == AnsiString::npos) end = all.size();
            AnsiString entry = all.substr(start, end - start);
            if (!entry.empty() && entry.back() == '\r') entry.pop_back();
            if (!entry.empty()) limits.push_back(entry);
            start = end + 1;
        }
    }
    // The client reads the answer by position: user, summary line, database, program, limit header
    // and the list of limits.
    Variant answer = VarArrayCreate({0, 5}, varVariant);
    answer[0] = user;
    // For user U1, program P1 and database D1 without a rights row this reads
    // "U1,Y,Y,YYYYYYYY,P1,D1".
    answer[1] = user + "," + flag + ",Y," + rights + "," + program + "," + db;
    answer[2] = db;
    answer[3] = program;
    answer[4] = header;
    // Element 0 holds the count and the limits follow from 1, so two limits give bounds 0..2 and
    // none gives 0..0.
    Variant list = VarArrayCreate({0, static_cast<int>(limits.size())}, varVariant);
    list[0] = static_cast<int>(limits.size());
    for (size_t i = 0; i < limits.size(); ++i) list[static_cast<int>(i) + 1] = limits[i];
    answer[5] = list;
    return answer;
}

// ---------------------------------------------------------------------------------------------
// Jobs

AnsiString TdmReportCounter::Request(const Variant& job) {
    // The null pointer marks a job that the server is to run.
    return Submit(job, nullptr);
}

// Passing a computer name, even an empty one, marks the job as run by the client itself.
AnsiString TdmReportCounter::Request1(const Variant& job, const Variant& computerName) {
    return Submit(job, &computerName);
}

// Returns the new job number, or "ERROR" with the reason in ErrorDescript. Whether computerArg is
// null, not what it contains, decides who runs the job.
AnsiString TdmReportCounter::Submit(const Variant& jobArg, const Variant* computerArg) {
    const Variant& job = jobArg.Deref();
    // Everything below reads the description by index without testing it, relying on this check. A
    // new element used here needs its test in CheckJobDescription first.
    const AnsiString problem = CheckJobDescription(job, FCodePage);
    if (!problem.empty()) {
        Fail(problem);
        return "ERROR";
    }
    AnsiString computer;
    if (computerArg) {
        const Variant& c = computerArg->Deref();
        if (c.VarType() != varString && c.VarType() != varOleStr) {
            Fail("The computer name must be a text");
            return "ERROR";
        }
        computer = c.AsString();
    }
    try {
        const Variant& env = job[0];
        const bool periodic = job.HighBound() == 4;
        const int envCount = env.HighBound();
        // What the runner reads without decoding the whole description.
        Variant cycleTime, cycleKind, cycleParams, rangeStart, rangeKind, rangeCount, rangeEnd;
        // A job without a schedule stores an empty text here, while the other schedule columns
        // stay unassigned.
        Variant dateRules = AnsiString();
        if (periodic) {
            const Variant& schedule = job[3];
            cycleTime = schedule[1];
            const Variant& cycle = schedule[2];
            cycleKind = cycle[0].AsInteger();
            // Weekly and monthly parameters become one comma-separated text: ["2", 3] is stored as
            // "2,3" and [1, "1", 0, 6] as "1,1,0,6".
            if (cycle[1].IsArray()) {
                AnsiString joined;
                for (int i = cycle[1].LowBound(); i <= cycle[1].HighBound(); ++i)
                    joined += (i > cycle[1].LowBound() ? "," : "") + Trim(cycle[1][i].AsString());
                cycleParams = joined;
            } else if (cycle[0].AsInteger() == 3) {
                char buf[32];
                // Up to six significant digits without trailing zeros: 1.5 gives "1.5" and 24
                // gives "24".
                std::snprintf(buf, sizeof buf, "%.6g", cycle[1].AsDouble());
                cycleParams = AnsiString(buf);
            } else {
                // What remains is the daily cycle, whose single parameter is its number of days as
                // text.
                cycleParams = Trim(cycle[1].AsString());
            }
            const Variant& range = schedule[3];
            rangeStart = range[0];
            rangeKind = range[1].AsInteger();
            // The check has already confirmed a number from 1 to 999, so the default does not come
            // into play.
            if (range[1].AsInteger() == 1) rangeCount = StrToIntDef(Trim(range[2].AsString()), 1);
            if (range[1].AsInteger() == 2) rangeEnd = range[2];
            AnsiString lines;
            const Variant& rules = job[4];
            // Starts at 1 because element 0 is the count. The rules are stored one to a line.
            for (int i = 1; i <= rules.HighBound(); ++i) lines += (i > 1 ? "\n" : "") + rules[i].AsString();
            dateRules = lines;
        }
        // Read once, so that the day in the job number, the submission time and the start of a
        // client's run agree even around midnight.
        const TDateTime now = FClock();
        const AnsiString day = FormatDateTime("yyyymmdd", now);
        // Encoded before the transaction begins, which keeps this work out of the time the store
        // is held.
        const AnsiString description = EncodeVariantTree(job);
        const bool clientRun = computerArg != nullptr;
        const TDateTime runTime = env[11].AsDate();
        const int mode = env[10].AsInteger();
        const Variant answer = FStore->GroupCommit([&](TStoreSession& s) -> Variant {
            // One statement creates the day's counter at 1 or raises it, and returns the result,
            // so two submissions cannot draw the same number.
            auto counter = s.Query("INSERT INTO job_counters (day, last_no) VALUES (:d, 1) ON CONFLICT (day) "
                                   "DO UPDATE SET last_no = job_counters.last_no + 1 RETURNING last_no",
                                   {Variant(day)});
            char number[32];
            // Padded to six digits, so numbers of one day sort in order: the seventh job of 5
            // March 2024 becomes 20240305000007.
            std::snprintf(number, sizeof number, "%06d", counter.at(0).at(0).AsInteger());
            const AnsiString jobNo = day + number;
            // Parameters follow the column order by position. A job for the server starts as
            // "waiting" and is due at its run time in mode 2, otherwise at once. A client's job
            // gets the status "client" and no next run.
            s.Exec("INSERT INTO jobs (job_no, program_code, company_id, user_id, db_name, server_prog_id, program_kind, "
                   "mode, run_time, submitted_at, recipients, gen_kinds, ext_name, periodic, cycle_time, cycle_kind, "
                   "cycle_params, range_start, range_kind, range_count, range_end, date_rules, description, "
                   "computer_name, client_run, status, next_run) VALUES (:job, :prog, :comp, :usr, :db, :sprog, :kind, "
                   ":mode, :rt, :sub, :rcp, :gk, :ext, :per, :ct, :ck, :cp, :rs, :rk, :rc, :re, :dr, :desc, :pc, :cr, "
                   ":st, :nr)",
                   {Variant(jobNo), env[1], env[4], env[5], env[6], env[8], env[9], Variant(mode),
                    Variant(TimeText(runTime)), Variant(TimeText(now)), env[12],
                    envCount >= 13 ? env[13] : Variant::Null(), envCount >= 14 ? env[14] : Variant::Null(),
                    Variant(periodic ? 1 : 0), cycleTime, cycleKind, cycleParams, rangeStart, rangeKind, rangeCount,
                    rangeEnd, dateRules, Variant(description), Variant(computer), Variant(clientRun ? 1 : 0),
                    Variant(clientRun ? "client" : "waiting"),
                    clientRun ? Variant::Null() : Variant(TimeText(mode == 2 ? runTime : now))});
            // A client's run is entered together with the job. Its number is the day plus "0001",
            // which UpdateStatus1 derives again from the job number.
            if (clientRun)
                s.Exec("INSERT INTO runs (job_no, run_no, status, started_at, runner) VALUES (:j, :r, 'client', :t, :c)",
                       {Variant(jobNo), Variant(day + "0001"), Variant(TimeText(now)), Variant(computer)});
            return jobNo;
        });
        // Called only after the commit call has returned, so that a runner woken by it can find
        // the job.
        if (FOnSubmitted) FOnSubmitted();
        return answer.AsString();
    } catch (const Exception& e) {
        Fail(e.Message());
        return "ERROR";
    }
}

// Stores the message log and its time for the first run of a job's day. Unlike the scheme calls
// and Submit, it reports errors by raising them. A null or empty log is accepted.
void TdmReportCounter::UpdateStatus1(const Variant& jobNoArg, const Variant& logArg, const Variant& whenArg) {
    const Variant& jobNo = jobNoArg.Deref();
    const Variant& log = logArg.Deref();
    const Variant& when = whenArg.Deref();
    if (jobNo.VarType() != varString && jobNo.VarType() != varOleStr) throw Exception("The job number must be a text");
    if (log.VarType() != varString && log.VarType() != varOleStr && !log.IsNull() && !log.IsEmpty())
        throw Exception("The message log must be a text");
    TDateTime at;
    try {
        // Accepts whatever converts to a date; a failed conversion is raised again with a message
        // that names the argument.
        at = when.AsDate();
    } catch (const Exception&) {
        throw Exception("The status time must be a date and time");
    }
    const AnsiString job = Trim(jobNo.AsString());
    // The first eight characters are needed as the day; anything shorter cannot be a job number.
    if (job.size() < 8) throw Exception("There is no job \"" + job + "\"");
    // Job 20240305000007 gives run 202403050001, the same number that Submit enters for a client's
    // run.
    const AnsiString run = job.substr(0, 8) + "0001";
    FStore->Transaction([&](TStoreSession& s) {
        auto found = s.Query("SELECT client_run FROM jobs WHERE job_no = :j", {Variant(job)});
        if (found.empty()) throw Exception("There is no job \"" + job + "\"");
        // Serves both statements below, which must therefore name their parameters in the same
        // order: log, time, job, run.
        const TStoreParams values{Variant(VarToStr(log)), Variant(TimeText(at)), Variant(job), Variant(run)};
        // A count of 0 means that the run is not there yet. It is then created for a client's job
        // and is an error for any other.
        if (s.Exec("UPDATE runs SET log = :l, log_time = :t WHERE job_no = :j AND run_no = :r", values) == 0) {
            // The runner numbers the runs of the jobs it runs; only a client's own run is made here.
            if (found[0][0].AsInteger() != 1) throw Exception("The job \"" + job + "\" has no run " + run + " yet");
            s.Exec("INSERT INTO runs (log, log_time, job_no, run_no, status) VALUES (:l, :t, :j, :r, 'client')", values);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The object of this process

namespace {
// Guards ProcessStores. It is held while a store is opened, so two objects created at once cannot
// open the same database twice.
std::mutex ProcessStoreLock;
// One store per database, kept for the life of the process.
std::map<AnsiString, std::shared_ptr<TStore>> ProcessStores;
// The job runner of this process, started by the first object and stopped at exit.
std::once_flag ProcessRunnerOnce;
// Null until the runner has started, if it is disabled or failed to start, and again once the
// process is ending.
std::unique_ptr<TJobRunnerThread> ProcessRunner;
// Guards the pointer above, which submitting threads use while start or exit may be changing it.
std::mutex ProcessRunnerLock;

// Takes the runner out under the lock but destroys it outside, so that a thread calling
// WakeProcessRunner meanwhile finds null instead of waiting for the runner to end.
void StopProcessRunner() {
    std::unique_ptr<TJobRunnerThread> runner;
    {
        std::lock_guard<std::mutex> guard(ProcessRunnerLock);
        runner = std::move(ProcessRunner);
    }
    runner.reset();
}

// Does nothing without a runner; the job then simply stays in the store as waiting.
void WakeProcessRunner() {
    std::lock_guard<std::mutex> guard(ProcessRunnerLock);
    if (ProcessRunner) ProcessRunner->Wake();
}

// Runs once per process, with the settings of the first object created. The exceptions handled
// here end in the alert log, so the object is still created without a runner, and the start is not
// tried again.
void StartProcessRunner(const TSchedraIniS& ini) {
    std::call_once(ProcessRunnerOnce, [&] {
        try {
            const TRunnerSettings settings = TRunnerSettings::FromServerIni(ini);
            // Leaves before any thread exists; the process then only stores jobs.
            if (!settings.Enabled) return;
            auto runner = StartJobRunner(TStoreConfig::FromServerIni(ini), settings);
            {
                std::lock_guard<std::mutex> guard(ProcessRunnerLock);
                ProcessRunner = std::move(runner);
            }
            // Registered after the runner's own statics exist, so it stops before they go.
            std::atexit(StopProcessRunner);
        } catch (const Exception& e) {
            WriteAlertLog("AppServer", "the job runner did not start: " + e.Message(), 'D');
        } catch (const std::exception& e) {
            WriteAlertLog("AppServer", AnsiString("the job runner did not start: ") + e.what(), 'D');
        }
    });
}
} // namespace

// Builds the object from this machine's configuration. Each call reads it anew, but a store
// already open for the same database is used again.
IDispatch* CreateReportCounterFromConfig() {
    std::shared_ptr<TStore> store;
    unsigned codePage = 936;
    try {
        const TSchedraIniS ini;
        TStoreConfig config = TStoreConfig::FromServerIni(ini);
        codePage = config.CodePage;
        // Kind, database, host, port and user together identify a store; the separator keeps
        // neighbouring parts from running together.
        const AnsiString key = std::to_string(static_cast<int>(config.Kind)) + "|" + config.Database + "|" +
                               config.Host + "|" + std::to_string(config.Port) + "|" + config.User;
        std::lock_guard<std::mutex> guard(ProcessStoreLock);
        // Adds an empty entry for a new key. If opening fails the entry stays empty, and the next
        // call tries again.
        auto& kept = ProcessStores[key];
        if (!kept) kept = TStore::Open(config);
        store = kept;
        // Comes after the store has been opened, so a database that cannot be reached does not use
        // up the single start.
        StartProcessRunner(ini);
    } catch (const Exception& e) {
        throw EOleSysError("The application server cannot open the suite database: " + e.Message(), E_UNEXPECTED);
    }
    auto* object = new TdmReportCounter(store, codePage);
    // Connects submissions to the runner. An object built directly through the constructor has no
    // such hook unless its creator sets one.
    object->SetOnSubmitted(&WakeProcessRunner);
    return object;
}
