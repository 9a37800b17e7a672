/*
 * Keeps a registry of classes with their published properties, methods and fields, and reads or
 * writes properties by name through it. TClassRegistrar fills the class table and advances a
 * generation counter; lookups use hash indexes held per thread, which are rebuilt when their
 * generation no longer matches. The typed accessors share one path: find the entry along the
 * ancestor chain, check its kind, then call its getter or go through Store. The Variant accessors
 * choose the conversion from the property's kind instead. The class tables have no lock, so a
 * registration must not overlap a lookup on another thread.
 */
#include "platform/vcl/TypInfo.h"

#include <atomic>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/rtl/FoldedName.h"
#include "platform/rtl/SysUtils.h"

namespace {

// What one class registered itself, without its ancestors' entries. Factory stays null for a class
// registered without one, and CreateComponent then refuses it.
struct TClassData {
    TComponentFactory Factory = nullptr;
    std::deque<TPropInfo> Props; // deques keep the addresses handed out stable
    std::deque<TMethodEntry> Methods;
    std::deque<TFieldEntry> Fields;
};

// A function-local static is built on first use, so registrars running during static
// initialisation find it ready whatever order the files are initialised in.
std::map<TClass, TClassData>& ClassTable() {
    static std::map<TClass, TClassData> table;
    return table;
}

// Keyed by the upper-cased name, which makes class lookup insensitive to case; RegisterClass and
// GetClass must fold names the same way.
std::map<AnsiString, TClass>& ClassNames() {
    static std::map<AnsiString, TClass> names;
    return names;
}

// Returns nullptr for a class that never registered, and the chain walks simply skip such a class.
const TClassData* DataOf(TClass cls) {
    auto& table = ClassTable();
    auto it = table.find(cls);
    return it == table.end() ? nullptr : &it->second;
}

// Entries by name, open addressing: a lookup is one hash of the name and, mostly, one comparison.
template <class E> class TNameIndex {
public:
    // Keeps the first entry added under a name.
    void Add(const E* entry) {
        // Keeps the table at most half full. With 16 slots the eighth entry gives 16, which still
        // fits, and the ninth gives 18, so the table doubles to 32. The first entry gives 2
        // against 0 slots and creates the table.
        if ((FCount + 1) * 2 > FSlots.size()) Grow();
        if (Place(FSlots, FoldedNameHash(entry->Name), entry)) ++FCount;
    }
    const E* Find(std::string_view name) const {
        if (FSlots.empty()) return nullptr;
        // The length is a power of two, so the mask replaces a modulo: with 16 slots a hash of 35
        // starts at slot 3, and slot 15 is followed by slot 0.
        const size_t hash = FoldedNameHash(name), mask = FSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = FSlots[i];
            // An empty slot proves the name absent, because entries are never removed singly. The
            // half-empty table also guarantees that this unbounded loop ends.
            if (!slot.Item) return nullptr;
            // Comparing the full hash first spares the name comparison for most neighbours that
            // merely share a probe sequence.
            if (slot.Hash == hash && SameFoldedName(slot.Item->Name, name)) return slot.Item;
        }
    }

private:
    struct TSlot {
        size_t Hash = 0;
        const E* Item = nullptr;
    };
    // Puts the entry into the first free slot of its probe sequence, or returns false if the name
    // is already there. The slots must not be empty or full.
    static bool Place(std::vector<TSlot>& slots, size_t hash, const E* entry) {
        const size_t mask = slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            TSlot& slot = slots[i];
            if (!slot.Item) {
                slot = TSlot{hash, entry};
                return true;
            }
            if (slot.Hash == hash && SameFoldedName(slot.Item->Name, entry->Name)) return false;
        }
    }
    void Grow() {
        std::vector<TSlot> slots(FSlots.empty() ? 16 : FSlots.size() * 2);
        // Entries are placed afresh because the wider mask changes their positions; the stored
        // hashes save hashing the names again.
        for (const TSlot& slot : FSlots)
            if (slot.Item) Place(slots, slot.Hash, slot.Item);
        FSlots.swap(slots);
    }

    std::vector<TSlot> FSlots; // a power of two long, at most half full
    size_t FCount = 0;
};

// A class's published entries with its ancestors', the nearest class's entry for each name:
// built on first use, built again after any class registers more entries.
struct TChainIndex {
    // Starts at 0 while the global counter starts at 1, so a new index counts as stale and is
    // filled on first use.
    unsigned Generation = 0;
    TNameIndex<TPropInfo> Props;
    TNameIndex<TMethodEntry> Methods;
    TNameIndex<TFieldEntry> Fields;
};

std::atomic<unsigned> RegistrationGeneration{1};

// Walks from the class up to its root. As the index keeps the first entry for a name, a
// descendant's entry hides its ancestor's, and within one class the entry listed first wins. The
// index stores pointers into the registry's deques, not copies.
template <class Entry, class List>
void IndexChain(TClass cls, List TClassData::*list, TNameIndex<Entry>& index) {
    for (TClass c = cls; c; c = c->Parent)
        if (const TClassData* data = DataOf(c))
            for (const Entry& e : data->*list)
                index.Add(&e);
}

// Each thread keeps its own indexes, so that finding an entry takes no lock.
struct TThreadIndexes;
// Reaching it costs no initialisation guard: a thread makes its indexes on its first lookup.
struct TThreadState {
    TThreadIndexes* Indexes = nullptr;
    bool Gone = false; // the thread is ending and its indexes are gone
};
thread_local TThreadState ThreadState;

struct TThreadIndexes {
    std::unordered_map<TClass, TChainIndex> Indexes; // elements stay where they are
    // The indexes of the classes met last: lookups come in runs on one class (a form description sets
    // one object's properties in turn) or go round a few (a walk over a form's components).
    struct TRecent {
        TClass Class = nullptr;
        TChainIndex* Index = nullptr;
    };
    // A small cache in front of the map. Its pointers survive growth of the map because rehashing
    // an unordered_map does not move its elements.
    TRecent Recent[16];
    TThreadIndexes() { ThreadState.Indexes = this; }
    // Marks the thread as finished, so a lookup made by a later destructor takes the slow path
    // instead of touching destroyed indexes.
    ~TThreadIndexes() { ThreadState = TThreadState{nullptr, true}; }
};

// Kept out of line so that the guarded access to the thread_local object stays off the usual path
// of ChainIndexOf.
[[gnu::noinline]] TThreadIndexes* MakeThreadIndexes() {
    thread_local TThreadIndexes indexes;
    return &indexes;
}

// The thread's index of cls, up to date; nullptr while the thread ends (its indexes are gone).
const TChainIndex* ChainIndexOf(TClass cls) {
    TThreadState& state = ThreadState;
    TThreadIndexes* thread = state.Indexes;
    if (!thread) {
        if (state.Gone) return nullptr;
        thread = MakeThreadIndexes();
    }
    // The shift drops the low address bits, which alignment makes much alike. Addresses 0x1230 and
    // 0x1330 both give slot 3; such classes displace each other, which costs a map lookup but not
    // a rebuild.
    TThreadIndexes::TRecent& recent = thread->Recent[(reinterpret_cast<uintptr_t>(cls) >> 4) & 15];
    if (cls != recent.Class) recent = {cls, &thread->Indexes[cls]};
    TChainIndex& index = *recent.Index;
    const unsigned generation = RegistrationGeneration.load(std::memory_order_acquire);
    // A registration for any class makes every index stale, since the new entries may belong to an
    // ancestor. An index is refreshed only when its own class is next looked up.
    if (index.Generation != generation) {
        index = TChainIndex();
        IndexChain(cls, &TClassData::Props, index.Props);
        IndexChain(cls, &TClassData::Methods, index.Methods);
        IndexChain(cls, &TClassData::Fields, index.Fields);
        // Set last: if building is interrupted by an exception, the generation is still 0 and the
        // next lookup starts over.
        index.Generation = generation;
    }
    return &index;
}

template <class Entry, class List>
const Entry* FindInChain(TClass cls, const AnsiString& name, List TClassData::*list,
                         TNameIndex<Entry> TChainIndex::*indexOf) {
    // Null must stop here, because it would match an unused slot of the recent-class cache, whose
    // index pointer is null.
    if (!cls) return nullptr;
    if (const TChainIndex* index = ChainIndexOf(cls)) return (index->*indexOf).Find(name);
    // Reached only while the thread is ending. It searches the registry directly in the same
    // order, nearest class first, so the answer agrees with the index.
    for (TClass c = cls; c; c = c->Parent)
        if (const TClassData* data = DataOf(c))
            for (const Entry& e : data->*list)
                if (SameText(e.Name, name)) return &e;
    return nullptr;
}

// Turns a missing property into an exception, so the accessors below need no check of their own. A
// null object raises the same error.
const TPropInfo& NeedProp(const TObject* obj, const AnsiString& name) {
    const TPropInfo* p = obj ? GetPropInfo(obj, name) : nullptr;
    if (!p) throw EPropertyError(Format("Property %s does not exist", {name}));
    return *p;
}

[[noreturn]] void InvalidType(const TPropInfo& p) {
    throw EPropertyConvertError(Format("Invalid property type: %s", {p.PropType->Name}));
}

// Every write in this file passes through here, so a property without a setter is refused in one
// place.
void Store(TObject* obj, const TPropInfo& p, const TPropValue& v) {
    if (!p.Set) throw EPropertyError(Format("Property %s is read-only", {p.Name}));
    p.Set(obj, v);
}

// The kinds whose values travel as int in TPropValue; the accessors rely on this check before
// taking the int out.
bool IsOrdinal(TTypeKind k) {
    return k == tkInteger || k == tkChar || k == tkEnumeration || k == tkSet;
}

// Boolean is an ordinary enumeration told apart by its name, which must match the one given in
// KrTypeInfo(bool*).
bool IsBoolean(const TTypeInfo* info) {
    return info->Kind == tkEnumeration && info->Name == "Boolean";
}

} // namespace

TTypeInfo MakeTypeInfo(TTypeKind kind, const char* name) {
    TTypeInfo info;
    info.Kind = kind;
    info.Name = name;
    return info;
}

// The element type is kept by pointer and must outlive the result; its names supply the text for
// each bit.
TTypeInfo MakeSetTypeInfo(const char* name, const TTypeInfo* element) {
    TTypeInfo info = MakeTypeInfo(tkSet, name);
    info.CompType = element;
    return info;
}

TTypeInfo MakeEventTypeInfo(const char* name, const TTypeInfo* signature) {
    TTypeInfo info = MakeTypeInfo(tkMethod, name);
    info.Signature = signature;
    return info;
}

// An event type without a separate signature stands for its own, so the result is non-null for any
// valid type.
const TTypeInfo* EventSignature(const TTypeInfo* eventType) {
    return eventType->Signature ? eventType->Signature : eventType;
}

TTypeInfo MakeIntTypeInfo(const char* name, const std::vector<TIdentMapEntry>& idents) {
    TTypeInfo info = MakeTypeInfo(tkInteger, name);
    info.Idents = idents;
    return info;
}

TTypeInfo MakeEnumTypeInfo(const char* name, const char* commaSeparatedNames) {
    TTypeInfo info = MakeTypeInfo(tkEnumeration, name);
    // A name's position is its value: "False, True" gives False 0 and True 1, with the blank after
    // the comma trimmed off.
    info.EnumNames = SplitString(commaSeparatedNames, ",", stTrimmed);
    return info;
}

// The overload is picked by the pointer's type alone and the argument is never read, so a null
// pointer will do. The static makes each call return the same address.
#define KR_BASIC_INFO(CType, kind, name)                                                                     \
    const TTypeInfo* KrTypeInfo(CType*) {                                                                    \
        static const TTypeInfo info = MakeTypeInfo(kind, name);                                              \
        return &info;                                                                                        \
    }
KR_BASIC_INFO(int, tkInteger, "Integer")
KR_BASIC_INFO(SmallInt, tkInteger, "SmallInt")
KR_BASIC_INFO(Byte, tkInteger, "Byte")
KR_BASIC_INFO(Word, tkInteger, "Word")
KR_BASIC_INFO(LongWord, tkInteger, "Cardinal")
KR_BASIC_INFO(char, tkChar, "Char")
KR_BASIC_INFO(double, tkFloat, "Double")
KR_BASIC_INFO(AnsiString, tkString, "String")
KR_BASIC_INFO(TMethod, tkMethod, "TMethod")
#undef KR_BASIC_INFO

const TTypeInfo* KrTypeInfo(bool*) {
    static const TTypeInfo info = MakeEnumTypeInfo("Boolean", "False, True");
    return &info;
}

const TTypeInfo* ClassTypeInfo(TClass cls) {
    static std::map<TClass, TTypeInfo> infos;
    auto it = infos.find(cls);
    if (it == infos.end()) {
        TTypeInfo info = MakeTypeInfo(tkClass, cls->Name);
        info.ClassType = cls;
        // Elements of a std::map stay in place, so the address returned for a class remains valid
        // as more classes are added.
        it = infos.emplace(cls, std::move(info)).first;
    }
    return &it->second;
}

// Gives an empty string for a null type or a value outside the names, rather than raising an
// error.
AnsiString GetEnumName(const TTypeInfo* info, int value) {
    if (!info || value < 0 || value >= static_cast<int>(info->EnumNames.size())) return AnsiString();
    return info->EnumNames[value];
}

// Ignores case and returns -1 for an unknown name or a null type; callers must test for it before
// using the result as an ordinal or a bit number.
int GetEnumValue(const TTypeInfo* info, const AnsiString& name) {
    if (!info) return -1;
    for (size_t i = 0; i < info->EnumNames.size(); ++i)
        if (SameText(info->EnumNames[i], name)) return static_cast<int>(i);
    return -1;
}

// Leaves value untouched when it returns false.
bool IdentToInt(const TTypeInfo* info, const AnsiString& ident, int& value) {
    if (!info) return false;
    for (const TIdentMapEntry& e : info->Idents)
        if (SameText(e.Name, ident)) {
            value = e.Value;
            return true;
        }
    return false;
}

// When several identifiers share a value, the first one listed is returned.
bool IntToIdent(const TTypeInfo* info, int value, AnsiString& ident) {
    if (!info) return false;
    for (const TIdentMapEntry& e : info->Idents)
        if (e.Value == value) {
            ident = e.Name;
            return true;
        }
    return false;
}

// Bit i stands for element name i: with names A, B, C the value 5 has bits 0 and 2 set and gives
// "A,C", or "[A,C]" with brackets. Bits beyond the last name are left out.
AnsiString SetToString(const TTypeInfo* setInfo, int value, bool brackets) {
    AnsiString text;
    const TTypeInfo* comp = setInfo->CompType;
    for (size_t i = 0; i < comp->EnumNames.size(); ++i)
        if (value & (1 << i)) {
            if (!text.empty()) text += ',';
            text += comp->EnumNames[i];
        }
    return brackets ? "[" + text + "]" : text;
}

// The reverse of SetToString, with brackets optional: for names A, B, C the text "[A, C]" gives 1
// | 4 = 5. A repeated name sets the same bit again, and an unknown one raises an error before the
// caller stores anything.
int StringToSet(const TTypeInfo* setInfo, const AnsiString& text) {
    AnsiString inner = Trim(text);
    if (!inner.empty() && inner.front() == '[') inner.erase(0, 1);
    if (!inner.empty() && inner.back() == ']') inner.pop_back();
    int bits = 0;
    for (const AnsiString& item : SplitString(inner, ",", stTrimmed)) {
        int v = GetEnumValue(setInfo->CompType, item);
        if (v < 0) throw EPropertyConvertError(Format("Invalid property element: %s", {item}));
        bits |= 1 << v;
    }
    return bits;
}

namespace kr_detail {
// The value must not be null, since its class name goes into the message.
void ThrowObjectMismatch(TObject* value, TClass wanted) {
    throw EPropertyConvertError(
        Format("Invalid property value: %s is not a %s", {value->ClassName(), AnsiString(wanted->Name)}));
}
} // namespace kr_detail

TClassRegistrar::TClassRegistrar(TClass cls, TComponentFactory factory,
                                 std::initializer_list<TPublishedItem> items) {
    TClassData& data = ClassTable()[cls];
    // A class may be registered more than once: entries add up, and a registration without a
    // factory keeps the one already there.
    if (factory) data.Factory = factory;
    for (const TPublishedItem& item : items) {
        if (auto p = std::get_if<TPropInfo>(&item.Item))
            data.Props.push_back(*p);
        else if (auto m = std::get_if<TMethodEntry>(&item.Item))
            data.Methods.push_back(*m);
        else
            data.Fields.push_back(std::get<TFieldEntry>(item.Item));
    }
    // Comes after the entries are in the table. The release pairs with the acquire in
    // ChainIndexOf, so a thread that sees the new number also sees the entries behind it.
    RegistrationGeneration.fetch_add(1, std::memory_order_release);
    RegisterClass(cls);
}

// A caller that keeps lookup results can compare this number to learn whether classes have
// registered since.
unsigned PublishedMembersGeneration() {
    return RegistrationGeneration.load(std::memory_order_acquire);
}

const TPropInfo* GetPropInfo(TClass cls, const AnsiString& name) {
    return FindInChain<TPropInfo>(cls, name, &TClassData::Props, &TChainIndex::Props);
}

const TPropInfo* GetPropInfo(const TObject* obj, const AnsiString& name) {
    return obj ? GetPropInfo(obj->ClassType(), name) : nullptr;
}

bool IsPublishedProp(const TObject* obj, const AnsiString& name) {
    return GetPropInfo(obj, name) != nullptr;
}

std::vector<const TPropInfo*> GetPropList(TClass cls) {
    std::vector<TClass> chain;
    for (TClass c = cls; c; c = c->Parent)
        chain.insert(chain.begin(), c);
    std::vector<const TPropInfo*> list;
    for (TClass c : chain)
        if (const TClassData* data = DataOf(c))
            for (const TPropInfo& p : data->Props) {
                // A descendant that republishes a property replaces the ancestor's entry.
                bool replaced = false;
                for (auto& q : list)
                    if (SameText(q->Name, p.Name)) {
                        // The entry is replaced in its old position: if an ancestor has Text and
                        // Color and a descendant republishes Color and adds Items, the order stays
                        // Text, Color, Items.
                        q = &p;
                        replaced = true;
                    }
                if (!replaced) list.push_back(&p);
            }
    return list;
}

std::vector<const TPropInfo*> GetPropList(const TObject* obj) {
    return GetPropList(obj->ClassType());
}

TTypeKind PropType(const TObject* obj, const AnsiString& name) {
    return NeedProp(obj, name).PropType->Kind;
}

int GetOrdProp(TObject* obj, const AnsiString& name) {
    const TPropInfo& p = NeedProp(obj, name);
    if (!IsOrdinal(p.PropType->Kind)) InvalidType(p);
    return std::get<int>(p.Get(obj));
}

// Skips the name lookup and the kind check, so prop must be non-null and value must hold the type
// that the property's setter expects.
void SetPropInfoValue(TObject* obj, const TPropInfo* prop, const TPropValue& value) {
    Store(obj, *prop, value);
}

void SetOrdProp(TObject* obj, const AnsiString& name, int value) {
    const TPropInfo& p = NeedProp(obj, name);
    if (!IsOrdinal(p.PropType->Kind)) InvalidType(p);
    Store(obj, p, value);
}

AnsiString GetEnumProp(TObject* obj, const AnsiString& name) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkEnumeration) InvalidType(p);
    // A stored value outside the enumeration's names comes back as an empty string.
    return GetEnumName(p.PropType, std::get<int>(p.Get(obj)));
}

void SetEnumProp(TObject* obj, const AnsiString& name, const AnsiString& value) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkEnumeration) InvalidType(p);
    int v = GetEnumValue(p.PropType, Trim(value));
    // The name is resolved before Store, so a bad one leaves the property unchanged.
    if (v < 0) throw EPropertyConvertError(Format("Invalid property element: %s", {value}));
    Store(obj, p, v);
}

AnsiString GetSetProp(TObject* obj, const AnsiString& name, bool brackets) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkSet) InvalidType(p);
    return SetToString(p.PropType, std::get<int>(p.Get(obj)), brackets);
}

void SetSetProp(TObject* obj, const AnsiString& name, const AnsiString& value) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkSet) InvalidType(p);
    Store(obj, p, StringToSet(p.PropType, value));
}

AnsiString GetStrProp(TObject* obj, const AnsiString& name) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkString) InvalidType(p);
    return std::get<AnsiString>(p.Get(obj));
}

void SetStrProp(TObject* obj, const AnsiString& name, const AnsiString& value) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkString) InvalidType(p);
    Store(obj, p, value);
}

double GetFloatProp(TObject* obj, const AnsiString& name) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkFloat) InvalidType(p);
    return std::get<double>(p.Get(obj));
}

void SetFloatProp(TObject* obj, const AnsiString& name, double value) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkFloat) InvalidType(p);
    Store(obj, p, value);
}

TObject* GetObjectProp(TObject* obj, const AnsiString& name, TClass minClass) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkClass) InvalidType(p);
    TObject* value = std::get<TObject*>(p.Get(obj));
    // An object of the wrong class is reported as nullptr, just like an unset property; a null
    // minClass accepts any object.
    return value && minClass && !value->InheritsFrom(minClass) ? nullptr : value;
}

void SetObjectProp(TObject* obj, const AnsiString& name, TObject* value) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkClass) InvalidType(p);
    Store(obj, p, value);
}

TMethod GetMethodProp(TObject* obj, const AnsiString& name) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkMethod) InvalidType(p);
    return std::get<TMethod>(p.Get(obj));
}

void SetMethodProp(TObject* obj, const AnsiString& name, const TMethod& value) {
    const TPropInfo& p = NeedProp(obj, name);
    if (p.PropType->Kind != tkMethod) InvalidType(p);
    Store(obj, p, value);
}

// Converts by kind; class and method properties have no Variant form here and end in InvalidType.
Variant GetPropValue(TObject* obj, const TPropInfo* prop, bool preferStrings) {
    TPropValue v = prop->Get(obj);
    const TTypeInfo* type = prop->PropType;
    switch (type->Kind) {
    case tkInteger:
    case tkChar:
        return std::get<int>(v);
    case tkEnumeration:
        // A Boolean stays a Boolean even when strings are preferred; other enumerations then give
        // their names.
        if (IsBoolean(type)) return std::get<int>(v) != 0;
        return preferStrings ? Variant(GetEnumName(type, std::get<int>(v))) : Variant(std::get<int>(v));
    case tkSet:
        return preferStrings ? Variant(SetToString(type, std::get<int>(v), false))
                             : Variant(std::get<int>(v));
    case tkFloat:
        return std::get<double>(v);
    case tkString:
        return std::get<AnsiString>(v);
    default:
        InvalidType(*prop);
    }
}

void SetPropValue(TObject* obj, const TPropInfo* prop, const Variant& value) {
    const TTypeInfo* type = prop->PropType;
    const Variant& v = value.Deref();
    // The mask strips flag bits from the type code, leaving the base type to compare.
    bool isText = (v.VarType() & varTypeMask) == varString || (v.VarType() & varTypeMask) == varOleStr;
    int ident = 0;
    switch (type->Kind) {
    case tkInteger:
        // Text is tried as one of the type's identifiers first, and only text that matches none
        // goes on to the integer conversion.
        Store(obj, *prop, isText && IdentToInt(type, Trim(v.AsString()), ident) ? ident : v.AsInteger());
        return;
    case tkChar:
        if (isText) {
            AnsiString s = v.AsString();
            // Only the first character counts, and empty text stores 0. Going through unsigned
            // char keeps the code non-negative: 0xE9 becomes 233, not -23 where char is signed.
            Store(obj, *prop, s.empty() ? 0 : static_cast<int>(static_cast<unsigned char>(s[0])));
        } else
            Store(obj, *prop, v.AsInteger());
        return;
    case tkEnumeration:
        // Text must be an element name, so a number written as text is looked up as a name too. A
        // Boolean variant is mapped explicitly to 1 or 0; other values are stored as integers
        // without a check against the names.
        if (isText) {
            int e = GetEnumValue(type, Trim(v.AsString()));
            if (e < 0) throw EPropertyConvertError(Format("Invalid property element: %s", {v.AsString()}));
            Store(obj, *prop, e);
        } else if ((v.VarType() & varTypeMask) == varBoolean)
            Store(obj, *prop, v.AsBoolean() ? 1 : 0);
        else
            Store(obj, *prop, v.AsInteger());
        return;
    case tkSet:
        Store(obj, *prop, isText ? StringToSet(type, v.AsString()) : v.AsInteger());
        return;
    case tkFloat:
        Store(obj, *prop, v.AsDouble());
        return;
    case tkString:
        Store(obj, *prop, VarToStr(v));
        return;
    default:
        InvalidType(*prop);
    }
}

Variant GetPropValue(TObject* obj, const AnsiString& name, bool preferStrings) {
    return GetPropValue(obj, &NeedProp(obj, name), preferStrings);
}

void SetPropValue(TObject* obj, const AnsiString& name, const Variant& value) {
    SetPropValue(obj, &NeedProp(obj, name), value);
}

const TMethodEntry* FindMethodEntry(TClass cls, const AnsiString& name) {
    return FindInChain<TMethodEntry>(cls, name, &TClassData::Methods, &TChainIndex::Methods);
}

void* MethodAddress(TClass cls, const AnsiString& name) {
    const TMethodEntry* m = FindMethodEntry(cls, name);
    return m ? m->Code : nullptr;
}

// The reverse lookup by code address. It scans the registry because the indexes are keyed by name,
// takes the nearest class first, and gives an empty string for a null address or no match.
AnsiString MethodName(TClass cls, void* code) {
    for (TClass c = cls; c && code; c = c->Parent)
        if (const TClassData* data = DataOf(c))
            for (const TMethodEntry& m : data->Methods)
                if (m.Code == code) return m.Name;
    return AnsiString();
}

const TFieldEntry* FindFieldEntry(TClass cls, const AnsiString& name) {
    return FindInChain<TFieldEntry>(cls, name, &TClassData::Fields, &TChainIndex::Fields);
}

void RegisterClass(TClass cls) {
    auto [it, added] = ClassNames().emplace(UpperCase(cls->Name), cls);
    // Registering the same class again is accepted, which repeated TClassRegistrar objects need; a
    // different class whose name differs at most in case is an error.
    if (!added && it->second != cls)
        throw EFilerError(Format("A class named %s already exists", {cls->Name}));
}

// Returns nullptr for an unknown name, where FindClass raises an exception instead.
TClass GetClass(const AnsiString& name) {
    auto it = ClassNames().find(UpperCase(name));
    return it == ClassNames().end() ? nullptr : it->second;
}

TClass FindClass(const AnsiString& name) {
    TClass cls = GetClass(name);
    if (!cls) throw EClassNotFound(Format("Class %s not found", {name}));
    return cls;
}

TComponent* CreateComponent(TClass cls, TComponent* owner) {
    // Looks only at the class itself: an ancestor's factory is not used, as it would build the
    // ancestor instead of cls.
    const TClassData* data = DataOf(cls);
    if (!data || !data->Factory) throw EClassNotFound(Format("Class %s not found", {cls->Name}));
    return data->Factory(owner);
}
