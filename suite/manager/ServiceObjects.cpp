// Counter, Validator and F2Window.
#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/CodePage.h"
#include "suite/manager/F2Forms.h"
#include "suite/manager/Manager.h"
#include "suite/manager/SuiteTables.h"

namespace {

// The elements of a parameter argument as texts: an array's elements, or the value itself.
std::vector<std::string> ParamTexts(const TManagerContext& context, const Variant& params, size_t count) {
    std::vector<std::string> texts;
    // An array of more than one dimension adds no texts, so its parameters all end up empty.
    const Variant& p = params.Deref();
    if (p.IsArray() && p.DimCount() == 1)
        for (int i = p.LowBound(); i <= p.HighBound(); ++i) {
            // Empty, Null and nested array elements become empty texts rather than being skipped,
            // so later parameters keep their positions.
            const Variant& element = p[i].Deref();
            texts.push_back(element.IsEmpty() || element.IsNull() || element.IsArray() ? std::string()
                                                                                      : context.FromCaller(element));
        }
    else if (!p.IsEmpty() && !p.IsNull() && !p.IsArray())
        texts.push_back(context.FromCaller(p));
    // The result has exactly count entries, one for each parameter the statement expects. With
    // count 2, a single "A" becomes "A" and "", and a third value is dropped.
    texts.resize(std::max(count, texts.size()));
    texts.resize(count);
    return texts;
}

Variant RowArray(const TManagerContext& context, const std::vector<TSuiteValue>& row, size_t count) {
    std::vector<Variant> elements;
    // Stops at count, so columns behind it can serve as filters without reaching the caller.
    for (size_t i = 0; i < count && i < row.size(); ++i)
        elements.push_back(context.ToVariant(row[i]));
    return VarArrayOf(elements);
}

bool HasProduct(const std::string& products, int productId) {
    // An empty list admits every product. Entries are compared as whole texts, so product 3
    // matches "1, 3" but neither "13" nor "03".
    const std::vector<std::string> listed = SplitCommaList(products);
    return listed.empty() || std::find(listed.begin(), listed.end(), std::to_string(productId)) != listed.end();
}

// ---- Counter ---------------------------------------------------------------------------------

class TCounter : public TAutoObject {
    KR_CLASS(TCounter, TAutoObject)
public:
    explicit TCounter(std::shared_ptr<TManagerContext> context) : FContext(std::move(context)) {
        RegisterMethod("GetSysInfo", [this](TArgs& a) { return SysInfo(a[0]); });
        RegisterMethod("GetCounter", [this](TArgs& a) {
            // The name is trimmed and compared in upper case; a name that is not known answers
            // Unassigned instead of raising.
            const AnsiString name = UpperCase(Trim(VarToStr(a[0])));
            if (name == "SIMPLESQL") return SimpleSql(a[1]);
            return Variant();
        });
    }

private:
    Variant SysInfo(const Variant& company) {
        const TSuiteRows rows = FContext->Database().Select(
            "SELECT MA002, MA003 FROM ADMMA WHERE MA001 = ? ORDER BY MA002", {FContext->FromCaller(company)});
        // The first index is the column (0 for MA002, 1 for MA003) and the second is the row, so
        // the third company entry is found at {0, 2} and {1, 2}. With no rows the upper row bound
        // is -1.
        Variant table = VarArrayCreate({0, 1, 0, static_cast<int>(rows.Rows.size()) - 1}, varVariant);
        for (size_t i = 0; i < rows.Rows.size(); ++i) {
            table.At({0, static_cast<int>(i)}) = FContext->ToCaller(rows.Rows[i][0].TextValue);
            table.At({1, static_cast<int>(i)}) = FContext->ToCaller(rows.Rows[i][1].TextValue);
        }
        return table;
    }

    // [statement, columns]: the rows of one read-only SELECT over the allowed tables, each row
    // the values of the named columns (a comma list; empty: every column); no rows: Unassigned.
    Variant SimpleSql(const Variant& params) {
        const std::vector<std::string> p = ParamTexts(*FContext, params, 2);
        constexpr size_t MaxRows = 10000;
        // Runs before the wanted columns are checked, because their names are known only from the
        // result.
        const TSuiteRows rows = FContext->Database().SelectRestricted(p[0], FContext->SimpleSqlTables(), MaxRows);
        std::vector<size_t> picked;
        for (const std::string& column : SplitCommaList(p[1])) {
            // The column count serves as the "not found" mark. The search does not stop at a hit,
            // so of two columns with the same name the last one is picked.
            size_t found = rows.Columns.size();
            for (size_t c = 0; c < rows.Columns.size(); ++c)
                if (SameText(rows.Columns[c], column)) found = c;
            // An unknown column raises, since leaving it out would shift the values after it and
            // the caller reads them by position.
            if (found == rows.Columns.size())
                throw ESuiteDbError("The statement has no column " + column);
            picked.push_back(found);
        }
        // A list holding only commas or blanks also ends here and picks every column in the
        // statement's order.
        if (picked.empty())
            for (size_t c = 0; c < rows.Columns.size(); ++c)
                picked.push_back(c);
        // Comes after the column check, so a misspelt column raises even when no row was found.
        if (rows.Rows.empty()) return {};
        std::vector<Variant> answer;
        for (const auto& row : rows.Rows) {
            std::vector<Variant> values;
            for (size_t c : picked)
                values.push_back(FContext->ToVariant(row[c]));
            answer.push_back(VarArrayOf(values));
        }
        return VarArrayOf(answer);
    }

    std::shared_ptr<TManagerContext> FContext;
};

// ---- Validator -------------------------------------------------------------------------------

class TValidator : public TAutoObject {
    KR_CLASS(TValidator, TAutoObject)
public:
    // FProductID is read through FContext, not through the parameter, which has been moved from by
    // then. This relies on FContext being declared before FProductID.
    explicit TValidator(std::shared_ptr<TManagerContext> context)
        : FContext(std::move(context)), FProductID(FContext->ProductID()) {
        // Setting the product changes this validator only; the context keeps the configured one.
        RegisterProperty(
            "ProductID", [this] { return Variant(FProductID); },
            [this](const Variant& v) { FProductID = v.AsInteger(); });
        // The limit is kept as it was given and parsed on each lookup, so a new value takes effect
        // at the next call.
        RegisterProperty(
            "BaseLimited", [this] { return FBaseLimited; }, [this](const Variant& v) { FBaseLimited = v; });
        RegisterMethod("CheckValue", [this](TArgs& a) { return Find(a, false); });
        RegisterMethod("QueryData", [this](TArgs& a) { return Find(a, true); });
    }

private:
    // (table, key, DbName, params, result): CheckValue answers the first record as one array,
    // QueryData every record as an array of arrays. An unknown table or key, or a database that
    // cannot be read, is false with the result Unassigned.
    bool Find(TArgs& a, bool all) {
        const TCheckDef* check = FindCheck(VarToStr(a[0]), VarToStr(a[1]));
        // Cleared before the first return, so that every false answer leaves the result
        // Unassigned.
        a.SetOut(4, Variant());
        if (!check) return false;
        const std::vector<std::string> params = ParamTexts(*FContext, a[3], static_cast<size_t>(check->ParamCount));
        TSuiteRows rows;
        try {
            // Only database errors become a false answer; other exceptions go on to the caller.
            rows = FContext->Database().Select(check->Sql, params);
        } catch (const ESuiteDbError&) {
            return false;
        }
        const TDataLimit limit = ParseDataLimit(*FContext, FBaseLimited);
        std::vector<Variant> found;
        for (const auto& row : rows.Rows) {
            // A negative element number means that the check has no product column. The same holds
            // for CodeElement below.
            if (check->ProductElement >= 0 && !HasProduct(row[static_cast<size_t>(check->ProductElement)].TextValue, FProductID))
                continue;
            if (check->CodeElement >= 0 && limit.Limits(check->Table) &&
                !limit.Allows(row[static_cast<size_t>(check->CodeElement)].TextValue))
                continue;
            found.push_back(RowArray(*FContext, row, static_cast<size_t>(check->Answered)));
            // CheckValue stops at the first record that passed both filters, which need not be the
            // first one read.
            if (!all) break;
        }
        if (found.empty()) return false;
        // QueryData wraps even a single record: [[code, name]], where CheckValue gives [code,
        // name].
        a.SetOut(4, all ? VarArrayOf(found) : found[0]);
        return true;
    }

    std::shared_ptr<TManagerContext> FContext;
    int FProductID;
    Variant FBaseLimited;
};

// ---- F2Window --------------------------------------------------------------------------------

class TF2Window : public TAutoObject {
    KR_CLASS(TF2Window, TAutoObject)
public:
    explicit TF2Window(std::shared_ptr<TManagerContext> context) : FContext(std::move(context)) {
        RegisterMethod("F2GetData", [this](TArgs& a) { return GetData(a[0]); });
        RegisterMethod("ShowInputDay", [this](TArgs& a) { return InputDay(a[0]); });
        RegisterMethod("GetPhrase", [this](TArgs& a) { return Phrase(a[0]); });
    }

private:
    // Texts for the windows are converted without naming a code page, while answers to the caller
    // go through ToCaller and the database code page.
    static AnsiString Shown(const std::string& utf8) { return Utf8ToAnsi(utf8); }

    // The 19-element lookup array: 0 table, 1 key, 2 params, 3 multi, 4 current text, 5 company,
    // 6 DbName, 7 window, 8-13 fixed, 14 data limit, 15 right 2 (multiple choice), 16 right 1
    // (lookup at all), 17 manager, 18 user.
    Variant GetData(const Variant& request) {
        const Variant& r = request.Deref();
        // The bounds must span at least 17 elements, up to the lookup right at 16: bounds 0 to 16
        // pass, 0 to 15 raise. Elements 17 and 18 may be missing.
        if (!r.IsArray() || r.DimCount() != 1 || r.HighBound() - r.LowBound() < 16)
            throw EOleSysError("F2GetData takes one array of 19 elements", DISP_E_BADPARAMCOUNT);
        // Counts from the array's lower bound, so arrays starting at 1 work too. An index past the
        // end gives an empty value, which is static because a reference to it is returned.
        auto at = [&r](int index) -> const Variant& {
            static const Variant none;
            return r.LowBound() + index <= r.HighBound() ? r[r.LowBound() + index].Deref() : none;
        };
        // An empty or Null element takes the value of missing; one that cannot be read as a
        // Boolean raises with its number.
        auto flag = [&at](int index, bool missing) {
            const Variant& v = at(index);
            if (v.IsEmpty() || v.IsNull()) return missing;
            try {
                return v.AsBoolean();
            } catch (const Exception&) {
                throw EOleSysError("F2GetData: element " + IntToStr(index) + " is not a Boolean", DISP_E_BADPARAMCOUNT);
            }
        };
        const TLookupDef* lookup = FindLookup(VarToStr(at(0)), VarToStr(at(1)));
        if (!lookup) return {};
        // Rights that are left empty count as granted.
        const bool rightToLook = flag(16, true);
        const bool rightToChooseMany = flag(15, true);
        // Tested after the lookup was found, so an unknown lookup ends without a message.
        if (!rightToLook) {
            MessageDlg(Utf8ToAnsi(FContext->MessageUtf8("W", "900002")), mtWarning, {mbOK}, 0);
            return {};
        }
        const std::vector<std::string> params = ParamTexts(*FContext, at(2), static_cast<size_t>(lookup->ParamCount));
        TSuiteRows rows;
        try {
            rows = FContext->Database().Select(lookup->Sql, params);
        } catch (const ESuiteDbError&) {
            return {};
        }
        const TDataLimit limit = ParseDataLimit(*FContext, at(14));
        // These pointers refer into rows, which must stay unchanged until the answer is built.
        std::vector<const std::vector<TSuiteValue>*> visible;
        // The data limit is compared with the first column, so each lookup statement has to select
        // the code first when its table can be limited.
        for (const auto& row : rows.Rows)
            if (!limit.Limits(lookup->Table) || limit.Allows(row[0].TextValue)) visible.push_back(&row);

        TLookupWindowRequest window;
        window.Caption = lookup->Caption;
        for (const TLookupColumn& column : lookup->Columns) {
            window.Captions.push_back(column.Caption);
            window.Widths.push_back(column.Width);
        }
        // Rows are added in the order of visible, because the window's answer is a list of indexes
        // that is applied to visible again.
        for (const auto* row : visible) {
            std::vector<AnsiString> texts;
            for (const TSuiteValue& value : *row)
                texts.push_back(Shown(value.TextValue));
            window.Rows.push_back(texts);
        }
        const Variant& current = at(4);
        // Goes from the caller's code page through UTF-8 to the encoding of the shown rows.
        window.SearchText = current.IsEmpty() || current.IsNull() ? AnsiString()
                                                                  : Utf8ToAnsi(FContext->FromCaller(current));
        // Multiple choice needs both the request and the right; without the right the window still
        // opens for a single choice.
        window.Multi = flag(3, false) && rightToChooseMany;
        const auto chosen = RunLookupWindow(window);
        // Closing without a choice and choosing nothing both answer Unassigned.
        if (!chosen || chosen->empty()) return {};
        std::vector<Variant> answer;
        // Gives the whole record with all its columns, and a single choice is still an array of
        // arrays.
        for (size_t index : *chosen)
            answer.push_back(RowArray(*FContext, *visible[index], visible[index]->size()));
        return VarArrayOf(answer);
    }

    // [ROC calendar, start "yyyymmdd", DbName] -> "yyyymmdd" or empty.
    Variant InputDay(const Variant& request) {
        const Variant& r = request.Deref();
        bool roc = false;
        AnsiString start;
        if (r.IsArray() && r.DimCount() == 1 && r.HighBound() >= r.LowBound()) {
            const Variant& flag = r[r.LowBound()].Deref();
            try {
                // Unlike the flags of F2GetData, an unreadable calendar flag does not raise but
                // counts as false.
                roc = !flag.IsEmpty() && !flag.IsNull() && flag.AsBoolean();
            } catch (const Exception&) {
                roc = false;
            }
            // The start day is optional; a one-element array, or a request that is no array,
            // leaves it empty.
            if (r.HighBound() > r.LowBound()) start = Trim(VarToStr(r[r.LowBound() + 1]));
        }
        const auto date = RunDateWindow(roc, start);
        return date ? *date : AnsiString();
    }

    // (UserID, DbName, window): the user's phrases, then everyone's; the chosen one or empty.
    Variant Phrase(const Variant& user) {
        TSuiteRows rows;
        try {
            // The CASE puts the user's own phrases (0) before the common ones (1), and MP002
            // orders each group.
            rows = FContext->Database().Select(
                "SELECT MP003 FROM ADMMP WHERE MP001 = ? OR MP001 = '' ORDER BY CASE WHEN MP001 = '' THEN 1 ELSE 0 END, MP002",
                {FContext->FromCaller(user)});
        } catch (const ESuiteDbError&) {
            return AnsiString();
        }
        std::vector<AnsiString> phrases;
        for (const auto& row : rows.Rows)
            phrases.push_back(Shown(row[0].TextValue));
        // Each row adds exactly one phrase, so the chosen index also fits rows.Rows: index 2 is
        // the third row. The answer is converted anew from the UTF-8 text, because the shown text
        // may be in another code page.
        const auto chosen = RunPhraseWindow(phrases);
        return chosen ? FContext->ToCaller(rows.Rows[*chosen][0].TextValue) : AnsiString();
    }

    std::shared_ptr<TManagerContext> FContext;
};

} // namespace

// Objects made with the same context share its one database connection and its code page.
IDispatch* NewCounter(std::shared_ptr<TManagerContext> context) {
    return new TCounter(std::move(context));
}

// Each call makes a validator with its own product and data limit, so callers do not change each
// other's settings.
IDispatch* NewValidator(std::shared_ptr<TManagerContext> context) {
    return new TValidator(std::move(context));
}

IDispatch* NewF2Window(std::shared_ptr<TManagerContext> context) {
    return new TF2Window(std::move(context));
}
