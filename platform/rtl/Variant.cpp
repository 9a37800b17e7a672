/*
 * Implements a tagged value that can hold a number, date, text, automation object, array or
 * reference to another Variant, together with its conversions, comparisons and array operations.
 * The type code decides which union member is alive, so construction, moving and release must
 * change code and member in step. Conversions first follow a by-reference cell to its target, then
 * switch on the type code and raise a cast error when no rule fits. Arrays sit in a block shared
 * between copies: reading goes through VariantAccess::Array, while writing goes through
 * UniqueArray, which first gives the Variant a block of its own. The comparison operators rest on
 * one three-way Compare that reuses the conversions.
 */
#include "platform/rtl/Variant.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

// Items holds as many elements as the product of the dimension lengths, so Bounds and Items must
// change together. A dimension whose high bound is one below its low bound is empty.
struct TVarArrayData {
    TVarType ElementType;
    std::vector<std::pair<int, int>> Bounds; // (low, high) per dimension
    std::vector<Variant> Items;              // the first index varies fastest, as in a safe array
};

// Variant's friend: it lets the free functions here reach the private union without widening the
// public interface.
struct VariantAccess {
    static TVarArrayData& Array(const Variant& v);
    static TVarArrayData& UniqueArray(Variant& v);
    // The new Variant is Unassigned and owns nothing, so the pointer can be constructed straight
    // over the union. FType is set only afterwards and joins the flag with the element code: an
    // array of varVariant gets 0x2000 | 0x000C = 0x200C.
    static Variant MakeArray(std::shared_ptr<TVarArrayData> data) {
        Variant v;
        new (&v.FArray) std::shared_ptr<TVarArrayData>(std::move(data));
        v.FType = varArray | v.FArray->ElementType;
        return v;
    }
    // True counts as -1, so it equals the integer -1 rather than 1 and sorts before False.
    static double Number(const Variant& v) {
        return v.FType == varBoolean ? (v.FBool ? -1 : 0) : v.AsDouble();
    }
    static IDispatch* Dispatch(const Variant& v) { return v.FDispatch; }
};

namespace {

[[noreturn]] void CastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError(Format("Could not convert variant of type (%s) into type (%s)",
                                       {VarTypeAsText(from), VarTypeAsText(to)}));
}

[[noreturn]] void BadIndex() {
    throw EVariantBadIndexError("Variant or safe array index out of bounds");
}

[[noreturn]] void NotAnArray() {
    throw EVariantError("Variant is not an array");
}

[[noreturn]] void ArrayCreateError() {
    throw EVariantArrayCreateError("Error creating variant or safe array");
}

// Dates and Booleans count as numbers here. varEmpty does not, so callers that read Unassigned as
// zero test for it separately.
bool IsNumericType(TVarType t) {
    switch (t) {
    case varSmallint:
    case varInteger:
    case varDouble:
    case varDate:
    case varBoolean:
    case varByte:
        return true;
    default:
        return false;
    }
}

bool IsTextType(TVarType t) {
    return t == varString || t == varOleStr;
}

// Texts read as Booleans and numbers the way Delphi's variant conversions read them.
bool TextToBoolean(const AnsiString& s, bool& value) {
    // The comma expression stores the value and then returns true for "recognized"; the False line
    // below therefore also returns true. Case is ignored.
    if (SameText(s, "True")) return value = true, true;
    if (SameText(s, "False")) return value = false, true;
    double d;
    // Other text must be a number: "0" gives False, "2.5" gives True, and "abc" is refused.
    if (!TryStrToFloat(s, d)) return false;
    value = d != 0;
    return true;
}

// Numbers are tried first, so the fallback only matters for the words: "True" becomes -1 and
// "False" 0.
bool TextToDouble(const AnsiString& s, double& value) {
    if (TryStrToFloat(s, value)) return true;
    bool b;
    if (!TextToBoolean(s, b)) return false;
    value = b ? -1 : 0;
    return true;
}

// Gives the starting value for array elements. A code without a case, such as varNull or one
// carrying a flag, cannot be an element type and raises.
Variant ZeroOf(TVarType type) {
    switch (type) {
    case varVariant:
        return Variant();
    case varSmallint:
        return Variant(SmallInt(0));
    case varInteger:
        return Variant(0);
    case varDouble:
        return Variant(0.0);
    case varDate:
        return Variant::FromDate(0);
    case varOleStr:
        return Variant(WideString());
    case varDispatch:
        return Variant(static_cast<IDispatch*>(nullptr));
    case varBoolean:
        return Variant(false);
    case varByte:
        return Variant(Byte(0));
    case varString:
        return Variant(AnsiString());
    default:
        ArrayCreateError();
    }
}

// Far more elements than any real array holds is a broken size, refused before allocating.
constexpr size_t MaxElements = size_t(1) << 26;

// Multiplies the dimension lengths: (1, 2) and (0, 5) give 2 * 6 = 12. Callers must have checked
// that high is at least low - 1, because a smaller one would wrap to a huge unsigned length.
size_t ElementCount(const std::vector<std::pair<int, int>>& bounds) {
    size_t count = 1;
    for (auto [low, high] : bounds) {
        // Widened before subtracting, since the distance between two int bounds may not fit in an
        // int.
        const size_t n = static_cast<size_t>(static_cast<long long>(high) - low + 1);
        // Dividing the limit keeps the multiplication below from overflowing. The zero test avoids
        // dividing by an empty dimension, which makes the whole count 0.
        if (n != 0 && count > MaxElements / n) ArrayCreateError();
        count *= n;
    }
    return count;
}

// Turns one index per dimension into a position in Items. With bounds (1, 2) and (0, 5), indexes
// (2, 3) give (2 - 1) * 1 + (3 - 0) * 2 = 7. The stride grows by each dimension's length after
// that dimension is used. No index passes the check in an empty dimension.
size_t Offset(const TVarArrayData& data, std::initializer_list<int> indexes) {
    if (indexes.size() != data.Bounds.size()) BadIndex();
    size_t offset = 0, stride = 1;
    auto bound = data.Bounds.begin();
    for (int index : indexes) {
        if (index < bound->first || index > bound->second) BadIndex();
        offset += static_cast<size_t>(static_cast<long long>(index) - bound->first) * stride;
        stride *= static_cast<size_t>(static_cast<long long>(bound->second) - bound->first + 1);
        ++bound;
    }
    return offset;
}

// Rounds before checking the range, so 2.5 gives 2, 3.5 gives 4, and 2147483647.4 still fits.
int CheckedInt(double d, TVarType from) {
    d = std::nearbyint(d); // rounds half to even, as Delphi's variant conversion does
    // Written as a negated "in range" test so that NaN, for which both comparisons are false,
    // raises too. The test must precede the cast, which is undefined for a value outside int.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
        CastError(from, varInteger);
    return static_cast<int>(d);
}

} // namespace

// The returned block may be shared with other Variants although the reference is not const; use it
// for reading only and go through UniqueArray to write.
TVarArrayData& VariantAccess::Array(const Variant& v) {
    const Variant& d = v.Deref();
    if (!(d.FType & varArray)) NotAnArray();
    return *d.FArray;
}

// Copy on write: when another Variant also holds the block, bounds and elements are cloned first,
// so the change stays invisible to that Variant. Elements that are arrays themselves remain shared
// until they are written in turn.
TVarArrayData& VariantAccess::UniqueArray(Variant& v) {
    Variant& d = v.Deref();
    if (!(d.FType & varArray)) NotAnArray();
    if (d.FArray.use_count() > 1) d.FArray = std::make_shared<TVarArrayData>(*d.FArray);
    return *d.FArray;
}

// ---- construction ------------------------------------------------------------------------

void Variant::Release() noexcept {
    // The array bit is tested as a flag because the code also carries the element type: an array
    // of varString is 0x2100. Afterwards FType still names a destroyed member, so it must be reset
    // before the Variant is used again.
    if (FType & varArray)
        FArray.~shared_ptr();
    else if (FType == varString)
        FStr.~AnsiString();
    else if (FType == varOleStr)
        FWStr.~WideString();
    else if (FType == varDispatch && FDispatch)
        FDispatch->Release();
}

// The union destroys nothing by itself, so a text or pointer that has been moved from still needs
// its explicit destructor call.
void Variant::TakeOwned(Variant& other) noexcept {
    const TVarType type = other.FType;
    if (type & varArray) {
        new (&FArray) std::shared_ptr<TVarArrayData>(std::move(other.FArray));
        other.FArray.~shared_ptr();
    } else if (type == varString) {
        new (&FStr) AnsiString(std::move(other.FStr));
        other.FStr.~AnsiString();
    } else if (type == varOleStr) {
        new (&FWStr) WideString(std::move(other.FWStr));
        other.FWStr.~WideString();
    } else {
        FDispatch = other.FDispatch; // the reference moves with it
    }
    FType = type;
    // Without this, other's destructor would release the same value a second time.
    other.FType = varEmpty;
}

Variant::Variant(const Variant& other) : FType(varEmpty), FDouble(0) {
    const TVarType type = other.FType;
    // Copying an array only adds an owner to the shared block; the elements are not copied until
    // one side writes.
    if (type & varArray)
        new (&FArray) std::shared_ptr<TVarArrayData>(other.FArray);
    else if (type == varString)
        new (&FStr) AnsiString(other.FStr);
    else if (type == varOleStr)
        new (&FWStr) WideString(other.FWStr);
    else {
        // Covers every kind held as plain bytes. A by-reference cell copies its pointer, so the
        // copy refers to the same target; an object pointer needs the extra reference counted
        // below.
        std::memcpy(static_cast<void*>(&FDouble), static_cast<const void*>(&other.FDouble), sizeof(double));
        if (type == varDispatch && FDispatch) FDispatch->AddRef();
    }
    FType = type;
}

// The copy is made in full before anything is released, so an exception while copying leaves this
// Variant unchanged.
Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this == &other) return *this;
    // A by-reference cell owns nothing and takes this path as well: the cell is replaced and its
    // target stays untouched.
    if (!Owns(FType)) {
        // Nothing this Variant lets go of can hold other: take its parts directly.
        TakeFrom(other);
        return *this;
    }
    Variant taken(std::move(other)); // other may live in this Variant's array
    // Destroying the array here would destroy other with it if other were one of its elements, so
    // its value must already be in taken.
    Release();
    // Restores the state TakeFrom expects: a Variant that holds nothing.
    FType = varEmpty;
    TakeFrom(taken);
    return *this;
}

// FDouble is zeroed before the smaller member is set, so the eight bytes that copies and moves
// transfer are filled whichever member is in use.
Variant::Variant(bool value) : FType(varBoolean), FDouble(0) {
    FBool = value;
}
Variant::Variant(Byte value) : FType(varByte), FDouble(0) {
    FByte = value;
}
Variant::Variant(SmallInt value) : FType(varSmallint), FDouble(0) {
    FSmall = value;
}
Variant::Variant(int value) : FType(varInteger), FDouble(0) {
    FInt = value;
}
Variant::Variant(double value) : FType(varDouble), FDouble(value) {}
// A null pointer becomes an empty varString, not Null or Unassigned.
Variant::Variant(const char* value) : FType(varString), FStr(value ? value : "") {}
Variant::Variant(const AnsiString& value) : FType(varString), FStr(value) {}
Variant::Variant(const char16_t* value) : FType(varOleStr), FWStr(value ? value : u"") {}
Variant::Variant(const WideString& value) : FType(varOleStr), FWStr(value) {}
Variant::Variant(AnsiString&& value) : FType(varString), FStr(std::move(value)) {}
Variant::Variant(WideString&& value) : FType(varOleStr), FWStr(std::move(value)) {}
// The reference added here is given back by Release. A null pointer keeps the type varDispatch but
// counts nothing.
Variant::Variant(IDispatch* value) : FType(varDispatch), FDouble(0) {
    FDispatch = value;
    if (value) value->AddRef();
}

Variant Variant::Null() {
    Variant v;
    v.FType = varNull;
    return v;
}

// Dates and doubles share FDouble, so only the type code has to change.
Variant Variant::FromDate(TDateTime value) {
    Variant v(value);
    v.FType = varDate;
    return v;
}

// Taking target.Deref() keeps cells from chaining, which is why a single Deref always reaches the
// value. The code 0x400C is not an owning type, so destroying the cell leaves the target alone.
Variant Variant::ByRef(Variant& target) {
    Variant v;
    v.FType = varByRef | varVariant;
    v.FRef = &target.Deref();
    return v;
}

// ---- inspection --------------------------------------------------------------------------

bool Variant::IsEmpty() const {
    return Deref().FType == varEmpty;
}
bool Variant::IsNull() const {
    return Deref().FType == varNull;
}
bool Variant::IsArray() const {
    return (Deref().FType & varArray) != 0;
}

// ---- conversions -------------------------------------------------------------------------

bool Variant::AsBoolean() const {
    // Null, objects and arrays match no case and end at the CastError below, as does text that is
    // neither a Boolean word nor a number.
    const Variant& v = Deref();
    switch (v.VarType()) {
    case varEmpty:
        return false;
    case varBoolean:
        return v.FBool;
    case varByte:
        return v.FByte != 0;
    case varSmallint:
        return v.FSmall != 0;
    case varInteger:
        return v.FInt != 0;
    case varDouble:
    case varDate:
        return v.FDouble != 0;
    case varString:
    case varOleStr: {
        bool b;
        if (TextToBoolean(v.AsString(), b)) return b;
        break;
    }
    }
    CastError(v.VarType(), varBoolean);
}

int Variant::AsInteger() const {
    const Variant& v = Deref();
    switch (v.VarType()) {
    case varEmpty:
        return 0;
    case varBoolean:
        // True is -1, as in the text conversion and in comparisons, so it survives a round trip
        // through Integer.
        return v.FBool ? -1 : 0;
    case varByte:
        return v.FByte;
    case varSmallint:
        return v.FSmall;
    case varInteger:
        return v.FInt;
    case varDouble:
    case varDate:
        return CheckedInt(v.FDouble, v.VarType());
    case varString:
    case varOleStr: {
        AnsiString s = v.AsString();
        int i;
        // Plain integers are tried first; other text goes through a double, so "2.5" gives 2 and
        // "True" gives -1.
        if (TryStrToInt(s, i)) return i;
        double d;
        if (TextToDouble(s, d)) return CheckedInt(d, v.VarType());
        break;
    }
    }
    CastError(v.VarType(), varInteger);
}

double Variant::AsDouble() const {
    const Variant& v = Deref();
    switch (v.VarType()) {
    case varDouble:
    case varDate:
        return v.FDouble;
    case varString:
    case varOleStr: {
        double d;
        if (TextToDouble(v.AsString(), d)) return d;
        CastError(v.VarType(), varDouble);
    }
    default:
        // Doubles and dates were returned above, so only Unassigned, Booleans and integer types
        // get here, and passing through AsInteger loses nothing.
        if (v.VarType() == varEmpty || IsNumericType(v.VarType())) return v.AsInteger();
    }
    CastError(v.VarType(), varDouble);
}

TDateTime Variant::AsDate() const {
    const Variant& v = Deref();
    if (IsTextType(v.VarType())) {
        AnsiString s = v.AsString();
        TDateTime d;
        // Text is read as a date first and only then as a day count, which must lie in the valid
        // date range.
        if (TryStrToDateTime(s, d) || (TryStrToFloat(s, d) && IsDateInRange(d))) return d;
        CastError(v.VarType(), varDate);
    }
    // A number is taken directly as the day count: 1.5 is noon on 1899-12-31. Unassigned gives 0.
    if (v.VarType() == varEmpty || IsNumericType(v.VarType())) return v.AsDouble();
    CastError(v.VarType(), varDate);
}

// The view points into this Variant's own text, so it must not be used after the Variant is
// changed or destroyed.
std::string_view Variant::StringBytes() const {
    const Variant& v = Deref();
    return v.VarType() == varString ? std::string_view(v.FStr) : std::string_view();
}

AnsiString Variant::AsString() const {
    const Variant& v = Deref();
    switch (v.VarType()) {
    case varEmpty:
        return AnsiString();
    case varBoolean:
        return v.FBool ? "True" : "False";
    case varByte:
    case varSmallint:
    case varInteger:
        return IntToStr(v.AsInteger());
    case varDouble:
        return FloatToStr(v.FDouble);
    case varDate:
        return DateTimeToStr(v.FDouble);
    case varString:
        return v.FStr;
    case varOleStr:
        return WideToAnsi(v.FWStr);
    }
    // Null, objects and arrays arrive here; VarToStr tests for Null beforehand to avoid this
    // error.
    CastError(v.VarType(), varString);
}

WideString Variant::AsWideString() const {
    const Variant& v = Deref();
    if (v.VarType() == varOleStr) return v.FWStr;
    try {
        return AnsiToWide(v.AsString());
    } catch (const EVariantTypeCastError&) {
        // Raised again so that the message names OleStr, the type asked for, instead of the String
        // used on the way.
        CastError(v.VarType(), varOleStr);
    }
}

// Never converts, unlike AsString: even a varOleStr raises. The reference lasts only as long as
// the stored text.
const AnsiString& Variant::StringRef() const {
    const Variant& v = Deref();
    if (v.VarType() != varString) CastError(v.VarType(), varString);
    return v.FStr;
}

const WideString& Variant::WideStringRef() const {
    const Variant& v = Deref();
    if (v.VarType() != varOleStr) CastError(v.VarType(), varOleStr);
    return v.FWStr;
}

// Unassigned reads as no object, while Null raises. A caller that keeps the pointer beyond the
// Variant's life must add its own reference.
IDispatch* Variant::AsDispatch() const {
    const Variant& v = Deref();
    if (v.VarType() == varDispatch) return v.FDispatch;
    if (v.VarType() == varEmpty) return nullptr;
    CastError(v.VarType(), varDispatch);
}

// ---- arrays ------------------------------------------------------------------------------

int Variant::DimCount() const {
    // The test comes first because VariantAccess::Array raises for anything that is not an array.
    return IsArray() ? int(VariantAccess::Array(*this).Bounds.size()) : 0;
}

int Variant::LowBound(int dim) const {
    const TVarArrayData& a = VariantAccess::Array(*this);
    if (dim < 1 || dim > int(a.Bounds.size())) BadIndex();
    return a.Bounds[dim - 1].first;
}

int Variant::HighBound(int dim) const {
    const TVarArrayData& a = VariantAccess::Array(*this);
    if (dim < 1 || dim > int(a.Bounds.size())) BadIndex();
    return a.Bounds[dim - 1].second;
}

Variant& Variant::operator[](int index) {
    return At({index});
}
const Variant& Variant::operator[](int index) const {
    return At({index});
}

// Even a caller that only reads separates a shared block through this form. Fetch the reference
// again after copying the Variant, since an older one points into the block that both then share.
Variant& Variant::At(std::initializer_list<int> indexes) {
    TVarArrayData& a = VariantAccess::UniqueArray(*this);
    return a.Items[Offset(a, indexes)];
}

const Variant& Variant::At(std::initializer_list<int> indexes) const {
    const TVarArrayData& a = VariantAccess::Array(*this);
    return a.Items[Offset(a, indexes)];
}

void Variant::Redim(int highBound) {
    TVarArrayData& a = VariantAccess::UniqueArray(*this);
    // A high bound one below the low bound is allowed and empties the array.
    if (highBound < a.Bounds.back().first - 1) ArrayCreateError();
    // The new bounds are worked out on a copy and stored last, so a refused size or failed
    // allocation leaves the old bounds in force.
    auto bounds = a.Bounds;
    bounds.back().second = highBound;
    // The last index varies slowest, so changing its range only adds or drops elements at the end.
    // Growing (1, 2), (0, 5) to a high bound of 7 goes from 12 to 2 * 8 = 16 elements, and the
    // first 12 keep their places.
    a.Items.resize(ElementCount(bounds), ZeroOf(a.ElementType));
    a.Bounds = std::move(bounds);
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType) {
    return VarArrayCreate(std::vector<int>(bounds), elementType);
}

Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType) {
    // Bounds come in pairs, so 128 numbers allow at most 64 dimensions.
    if (bounds.empty() || bounds.size() % 2 != 0 || bounds.size() > 128) ArrayCreateError();
    auto data = std::make_shared<TVarArrayData>();
    data->ElementType = elementType;
    for (size_t i = 0; i < bounds.size(); i += 2) {
        // Equality with low - 1 passes and makes an empty dimension; this also meets the
        // precondition of ElementCount.
        if (bounds[i + 1] < bounds[i] - 1) ArrayCreateError();
        data->Bounds.emplace_back(bounds[i], bounds[i + 1]);
    }
    if (elementType == varVariant)
        data->Items.resize(ElementCount(data->Bounds)); // Unassigned, without a copy each
    else
        data->Items.assign(ElementCount(data->Bounds), ZeroOf(elementType));
    return VariantAccess::MakeArray(std::move(data));
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
    return VarArrayOf(std::vector<Variant>(values));
}

// An empty list gives bounds (0, -1), an array with one dimension and no elements.
Variant VarArrayOf(const std::vector<Variant>& values) {
    auto data = std::make_shared<TVarArrayData>();
    data->ElementType = varVariant;
    data->Bounds.emplace_back(0, int(values.size()) - 1);
    data->Items = values;
    return VariantAccess::MakeArray(std::move(data));
}

int VarArrayDimCount(const Variant& v) {
    return v.DimCount();
}
int VarArrayLowBound(const Variant& v, int dim) {
    return v.LowBound(dim);
}
int VarArrayHighBound(const Variant& v, int dim) {
    return v.HighBound(dim);
}
void VarArrayRedim(Variant& v, int highBound) {
    v.Redim(highBound);
}

int VarArrayElementCount(const Variant& v) {
    return int(VariantAccess::Array(v).Items.size());
}
Variant& VarArrayElement(Variant& v, int offset) {
    TVarArrayData& a = VariantAccess::UniqueArray(v);
    // The sign is tested before the cast, which would turn a negative offset into a huge position.
    if (offset < 0 || size_t(offset) >= a.Items.size()) BadIndex();
    return a.Items[size_t(offset)];
}
// Makes the block this Variant's own first, so writes through the pointer do not reach earlier
// copies. Do not read through it when the element count is 0.
Variant* VarArrayLock(Variant& v) {
    return VariantAccess::UniqueArray(v).Items.data();
}
const Variant* VarArrayLock(const Variant& v) {
    return VariantAccess::Array(v).Items.data();
}
const Variant& VarArrayElement(const Variant& v, int offset) {
    const TVarArrayData& a = VariantAccess::Array(v);
    if (offset < 0 || size_t(offset) >= a.Items.size()) BadIndex();
    return a.Items[size_t(offset)];
}

// Reports the code of the Variant itself: a by-reference cell gives 0x400C, whereas VarIsEmpty,
// VarIsNull and VarIsArray look at its target.
TVarType VarType(const Variant& v) {
    return v.VarType();
}
bool VarIsEmpty(const Variant& v) {
    return v.IsEmpty();
}
bool VarIsNull(const Variant& v) {
    return v.IsNull();
}
bool VarIsArray(const Variant& v) {
    return v.IsArray();
}
AnsiString VarToStr(const Variant& v) {
    return v.IsNull() ? AnsiString() : v.AsString();
}
WideString VarToWideStr(const Variant& v) {
    return v.IsNull() ? WideString() : v.AsWideString();
}

// Works on the dereferenced value, so the result is a value of its own even when source is a
// by-reference cell.
Variant VarAsType(const Variant& source, TVarType type) {
    const Variant& v = source.Deref();
    // varVariant accepts whatever is there, arrays and Null included. An array can otherwise only
    // be asked for as the type it already has.
    if (v.VarType() == type || type == varVariant) return v;
    if (v.IsArray()) CastError(v.VarType(), type);
    // Guards the narrowing casts below, which would silently drop high bits: 300 to Byte raises.
    // Fractions are rounded first, so 255.4 still gives 255.
    auto inRange = [&](int value, int low, int high) {
        if (value < low || value > high) CastError(v.VarType(), type);
        return value;
    };
    switch (type) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    case varSmallint:
        return Variant(SmallInt(inRange(v.AsInteger(), -32768, 32767)));
    case varInteger:
        return Variant(v.AsInteger());
    case varDouble:
        return Variant(v.AsDouble());
    case varDate:
        return Variant::FromDate(v.AsDate());
    case varOleStr:
        return Variant(v.AsWideString());
    case varDispatch:
        return Variant(v.AsDispatch());
    case varBoolean:
        return Variant(v.AsBoolean());
    case varByte:
        return Variant(Byte(inRange(v.AsInteger(), 0, 255)));
    case varString:
        return Variant(v.AsString());
    }
    // Reached for a target code without a case, such as an array type asked of a plain value.
    CastError(v.VarType(), type);
}

// The flags are masked off to find the base name and put back as prefixes: 0x2003 gives "Array
// Integer" and 0x400C "ByRef Variant". The table is indexed by type code, so its order must not
// change; varString lies beyond it and is handled apart.
AnsiString VarTypeAsText(TVarType type) {
    static const char* const names[] = {"Empty",    "Null",     "Smallint", "Integer",  "Single",   "Double",
                                        "Currency", "Date",     "OleStr",   "Dispatch", "Error",    "Boolean",
                                        "Variant",  "Unknown",  "Decimal",  "$000F",    "ShortInt", "Byte",
                                        "Word",     "LongWord", "Int64"};
    TVarType base = type & varTypeMask;
    AnsiString result = base < std::size(names) ? AnsiString(names[base])
                        : base == varString     ? AnsiString("String")
                                                : "$" + IntToHex(base, 4);
    if (type & varArray) result = "Array " + result;
    if (type & varByRef) result = "ByRef " + result;
    return result;
}

// ---- comparison --------------------------------------------------------------------------

namespace {

// Unassigned sorts before Null, Null before every value.
int EmptyNullRank(TVarType t) {
    return t == varEmpty ? 0 : t == varNull ? 1 : 2;
}

template <class T> int Order(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// Returns -1, 0 or 1. Both sides are dereferenced first, so cells compare by their targets.
int Compare(const Variant& left, const Variant& right) {
    const Variant& a = left.Deref();
    const Variant& b = right.Deref();
    TVarType ta = a.VarType(), tb = b.VarType();
    int ra = EmptyNullRank(ta), rb = EmptyNullRank(tb);
    // With Unassigned or Null on either side only the ranks count: Unassigned against 0 is 0
    // against 2, hence less and not equal. This comes before the type checks, so even an array can
    // be compared with Null.
    if (ra < 2 || rb < 2) return Order(ra, rb);
    if (ta == varDispatch && tb == varDispatch)
        return Order(VariantAccess::Dispatch(a), VariantAccess::Dispatch(b));
    if (a.IsArray() || ta == varDispatch) CastError(ta, tb);
    if (b.IsArray() || tb == varDispatch) CastError(tb, ta);
    if (IsTextType(ta) && IsTextType(tb)) {
        // Two 8-bit texts compare by their bytes; if either side is wide, both are compared as
        // UTF-16 code units.
        if (ta == varString && tb == varString) return Order(a.AsString(), b.AsString());
        return Order(a.AsWideString(), b.AsWideString());
    }
    // A text against a Boolean reads as a Boolean, against a date as a date, against another
    // number as a number.
    auto number = [](const Variant& v, TVarType other) {
        // Reading the text as a Boolean makes "1" equal to True, as both become -1; read as a
        // number it would be 1 and differ.
        if (IsTextType(v.VarType()) && other == varBoolean) return v.AsBoolean() ? -1.0 : 0.0;
        if (IsTextType(v.VarType()) && other == varDate) return v.AsDate();
        return VariantAccess::Number(v);
    };
    // Each side is converted with the other's type in view, so a text gets the same reading
    // whichever side it stands on.
    return Order(number(a, tb), number(b, ta));
}

} // namespace

// Like the operators below, this can raise, so even an equality test needs operands that Compare
// can convert.
bool operator==(const Variant& a, const Variant& b) {
    return Compare(a, b) == 0;
}
bool operator<(const Variant& a, const Variant& b) {
    return Compare(a, b) < 0;
}
bool operator>(const Variant& a, const Variant& b) {
    return Compare(a, b) > 0;
}
bool operator<=(const Variant& a, const Variant& b) {
    return Compare(a, b) <= 0;
}
bool operator>=(const Variant& a, const Variant& b) {
    return Compare(a, b) >= 0;
}
