#pragma once
// Variant: the automation value type, with Delphi's conversion and comparison rules.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "platform/rtl/Types.h"

class Variant;

// Variant type codes: the OLE values, so that VarType reads as it does in the design.
enum : Word {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varDouble = 0x0005,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varByte = 0x0011,
    varString = 0x0100, // 8-bit text
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
    varByRef = 0x4000,
};
using TVarType = Word;

enum class TInvokeKind { Method, PropertyGet, PropertyPut };

// A late-bound automation object. Reference counted: a Variant holding one keeps a
// reference. Arguments come in call order; an argument passed by reference is a
// by-reference Variant (Variant::ByRef) and writing through it changes the caller's value.
// A missing member or a failing call raises (EOleException in platform/com).
class IDispatch {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual Variant Invoke(const AnsiString& name, TInvokeKind kind, std::vector<Variant>& args) = 0;

protected:
    virtual ~IDispatch() = default;
};

struct TVarArrayData; // bounds and elements of a variant array

class Variant {
public:
    Variant() noexcept; // Unassigned
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    Variant(bool value);
    Variant(Byte value);
    Variant(SmallInt value);
    Variant(int value);
    Variant(double value);
    Variant(const char* value);       // varString
    Variant(const AnsiString& value); // varString
    Variant(AnsiString&& value);      // varString
    Variant(const char16_t* value);   // varOleStr
    Variant(const WideString& value); // varOleStr
    Variant(WideString&& value);      // varOleStr
    Variant(IDispatch* value);        // varDispatch; takes a reference (nullptr: a nil dispatch)

    static Variant Null();
    static Variant FromDate(TDateTime value);
    // A by-reference cell: reads go to target, which must outlive the cell; write through
    // Deref() (assigning to the cell itself replaces the cell). A cell to a cell points at the
    // final target. VarType of a cell is varByRef | varVariant.
    static Variant ByRef(Variant& target);

    // The type code, with varArray set for arrays and varByRef for by-reference cells.
    TVarType VarType() const;
    bool IsEmpty() const; // Unassigned (through a by-reference cell: of its target)
    bool IsNull() const;
    bool IsArray() const;
    bool IsByRef() const;
    // The value a by-reference cell points at; the Variant itself otherwise.
    Variant& Deref();
    const Variant& Deref() const;

    // Conversions with Delphi's rules; a conversion that cannot be made raises
    // EVariantTypeCastError (Null to a number or Boolean included).
    bool AsBoolean() const;
    int AsInteger() const;
    double AsDouble() const;
    TDateTime AsDate() const;
    AnsiString AsString() const;     // numbers as Delphi writes them; Null raises
    // The bytes of a varString value as they are held, without a copy; empty for any other type.
    std::string_view StringBytes() const;
    WideString AsWideString() const; // 8-bit text is read in the ANSI code page
    IDispatch* AsDispatch() const;   // no reference is added
    // The stored text of a varString or varOleStr value (through a by-reference cell too), without
    // a copy; other types raise EVariantTypeCastError.
    const AnsiString& StringRef() const;
    const WideString& WideStringRef() const;

    // Arrays. Dimensions count from 1 as in VarArrayLowBound; indexes are checked against
    // the bounds and raise EVariantBadIndexError when outside them; indexing a non-array raises
    // EVariantError "Variant is not an array". Elements of typed arrays start as that type's
    // zero; what is stored in them is not converted.
    int DimCount() const; // 0 for a non-array
    int LowBound(int dim = 1) const;
    int HighBound(int dim = 1) const;
    Variant& operator[](int index); // one-dimensional arrays
    const Variant& operator[](int index) const;
    Variant& At(std::initializer_list<int> indexes);
    const Variant& At(std::initializer_list<int> indexes) const;
    void Redim(int highBound); // changes the high bound of the last dimension, keeping elements

private:
    // Whether the value holds something to let go of: a text, an array or an automation object.
    static constexpr bool Owns(TVarType t) {
        return (t & varArray) != 0 || t == varString || t == varOleStr || t == varDispatch;
    }
    void Release() noexcept;           // of an owning value; FType is left as it was
    // Moves other's value into this Variant, which holds nothing; other ends Unassigned.
    void TakeFrom(Variant& other) noexcept;
    void TakeOwned(Variant& other) noexcept;

    TVarType FType;
    // Only the member FType names is alive; texts and arrays are constructed in place.
    union {
        bool FBool;
        Byte FByte;
        SmallInt FSmall;
        int FInt;
        double FDouble;
        IDispatch* FDispatch;
        Variant* FRef;
        AnsiString FStr;
        WideString FWStr;
        std::shared_ptr<TVarArrayData> FArray; // copied on write, so arrays have value semantics
    };

    friend struct VariantAccess;
};

inline Variant::Variant() noexcept : FType(varEmpty), FDouble(0) {}
inline Variant::Variant(Variant&& other) noexcept : FType(varEmpty), FDouble(0) {
    TakeFrom(other);
}
inline void Variant::TakeFrom(Variant& other) noexcept {
    if (other.FType == varString) { // the commonest owning kind, kept out of a call
        new (&FStr) AnsiString(std::move(other.FStr));
        other.FStr.~AnsiString();
        FType = varString;
        other.FType = varEmpty;
        return;
    }
    if (Owns(other.FType)) return TakeOwned(other);
    FType = other.FType;
    std::memcpy(static_cast<void*>(&FDouble), static_cast<const void*>(&other.FDouble), sizeof(double));
    other.FType = varEmpty;
}
inline Variant::~Variant() {
    if (FType == varString)
        FStr.~AnsiString();
    else if (Owns(FType))
        Release();
}
inline TVarType Variant::VarType() const {
    return FType;
}
inline bool Variant::IsByRef() const {
    return FType == (varByRef | varVariant);
}
inline Variant& Variant::Deref() {
    return IsByRef() ? *FRef : *this;
}
inline const Variant& Variant::Deref() const {
    return IsByRef() ? *FRef : *this;
}

// Delphi's comparison of variants: numbers by value, texts case-sensitively, Unassigned
// equal to Unassigned, Null equal only to Null; text against number compares as numbers
// when the text is a number (else raises EVariantTypeCastError).
// Unassigned sorts before Null and Null before every value; a text against a date is read as a
// date, against a Boolean as a Boolean. Dispatch values are equal when they are the same object;
// arrays cannot be compared (EVariantTypeCastError).
bool operator==(const Variant& a, const Variant& b);
bool operator<(const Variant& a, const Variant& b);
bool operator>(const Variant& a, const Variant& b);
bool operator<=(const Variant& a, const Variant& b);
bool operator>=(const Variant& a, const Variant& b);

// Bounds are (low, high) pairs, one per dimension: VarArrayCreate({0, 3}, varVariant),
// VarArrayCreate({1, 2, 0, 5}, varVariant) for two dimensions.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType);
// A one-dimensional array with low bound 0.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(const std::vector<Variant>& values);
int VarArrayDimCount(const Variant& v);
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);
void VarArrayRedim(Variant& v, int highBound);
// The elements of an array of any dimension count in storage order (the first index varies
// fastest), for code that walks whole arrays. An offset outside 0..count-1 raises
// EVariantBadIndexError.
int VarArrayElementCount(const Variant& v);
Variant& VarArrayElement(Variant& v, int offset);
const Variant& VarArrayElement(const Variant& v, int offset);
// The first of those elements, for walking them all at once: valid until the array is changed
// other than through the pointer, or copied (the non-const form makes the array v's own first).
Variant* VarArrayLock(Variant& v);
const Variant* VarArrayLock(const Variant& v);
inline void VarArrayUnlock(const Variant&) {}

TVarType VarType(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsNull(const Variant& v);
bool VarIsArray(const Variant& v);
// Null gives the empty text; otherwise AsString.
AnsiString VarToStr(const Variant& v);
WideString VarToWideStr(const Variant& v);
// The value converted to the given type code (a conversion failure raises).
Variant VarAsType(const Variant& v, TVarType type);
// Delphi's type names, as used in conversion error messages: "String", "Integer", "Null", ...
AnsiString VarTypeAsText(TVarType type);
