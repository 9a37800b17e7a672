/*
 * Holds the configuration and the text conversions that the service objects share. The constructor
 * reads the server settings, the client path and the registry once, so later changes there are not
 * seen by a context that already exists. The database is opened by the first call that needs it,
 * and the catalogue lookup uses that same connection. Texts are UTF-8 inside and change to or from
 * the caller's code page only in ToCaller and FromCaller.
 */
#include "suite/manager/ManagerContext.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Modules.h"
#include "platform/win/Registry.h"
#include "runtime/IniFiles.h"
#include "runtime/SchedraIni.h"

namespace {

// GB2312 bytes as Big5 bytes of the Traditional characters, through the suite's conversion
// library; unchanged when it is missing.
AnsiString GbToBig5(const AnsiString& gb) {
    using TConvert = int (*)(const char*, char*, int);
    // Looked up once per process; a failed lookup is remembered as well, and texts then stay in GB
    // bytes.
    static const TConvert convert = [] {
        HMODULE library = LoadLibrary("Krlanguage.dll");
        return library ? reinterpret_cast<TConvert>(GetProcAddress(library, "GBtoBIG5")) : nullptr;
    }();
    if (!convert || gb.empty()) return gb;
    std::string buffer(gb.size() * 2 + 16, '\0');
    const int size = convert(gb.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    // A size outside the buffer counts as a failed conversion, and the GB bytes are answered
    // instead.
    if (size <= 0 || static_cast<size_t>(size) > buffer.size()) return gb;
    return AnsiString(buffer.c_str());
}

} // namespace

std::vector<std::string> SplitCommaList(const std::string& text) {
    std::vector<std::string> entries;
    // Each round moves start past the comma, so "A,,B" gives "A" and "B": the empty middle is
    // skipped, and start 5 ends the loop.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = Trim(text.substr(start, end - start));
        if (!entry.empty()) entries.push_back(entry);
        start = end + 1;
    }
    return entries;
}

TManagerContext::TManagerContext() {
    TSchedraIniS server;
    FServerPath = server.ServerPath();
    // Every setting other than "950" means 936.
    FDBCodePage = server.DBCodePage() == "950" ? 950 : 936;
    for (int i = 0; i < server.WorkDLLPaths()->Count(); ++i) {
        const AnsiString path = server.WorkDLLPaths()->Strings(i);
        if (FPackageFolder.empty() && UpperCase(path).find("S_PKG") != AnsiString::npos) FPackageFolder = path;
    }
    if (FPackageFolder.empty() && server.WorkDLLPaths()->Count() > 0)
        FPackageFolder = server.WorkDLLPaths()->Strings(0);
    if (FPackageFolder.empty() && !FServerPath.empty()) FPackageFolder = FServerPath + "S_PKG/";

    TIniFile ini(server.IniFileName());
    AnsiString tables = ini.ReadString("Manager", "SimpleSQLTables", "KRVINTMA");
    // Upper case is needed because CheckReadOnlySelect compares these names with upper-cased
    // tokens.
    for (const std::string& table : SplitCommaList(tables))
        FSimpleSqlTables.insert(UpperCase(table));

    TSchedraIniC client;
    FClientPath = client.ClientPath();

    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly("Software\\KRV\\Schedra") && reg.ValueExists("ProductID")) {
        try {
            FProductID = reg.GetDataType("ProductID") == rdInteger ? reg.ReadInteger("ProductID")
                                                                   : StrToInt(Trim(reg.ReadString("ProductID")));
        } catch (const Exception&) {
            // a value that is not a number keeps the default
        }
    }
}

TSuiteDb& TManagerContext::Database() {
    if (!FDb) FDb = TSuiteDb::OpenFromServerConfig();
    return *FDb;
}

AnsiString TManagerContext::ToCaller(const std::string& utf8) const {
    // The way to 950 also starts from 936, since GbToBig5 expects GB bytes.
    const AnsiString gb = Utf8ToAnsi(utf8, 936);
    return FDBCodePage == 950 ? GbToBig5(gb) : gb;
}

std::string TManagerContext::FromCaller(const Variant& value) const {
    const Variant& v = value.Deref();
    // A wide string carries its own encoding; other values are read as bytes of the database code
    // page.
    if (v.VarType() == varOleStr) return WideCharToMultiByte(CP_UTF8, v.AsWideString());
    return AnsiToUtf8(VarToStr(v), FDBCodePage);
}

Variant TManagerContext::ToVariant(const TSuiteValue& value) const {
    switch (value.Kind) {
    case TSuiteValue::Null:
        return Variant::Null();
    case TSuiteValue::Integer:
        // Integers beyond 32 bits leave as a double: 3000000000 becomes 3000000000.0, exact up to
        // 2^53.
        if (value.IntValue >= INT32_MIN && value.IntValue <= INT32_MAX) return static_cast<int>(value.IntValue);
        return static_cast<double>(value.IntValue);
    case TSuiteValue::Real:
        return value.RealValue;
    case TSuiteValue::Text:
        break;
    }
    return ToCaller(value.TextValue);
}

std::string TManagerContext::MessageUtf8(const std::string& type, const std::string& number) {
    try {
        const TSuiteRows rows = Database().Select("SELECT MG003 FROM ADMMG WHERE MG001 = ? AND MG002 = ?",
                                                  {UpperCase(Trim(type)), Trim(number)});
        if (!rows.Rows.empty()) return rows.Rows[0][0].TextValue;
    } catch (const Exception&) {
        // answered as an unknown code
    }
    const std::string text = "Message not found in the catalogue: Type= " + type + ", ID= " + number;
    // Doubled percent signs keep the code's own text from acting as a format place: "5%" becomes
    // "5%%".
    return StringReplace(text, "%", "%%", rfReplaceAll);
}
