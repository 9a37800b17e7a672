/*
 * Turns the text of a form description into live components. A registered text is parsed once, on
 * first need, into a tree that later forms share; a reader then walks the tree, creates components
 * under the root and sets their properties. For an inherited form the ancestors' descriptions are
 * read first, through the same reader. References to other components wait until the whole chain
 * is read; after that the reading state ends, Loaded runs and alignment resumes. A lock covers the
 * registered texts and their parsing but not the reading, so the notes a parsed line keeps about
 * its resolution are added lock-free.
 */
#include "platform/vcl/FormReader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/win/CodePage.h"

namespace {

struct TCompiledDescription;

struct TDescription {
    // UTF-8. Only the string literals in it are recoded, while parsing.
    AnsiString Text;
    AnsiString Source;
    // The text parsed, made on first use; registering the class again drops it with the text.
    std::shared_ptr<const TCompiledDescription> Compiled;
    bool Registered = true; // false: a text read once
};

// Guards the map below and the Compiled member of its entries, which CompiledOf fills in. It is
// not recursive, so it must be released before a form is read.
std::mutex DescriptionsLock;

// Keyed by the upper-cased class name, so look-ups ignore case. The map is built on the first
// call, which lets static initialisers of other units register descriptions in whatever order they
// run.
std::map<AnsiString, TDescription>& Descriptions() {
    static std::map<AnsiString, TDescription> descriptions;
    return descriptions;
}

// A reader for "{...}" data, valid for objects of Class and its descendants.
struct TBinaryEntry {
    TClass Class;
    AnsiString Name;
    TBinaryPropertyReader Reader;
};

std::vector<TBinaryEntry>& BinaryProperties() {
    static std::vector<TBinaryEntry> entries = {
        {TBitmap::StaticClass(), "Data",
         [](TObject* target, const std::vector<Byte>& data) {
             // Delphi streams a bitmap as its size (4 bytes) and the BMP file.
             bool sized = data.size() >= 6 && data[4] == 'B' && data[5] == 'M';
             // With the size in front, the letters BM stand at offsets 4 and 5 and the first 4
             // bytes are dropped; otherwise the data is handed over whole. The test for 6 bytes
             // keeps both look-ups inside the data.
             std::vector<Byte> file(sized ? data.begin() + 4 : data.begin(), data.end());
             static_cast<TBitmap*>(target)->LoadFromBytes(file);
         }},
    };
    return entries;
}

// The first match in order of registration wins, so an entry for a base class hides a later one
// for a descendant with the same name. Null means that nothing reads such data.
TBinaryPropertyReader FindBinaryReader(TObject* obj, const AnsiString& name) {
    for (const TBinaryEntry& e : BinaryProperties())
        if (obj->InheritsFrom(e.Class) && SameText(e.Name, name)) return e.Reader;
    return nullptr;
}

// ---- Values -------------------------------------------------------------------------------

// What one property line comes to on an object of one class: the properties along its dotted path
// and, for the last one, the value already converted to its type. Made when the line is first read
// on such an object and kept with the parsed line for the next form; immutable once published.
struct TResolvedLine {
    enum TAction {
        raValue,   // Value is the property's value
        raMethod,  // Value holds the method's code; the root reading is its object
        raObject,  // an object property: assigned as the line is reached
        raStrings, // the lines of a TStrings
        raBinary   // "{...}" data for a binary reader
    };
    // One object property passed on the way to the last segment. For "Font.Color" there is one
    // step: Prop is Font and Next is 5, the offset of "Color".
    struct TStep {
        TClass Class;          // the class of the object the step reads from
        const TPropInfo* Prop; // an object property
        size_t Next;           // where the rest of the path starts
    };
    // Find passes over an entry whose number differs from the current one, so property pointers
    // and values noted under an earlier generation are not used again.
    unsigned Generation = 0;    // PublishedMembersGeneration() when made
    // Null for other actions, which resolve the same way under whatever root the object belongs
    // to.
    TClass RootClass = nullptr; // raMethod: the root's class the method was found in
    std::vector<TStep> Steps;
    // Compared again when the entry is used after a dotted path, because the object met there may
    // be of another class this time.
    TClass LastClass = nullptr; // the class of the object the last segment is set on
    TAction Action = raValue;
    const TPropInfo* Prop = nullptr;
    TBinaryPropertyReader Reader = nullptr;
    TPropValue Value;
    // Written only before the entry is published; from then on other threads may be walking the
    // list.
    const TResolvedLine* Next = nullptr;
};

// A line's resolutions, one per class of object it was read on (a description shared by descendant
// forms, or collection items of several classes, meet more than one). Forms of several threads read
// one parsed description: entries are only ever added, lock-free, and freed with the description.
class TLineCache {
public:
    TLineCache() = default;
    // Moved only while the description is parsed, before any form reads it.
    TLineCache(TLineCache&& other) noexcept : FHead(other.FHead.exchange(nullptr)) {}
    TLineCache& operator=(TLineCache&& other) noexcept {
        Clear();
        FHead = other.FHead.exchange(nullptr);
        return *this;
    }
    ~TLineCache() { Clear(); }

    // The entry must fit the class of the object the path starts on: that of the first step, or
    // LastClass when the path has no dots. The acquire load pairs with the release in Add, so an
    // entry that can be seen is seen with its fields filled in.
    const TResolvedLine* Find(TClass cls, TClass root, unsigned generation) const {
        for (const TResolvedLine* r = FHead.load(std::memory_order_acquire); r; r = r->Next)
            if (r->Generation == generation && (r->Steps.empty() ? r->LastClass : r->Steps[0].Class) == cls &&
                (!r->RootClass || r->RootClass == root))
                return r;
        return nullptr;
    }
    // Keeps r unless the line already holds as many as it may; r's fields are final. The newest come
    // first; those of an older generation stay until the description goes (another thread may be
    // reading them).
    void Add(std::unique_ptr<TResolvedLine> r) const {
        // The method is const because forms reach the line through a const description. Two
        // threads may resolve the same line at once and both add it; the duplicate is harmless, as
        // Find stops at the first that fits.
        TResolvedLine* head = FHead.load(std::memory_order_acquire);
        for (;;) {
            // Counted anew on each turn, since a failed exchange means another thread has put
            // entries in front.
            int current = 0, all = 0;
            for (const TResolvedLine* e = head; e; e = e->Next) {
                ++all;
                if (e->Generation == r->Generation) ++current;
            }
            // Returning here destroys r, which is still owned by the caller's pointer. The value
            // in use is not affected, as the caller has its own copy.
            if (current >= MaxCurrent || all >= MaxEntries) return;
            r->Next = head;
            // On failure head receives the new first entry, and the loop links r to that one
            // instead. A weak exchange may also fail without a change, which only costs another
            // turn.
            if (FHead.compare_exchange_weak(head, r.get(), std::memory_order_release,
                                            std::memory_order_acquire)) {
                // The list owns the entry now; Clear deletes it.
                r.release();
                return;
            }
        }
    }

private:
    // Deletes entries without regard to readers, so it may run only when no other thread can reach
    // the line: on destruction, or on assignment while parsing.
    void Clear() {
        for (const TResolvedLine* r = FHead.exchange(nullptr); r;) {
            const TResolvedLine* next = r->Next;
            delete r;
            r = next;
        }
    }

    // Beyond, the line is resolved each time it is read.
    static constexpr int MaxCurrent = 8;
    // Counts entries of all generations, as old ones are not freed early. Four generations with 8
    // entries each fill the line; a fifth finds no room and is resolved on every read.
    static constexpr int MaxEntries = 32;
    // Mutable so that a line in a const, shared description can still gain entries.
    mutable std::atomic<TResolvedLine*> FHead{nullptr};
};

struct TValue;
struct TPropertyLine {
    AnsiString Path;
    // Held by pointer because the types contain each other: a value may be a collection whose
    // items are property lines again.
    std::shared_ptr<TValue> Value;
    int Line = 0;
    TLineCache Cache;
};

// A parsed value before its property's type is known. Kind tells which of the members below is
// filled; the others keep their defaults.
struct TValue {
    enum TKind {
        vkInteger,
        vkFloat,
        vkString,
        vkIdent,
        vkSet,
        vkList,
        vkCollection,
        vkBinary
    } Kind = vkInteger;
    long long Int = 0;
    double Float = 0;
    AnsiString Text; // string (ANSI bytes) or identifier
    std::vector<AnsiString> Names;
    std::vector<TValue> Items;
    // One vector of lines for each item, in the order of the text.
    std::vector<std::vector<TPropertyLine>> CollectionItems;
    std::vector<Byte> Bytes;

    // The text for a string property or a line of a TStrings, where an unquoted number is welcome
    // too: 12 gives "12". Kinds that have no Text, such as sets and lists, come out empty, so
    // callers that must refuse them check Kind first.
    AnsiString AsText() const {
        switch (Kind) {
        case vkInteger:
            return IntToStr(Int);
        case vkFloat:
            return FloatToStr(Float);
        default:
            return Text;
        }
    }
};

struct TObjectNode;

// One entry of an object's body, in the order of the text. A text that fails to parse keeps what
// came before the failure, then the failure itself, so that reading it does all the earlier work
// and fails at the same point with the same error as reading the text directly would.
struct TBodyItem {
    // Kind selects which one of the three members below is filled.
    enum TKind { ikProperty, ikObject, ikFailure } Kind = ikProperty;
    TPropertyLine Property;
    std::unique_ptr<TObjectNode> Object;
    std::exception_ptr Failure;
};

// An object as written, independent of the form it will be read into. Apart from Class and the
// lines' caches it does not change after parsing, so several forms can read it at once.
struct TObjectNode {
    int Line = 0;
    bool Inherited = false;
    AnsiString Name, ClassName;
    std::vector<TBodyItem> Items;
    // The class ClassName was found as; a name once registered stays with its class.
    mutable std::atomic<TClass> Class{nullptr};
};

// A description parsed once: its root object (and a failure after it, if any).
struct TCompiledDescription {
    // Put before the line number in error messages. Fixups keep a pointer to it, so the
    // description must outlive the reader's Finish.
    AnsiString Source;
    std::vector<TBodyItem> Top;
    bool Reused = false; // kept for the next forms: worth remembering how its lines resolve
};

// Parses description text into a TCompiledDescription; all lexical and syntax errors come from here.
class TParser {
public:
    TParser(const AnsiString& text, const AnsiString& source) : FText(text), FSource(source) {}
    std::shared_ptr<TCompiledDescription> Parse();

private:
    // A negative line stands for the current one. Callers pass a line when blanks skipped since
    // then may have moved FLine on.
    [[noreturn]] void Error(const AnsiString& message, int line = -1) const {
        throw EReadError(Format("%s(%d): %s", {FSource, line < 0 ? FLine : line, message}));
    }
    void SkipBlanks();
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FText.size();
    }
    // Returns the next character that is not blank without consuming it, though the blanks before
    // it are gone and FLine may have grown. At the end it gives '\0', so loops that wait for a
    // closing sign must test AtEnd as well.
    char Peek() {
        SkipBlanks();
        return FPos < FText.size() ? FText[FPos] : '\0';
    }
    // The cast matters: the character functions are undefined for negative values, which bytes of
    // UTF-8 text can be where char is signed.
    bool IsIdentStart(char c) const { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    AnsiString ReadIdent();
    AnsiString ReadName(); // ident { "." ident }
    void Expect(char c);
    TValue ReadValue();
    TValue ReadNumber();
    TValue ReadString();
    std::vector<Byte> ReadBinary();
    void ParseObject(std::vector<TBodyItem>& into);
    // Records the failure being handled at the end of into, once: the innermost body wins.
    void Fail(std::vector<TBodyItem>& into) {
        if (FFailed) return;
        FFailed = true;
        TBodyItem item;
        item.Kind = TBodyItem::ikFailure;
        // Valid only while a handler is active, so Fail must be called from inside a catch block.
        item.Failure = std::current_exception();
        into.push_back(std::move(item));
    }

    // Objects, lists and collections nest at most this deep; deeper text is refused, not recursed into.
    static constexpr int MaxNesting = 256;
    // Counts a level for as long as it lives, so the depth is also right after an exception.
    class TNesting {
    public:
        explicit TNesting(TParser& parser) : FParser(parser) {
            // Raised before the count goes up: the destructor does not run for an object whose
            // constructor threw, so the two stay balanced. The 256th level is still accepted and
            // the 257th is refused.
            if (FParser.FDepth >= MaxNesting) FParser.Error("Description nested too deeply");
            ++FParser.FDepth;
        }
        ~TNesting() { --FParser.FDepth; }
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;

    private:
        TParser& FParser;
    };

    // A reference, not a copy: the text must live until Parse returns.
    const AnsiString& FText;
    AnsiString FSource;
    size_t FPos = 0;
    // Only SkipBlanks steps over a line end, and string literals may not contain one, so counting
    // there is enough.
    int FLine = 1;
    int FDepth = 0;
    bool FFailed = false;
};

} // namespace

// Reads descriptions into a root; friend of TComponent for the loading states.
class TReader {
public:
    // The root's class is kept because it is part of the key under which method lines are cached.
    explicit TReader(TComponent* root) : FRoot(root), FRootClass(root->ClassType()) {}
    ~TReader();
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    void Read(const TCompiledDescription& description);
    void Finish();

private:
    // The texts are the descriptions', which the read holds until it finishes.
    struct TFixup {
        TObject* Object;
        const TPropInfo* Prop;
        const AnsiString* Name;
        int Line;
        const AnsiString* Source;
    };
    // FLoaded's members, to find them in constant time: open addressing, no allocation per member.
    class TPointerSet {
    public:
        // Returns false if p is there already. Null marks a free slot and so cannot be a member.
        // The table starts at 64 slots; 32 members fill half of it, and inserting the 33rd doubles
        // it first.
        bool Insert(const void* p) {
            if ((FCount + 1) * 2 > FSlots.size()) Grow();
            if (!Place(FSlots, p)) return false;
            ++FCount;
            return true;
        }

    private:
        // Static, so that Grow can fill the new table with it before the swap. The search ends
        // because a table at most half full has a free slot.
        static bool Place(std::vector<const void*>& slots, const void* p) {
            // All ones only because the length is a power of two; i & mask then equals i modulo
            // the length.
            const size_t mask = slots.size() - 1;
            // The low 4 bits of an address say little, as allocated objects are aligned. The
            // product spreads the remaining bits before the mask cuts the index out of them.
            size_t i = (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 20;
            for (;; i = (i + 1) & mask) {
                i &= mask;
                if (slots[i] == p) return false;
                if (!slots[i]) {
                    slots[i] = p;
                    return true;
                }
            }
        }
        // A member's slot depends on the table's length, so each one is placed anew rather than
        // copied across.
        void Grow() {
            std::vector<const void*> slots(FSlots.empty() ? 64 : FSlots.size() * 2);
            for (const void* p : FSlots)
                if (p) Place(slots, p);
            FSlots.swap(slots);
        }
        std::vector<const void*> FSlots; // a power of two long, at most half full
        size_t FCount = 0;
    };

    [[noreturn]] void Error(const AnsiString& message, int line) const;
    void ReadBody(TComponent* comp, const std::vector<TBodyItem>& items);
    void ReadObject(TComponent* parent, const TObjectNode& node, bool isRoot);
    void SetProperty(TObject* obj, const TPropertyLine& line);
    void SetResolved(TObject* obj, const TPropertyLine& line, const TResolvedLine& r);
    void SetFrom(TObject* obj, const TPropertyLine& line, size_t from, std::unique_ptr<TResolvedLine> record);
    TResolvedLine::TAction Convert(const TPropInfo* prop, const TPropertyLine& line, TPropValue& out);
    void Apply(TObject* obj, const TPropInfo* prop, TResolvedLine::TAction action,
               const TPropValue& converted, const TPropertyLine& line);
    void AssignObject(TObject* obj, const TPropInfo* prop, const TPropertyLine& line);
    void SetStrings(TStrings* strings, const TPropertyLine& line);
    void Begin(TComponent* c);
    bool ClassInChain(TClass cls, const AnsiString& name) const;

    TComponent* FRoot;
    TClass FRootClass;
    // Set by Read. Error dereferences it, so Error is for use during a read; Finish, which covers
    // several descriptions, takes the source from each fixup instead.
    const AnsiString* FSource = nullptr; // the description being read's
    bool FCaching = false;               // the description read is kept: its lines keep how they resolve
    // Each component once, in the order first begun, which puts a parent before the children
    // described inside it. Finish calls Loaded in this order.
    std::vector<TComponent*> FLoaded;
    TPointerSet FLoadedSet;
    // One entry for each DisableAlign, not for each control: a control begun by two descriptions
    // of the chain is here twice and is enabled twice.
    std::vector<TWinControl*> FAligning;
    size_t FAligned = 0; // FAligning's members whose alignment is enabled again
    bool FFinished = false;
    std::vector<TFixup> FFixups;
};

// After a read that failed, nothing stays loading and every alignment disabled by Begin is enabled
// again.
TReader::~TReader() {
    if (FFinished) return;
    for (TComponent* c : FLoaded) {
        c->SetComponentStateItem(csReading, false);
        c->SetComponentStateItem(csLoading, false);
    }
    for (; FAligned < FAligning.size(); ++FAligned) {
        // An exception leaving a destructor while another is unwinding would end the program, so a
        // failure here must not get out. The loop goes on with the remaining controls.
        try {
            FAligning[FAligned]->EnableAlign();
        } catch (const Exception&) {
            // the read's own error is the one reported
        }
    }
}

void TReader::Error(const AnsiString& message, int line) const {
    throw EReadError(Format("%s(%d): %s", {*FSource, line, message}));
}

void TParser::SkipBlanks() {
    while (FPos < FText.size()) {
        char c = FText[FPos];
        if (c == '\n')
            ++FLine;
        else if (c != ' ' && c != '\t' && c != '\r')
            break;
        ++FPos;
    }
}

// Peek skips the blanks first, so start, taken after it, is the first letter. Digits are accepted
// from the second character on.
AnsiString TParser::ReadIdent() {
    if (!IsIdentStart(Peek())) Error("Identifier expected");
    size_t start = FPos;
    while (FPos < FText.size() &&
           (std::isalnum(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '_'))
        ++FPos;
    return FText.substr(start, FPos - start);
}

AnsiString TParser::ReadName() {
    AnsiString name = ReadIdent();
    // Looks at the very next character without skipping blanks, so a dot belongs to the name only
    // if it follows directly.
    while (FPos < FText.size() && FText[FPos] == '.') {
        ++FPos;
        name += "." + ReadIdent();
    }
    return name;
}

void TParser::Expect(char c) {
    if (Peek() != c) Error(Format("'%s' expected", {AnsiString(1, c)}));
    ++FPos;
}

// Starts exactly at FPos and skips no blanks: after a bracket, "[ 3]" leaves an empty number and
// is refused. Without a dot or an exponent the result stays vkInteger, the default kind.
TValue TParser::ReadNumber() {
    size_t start = FPos;
    TValue v;
    if (FText[FPos] == '-' || FText[FPos] == '+') ++FPos;
    if (FPos < FText.size() && FText[FPos] == '$') {
        ++FPos;
        size_t digits = FPos;
        while (FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
        // A lone "$" is caught here because stoll would throw invalid_argument, which the handler
        // below does not catch.
        if (FPos == digits) Error("Invalid number");
        try {
            // The digits are read as a magnitude and the sign is applied afterwards: "-$10" gives
            // -16, and "$FFFFFFFF" gives 4294967295 rather than -1.
            v.Int = std::stoll(FText.substr(digits, FPos - digits), nullptr, 16);
        } catch (const std::out_of_range&) {
            Error(Format("Invalid number %s", {FText.substr(start, FPos - start)}));
        }
        if (FText[start] == '-') v.Int = -v.Int;
        return v;
    }
    while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos])))
        ++FPos;
    bool isFloat = false;
    if (FPos < FText.size() && FText[FPos] == '.') {
        isFloat = true;
        ++FPos;
        while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
    }
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
        isFloat = true;
        ++FPos;
        if (FPos < FText.size() && (FText[FPos] == '-' || FText[FPos] == '+')) ++FPos;
        while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
    }
    // Taken before a kind letter is stepped over, so for "1.5s" the text converted is "1.5".
    AnsiString number = FText.substr(start, FPos - start);
    // Delphi may mark the float kind: s(ingle), d(ate), c(urrency).
    if (FPos < FText.size() && std::strchr("sdcSDC", FText[FPos]) && isFloat) ++FPos;
    // Also where text ends up that has no digit at the place of a number, since nothing was
    // consumed then.
    if (number == "-" || number == "+" || number.empty()) Error("Invalid number");
    try {
        if (isFloat) {
            v.Kind = TValue::vkFloat;
            v.Float = StrToFloat(number);
        } else
            v.Int = std::stoll(number);
    } catch (const std::exception&) {
        Error(Format("Invalid number %s", {number}));
    }
    return v;
}

// Reads quoted pieces and character codes that follow each other without blanks as one text:
// 'It''s'#13#10 is "It's" and a line break. They are gathered as UTF-16, so a surrogate pair
// written as two codes is joined before the final conversion.
TValue TParser::ReadString() {
    WideString text;
    for (;;) {
        if (FPos < FText.size() && FText[FPos] == '\'') {
            ++FPos;
            AnsiString part;
            for (;;) {
                // A literal may not run past the end of its line; longer texts are joined with "+"
                // in ReadValue.
                if (FPos >= FText.size() || FText[FPos] == '\n') Error("Unterminated string");
                if (FText[FPos] == '\'') {
                    // Two quotes stand for one inside the text; a single one ends the piece.
                    if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                        part += '\'';
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                part += FText[FPos++];
            }
            // Converted as a whole piece, so a character of several UTF-8 bytes is not split.
            text += MultiByteToWideChar(CP_UTF8, part);
        } else if (FPos < FText.size() && FText[FPos] == '#') {
            ++FPos;
            bool hex = FPos < FText.size() && FText[FPos] == '$';
            if (hex) ++FPos;
            size_t start = FPos;
            auto digit = [hex](char c) {
                return hex ? std::isxdigit(static_cast<unsigned char>(c))
                           : std::isdigit(static_cast<unsigned char>(c));
            };
            while (FPos < FText.size() && digit(FText[FPos]))
                ++FPos;
            // At most 7 digits, hexadecimal or decimal, keep stoul below its limit; the real upper
            // bound is tested next.
            if (start == FPos || FPos - start > 7) Error("Invalid character code");
            unsigned long code = std::stoul(FText.substr(start, FPos - start), nullptr, hex ? 16 : 10);
            if (code > 0x10FFFF) Error("Invalid character code");
            if (code >= 0x10000) {
                // Split into a surrogate pair. For #128512, which is 0x1F600, 0xF600 remains; its
                // upper bits give 0xD800 + 0x3D = 0xD83D and its lower ten give 0xDC00 + 0x200 =
                // 0xDE00.
                code -= 0x10000;
                text += static_cast<char16_t>(0xD800 + (code >> 10));
                text += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            } else
                text += static_cast<char16_t>(code);
        } else
            break;
    }
    TValue v;
    v.Kind = TValue::vkString;
    // Built-in texts are GB2312 whatever the machine's ANSI code page.
    v.Text = WideCharToMultiByte(936, text);
    return v;
}

// Peek skips blanks before each digit, so the data may be spread over lines, and even the two
// digits of a byte may be apart.
std::vector<Byte> TParser::ReadBinary() {
    Expect('{');
    std::vector<Byte> bytes;
    // The first digit of a pair while it waits for the second; -1 when none is waiting.
    int nibble = -1;
    for (;;) {
        char c = Peek();
        if (c == '}') break;
        if (!std::isxdigit(static_cast<unsigned char>(c))) Error(c ? "Invalid binary value" : "'}' expected");
        int v = std::isdigit(static_cast<unsigned char>(c))
                    ? c - '0'
                    : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        ++FPos;
        if (nibble < 0)
            nibble = v;
        else {
            // The first digit is the high half: "4D" gives 4 * 16 + 13 = 77.
            bytes.push_back(static_cast<Byte>(nibble * 16 + v));
            nibble = -1;
        }
    }
    // An odd number of digits leaves half a byte, which is refused rather than filled up.
    if (nibble >= 0) Error("Invalid binary value");
    ++FPos;
    return bytes;
}

// The first character alone decides the kind of value. The property's type is not known here, so
// whether the value fits is settled later, in TReader::Convert.
TValue TParser::ReadValue() {
    char c = Peek();
    TValue v;
    if (c == '\'' || c == '#') {
        v = ReadString();
        // Long strings are written in pieces joined by "+". Peek passes over line ends, so the
        // next piece may stand on another line.
        while (Peek() == '+') {
            ++FPos;
            SkipBlanks();
            if (Peek() != '\'' && Peek() != '#') Error("String expected");
            v.Text += ReadString().Text;
        }
        return v;
    }
    if (c == '-' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) return ReadNumber();
    // Identifiers cover enumeration values, named integers, methods and components alike; the
    // property's type tells them apart later.
    if (IsIdentStart(c)) {
        v.Kind = TValue::vkIdent;
        v.Text = ReadName();
        return v;
    }
    if (c == '[') {
        ++FPos;
        v.Kind = TValue::vkSet;
        // "[]" is an empty set. After a comma another name is required, so "[a,]" is refused.
        if (Peek() != ']')
            for (;;) {
                v.Names.push_back(ReadIdent());
                if (Peek() == ']') break;
                Expect(',');
            }
        ++FPos;
        return v;
    }
    if (c == '(') {
        const TNesting nesting(*this);
        ++FPos;
        v.Kind = TValue::vkList;
        while (Peek() != ')') {
            // At the end of the text Peek gives '\0', which is not ')'; without this test the
            // missing bracket would be reported as a bad value.
            if (AtEnd()) Error("')' expected");
            // Items are separated by blanks only, and each may be a value of its own kind,
            // including another list.
            v.Items.push_back(ReadValue());
        }
        ++FPos;
        return v;
    }
    if (c == '<') {
        const TNesting nesting(*this);
        ++FPos;
        v.Kind = TValue::vkCollection;
        while (Peek() != '>') {
            if (AtEnd()) Error("'>' expected");
            if (!SameText(ReadIdent(), "item")) Error("'item' expected");
            if (Peek() == '[') {
                ++FPos;
                // The index is checked to be a number and then dropped: items are added in the
                // order of the text.
                ReadNumber();
                Expect(']');
            }
            std::vector<TPropertyLine> item;
            for (;;) {
                if (AtEnd()) Error("'end' expected");
                // AtEnd has just skipped the blanks, so this is the line the name is on; a value
                // spanning several lines would move FLine on.
                int line = FLine;
                AnsiString name = ReadName();
                if (SameText(name, "end")) break;
                Expect('=');
                item.push_back(TPropertyLine{name, std::make_shared<TValue>(ReadValue()), line, {}});
            }
            v.CollectionItems.push_back(std::move(item));
        }
        ++FPos;
        return v;
    }
    if (c == '{') {
        v.Kind = TValue::vkBinary;
        v.Bytes = ReadBinary();
        return v;
    }
    Error(c ? "Invalid property value" : "Unexpected end of description");
}

// Case is ignored and cls itself counts, so an object passes for its own class and for its
// ancestors.
bool TReader::ClassInChain(TClass cls, const AnsiString& name) const {
    for (TClass c = cls; c; c = c->Parent)
        if (SameText(c->Name, name)) return true;
    return false;
}

// Must come before the component's name, parent and properties are set, so that their setters find
// it in the loading state.
void TReader::Begin(TComponent* c) {
    c->SetComponentStateItem(csLoading, true);
    c->SetComponentStateItem(csReading, true);
    if (FLoadedSet.Insert(c)) FLoaded.push_back(c);
    if (c->InheritsFrom(TWinControl::StaticClass())) {
        auto* w = static_cast<TWinControl*>(c);
        w->DisableAlign();
        // Noted right after DisableAlign, as this list is what Finish and the destructor go by to
        // undo it.
        FAligning.push_back(w);
    }
}

void TParser::ParseObject(std::vector<TBodyItem>& into) {
    // Null until the object's header has been read. The handler below uses it to decide where a
    // failure belongs.
    TObjectNode* node = nullptr;
    try {
        const TNesting nesting(*this);
        int line = (SkipBlanks(), FLine);
        if (AtEnd()) Error("Unexpected end of description");
        AnsiString keyword = ReadIdent();
        bool inherited = SameText(keyword, "inherited");
        if (!inherited && !SameText(keyword, "object") && !SameText(keyword, "inline"))
            Error("'object' or 'inherited' expected", line);
        AnsiString name = ReadIdent(), className;
        // The name is optional: in "object TPanel" the only identifier is the class, and the name
        // is left empty.
        if (Peek() == ':') {
            ++FPos;
            className = ReadIdent();
        } else {
            className = name;
            name.clear();
        }
        // A position in brackets is accepted, but its number is not kept.
        if (Peek() == '[') {
            ++FPos;
            ReadNumber();
            Expect(']');
        }
        TBodyItem item;
        item.Kind = TBodyItem::ikObject;
        item.Object = std::make_unique<TObjectNode>();
        node = item.Object.get();
        node->Line = line;
        node->Inherited = inherited;
        node->Name = std::move(name);
        node->ClassName = std::move(className);
        // Added before the body is parsed, so that a failure further on leaves the object with
        // what it had so far. The node pointer stays good when the vector grows, because only the
        // unique_ptr moves.
        into.push_back(std::move(item));
        for (;;) {
            if (AtEnd()) Error("'end' expected");
            int propLine = FLine;
            AnsiString word = ReadName();
            if (SameText(word, "end")) break;
            if (SameText(word, "object") || SameText(word, "inherited") || SameText(word, "inline")) {
                // The keyword belongs to the nested object, so it is given back for the recursive
                // call to read. None of the three words has a dot, so the length of the word is
                // exactly what was consumed.
                FPos -= word.size();
                ParseObject(node->Items);
                continue;
            }
            Expect('=');
            TBodyItem property;
            property.Property =
                TPropertyLine{std::move(word), std::make_shared<TValue>(ReadValue()), propLine, {}};
            node->Items.push_back(std::move(property));
        }
    } catch (...) {
        // An error in the header goes into the enclosing body, one after it into the object's own.
        // The enclosing calls catch the rethrown exception too, but by then FFailed keeps them
        // from recording it again.
        Fail(node ? node->Items : into);
        throw;
    }
}

// Syntax errors do not leave this method: they become the last entry of the body they occurred in
// and are raised when a reader gets there.
std::shared_ptr<TCompiledDescription> TParser::Parse() {
    auto compiled = std::make_shared<TCompiledDescription>();
    compiled->Source = FSource;
    FPos = FText.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // a byte-order mark
    FLine = 1;
    try {
        ParseObject(compiled->Top);
        // One root object is allowed. Anything after it is recorded behind the object in Top, so
        // the error appears only once the whole object has been read.
        if (!AtEnd()) Error("End of description expected");
    } catch (...) {
        Fail(compiled->Top);
    }
    return compiled;
}

// A null comp stands for the top of a description, which holds nothing but the root object and
// perhaps a failure, so no property is ever set on null.
void TReader::ReadBody(TComponent* comp, const std::vector<TBodyItem>& items) {
    for (const TBodyItem& item : items) {
        switch (item.Kind) {
        case TBodyItem::ikProperty:
            SetProperty(comp, item.Property);
            break;
        case TBodyItem::ikObject:
            ReadObject(comp, *item.Object, comp == nullptr);
            break;
        case TBodyItem::ikFailure:
            std::rethrow_exception(item.Failure);
        }
    }
}

// Finds or creates the component for a node, then reads its body. The root exists already, an
// inherited object must have been made earlier, and others are created here.
void TReader::ReadObject(TComponent* parent, const TObjectNode& node, bool isRoot) {
    const AnsiString& name = node.Name;
    const AnsiString& className = node.ClassName;
    const int line = node.Line;
    TComponent* comp;
    if (isRoot) {
        comp = FRoot;
        // The class written may be an ancestor of the root's class, which is what lets an
        // ancestor's description be read into a descendant form.
        if (!ClassInChain(comp->ClassType(), className))
            Error(Format("Description of %s cannot be read into a %s", {className, comp->ClassName()}), line);
        Begin(comp);
        if (!name.empty() && !SameText(name, comp->Name())) {
            // A second instance of a form gets a unique name, as frmMain_1.
            AnsiString unique = name;
            // Without an owner there is nothing to clash with and the name is taken as written.
            // Finding comp itself also ends the search: a form already called frmMain_1 keeps that
            // name when the next description of the chain says frmMain.
            TComponent* owner = comp->Owner();
            for (int n = 1; owner && owner->FindComponent(unique) && owner->FindComponent(unique) != comp;
                 ++n)
                unique = name + "_" + IntToStr(n);
            comp->SetName(unique);
        }
    } else if (node.Inherited) {
        // Looked up in the root, so the component must come from a description read earlier or
        // from the form's own code. Its parent is left as it is.
        comp = FRoot->FindComponent(name);
        if (!comp) Error(Format("Ancestor for '%s' not found", {name}), line);
        if (!ClassInChain(comp->ClassType(), className))
            Error(Format("%s is a %s, not a %s", {name, comp->ClassName(), className}), line);
        Begin(comp);
    } else {
        // Two threads may both find null and look the class up; they store the same result. A
        // class not found is not noted, so it is looked up again on the next read.
        TClass cls = node.Class.load(std::memory_order_acquire);
        if (!cls) {
            cls = GetClass(className);
            if (!cls) Error(Format("Class %s not found", {className}), line);
            node.Class.store(cls, std::memory_order_release);
        }
        try {
            comp = CreateComponent(cls, FRoot);
        } catch (const EClassNotFound&) {
            Error(Format("Class %s cannot be created", {className}), line);
        }
        Begin(comp);
        try {
            comp->SetName(name);
        } catch (const Exception& e) {
            // Raised again as a read error, so that the message carries the description's name and
            // line.
            Error(e.Message(), line);
        }
        // A control inside a windowed control gets it as Parent; other pairings are left to
        // SetParentComponent.
        if (parent && parent->InheritsFrom(TWinControl::StaticClass()) &&
            comp->InheritsFrom(TControl::StaticClass()))
            static_cast<TControl*>(comp)->SetParent(static_cast<TWinControl*>(parent));
        else if (parent)
            comp->SetParentComponent(parent);
    }
    // Last, so the component already has its name and parent when its properties are set and its
    // children are attached to it.
    ReadBody(comp, node.Items);
}

void TReader::SetProperty(TObject* obj, const TPropertyLine& line) {
    try {
        // A text read once would not profit from a cache, so its lines are resolved without a
        // record.
        if (!FCaching) return SetFrom(obj, line, 0, nullptr);
        const unsigned generation = PublishedMembersGeneration();
        // The object's class, the root's class and the generation together decide whether an
        // earlier resolution still holds.
        if (const TResolvedLine* r = line.Cache.Find(obj->ClassType(), FRootClass, generation)) {
            SetResolved(obj, line, *r);
            return;
        }
        auto record = std::make_unique<TResolvedLine>();
        record->Generation = generation;
        SetFrom(obj, line, 0, std::move(record));
    } catch (const EReadError&) {
        // Has its source and line already. Wrapping it again would, for a line inside a
        // collection, bury the exact position under that of the collection.
        throw;
    } catch (const Exception& e) {
        Error(Format("Error reading %s: %s", {line.Path, e.Message()}), line.Line);
    }
}

// Sets the line as r, found for obj's class, says. An object along the path of another class than
// before reads the rest of the line afresh.
void TReader::SetResolved(TObject* obj, const TPropertyLine& line, const TResolvedLine& r) {
    size_t from = 0;
    for (const TResolvedLine::TStep& step : r.Steps) {
        // The class of the first object was compared by Find, so only later ones need the test.
        // The rest of the line is then read without a record, and the entry stays as it is.
        if (from != 0 && obj->ClassType() != step.Class) return SetFrom(obj, line, from, nullptr);
        obj = std::get<TObject*>(step.Prop->Get(obj));
        // Next - 1 is the position of the dot, so the segment alone is named: from 0 with Next 5,
        // "Font.Color" gives "Font".
        if (!obj)
            Error(Format("Property %s is empty", {line.Path.substr(from, step.Next - 1 - from)}), line.Line);
        from = step.Next;
    }
    if (from != 0 && obj->ClassType() != r.LastClass) return SetFrom(obj, line, from, nullptr);
    switch (r.Action) {
    case TResolvedLine::raStrings:
        SetStrings(static_cast<TStrings*>(obj), line);
        break;
    case TResolvedLine::raBinary:
        r.Reader(obj, line.Value->Bytes);
        break;
    default:
        Apply(obj, r.Prop, r.Action, r.Value, line);
    }
}

// Reads the line on obj from the path's offset from on. With record, notes how it resolves and keeps
// that with the line once the value is known to fit its property: failures are found again each time.
void TReader::SetFrom(TObject* obj, const TPropertyLine& line, size_t from,
                      std::unique_ptr<TResolvedLine> record) {
    const AnsiString& path = line.Path;
    const TValue& value = *line.Value;
    // A view into the line's path, which outlives this call; only the segments looked up are
    // copied.
    std::string_view rest(path);
    rest.remove_prefix(from);
    for (size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
        const AnsiString segment(rest.substr(0, dot));
        const TPropInfo* prop = GetPropInfo(obj, segment);
        if (!prop) Error(Format("Property %s does not exist", {path}), line.Line);
        // Checked before the value is fetched, because std::get below expects an object.
        if (prop->PropType->Kind != tkClass)
            Error(Format("Property %s is not an object", {segment}), line.Line);
        // Taken before obj moves on to the property's object: the step records the class it reads
        // from.
        const TClass cls = obj->ClassType();
        obj = std::get<TObject*>(prop->Get(obj));
        if (!obj) Error(Format("Property %s is empty", {segment}), line.Line);
        // rest still begins at the current segment here. In "A.B.C" at "B" the sizes are 5 and 3
        // and the dot is at 1, so Next is 5 - 3 + 1 + 1 = 4, the offset of "C".
        if (record) record->Steps.push_back({cls, prop, path.size() - rest.size() + dot + 1});
    }
    const AnsiString last(rest);
    // Gives the record away, so its other fields must be filled in before the call. Without a
    // record it does nothing.
    auto keep = [&](TResolvedLine::TAction action) {
        if (!record) return;
        record->LastClass = obj->ClassType();
        record->Action = action;
        line.Cache.Add(std::move(record));
    };
    // "Strings" on a TStrings is handled before the look-up of properties, so it need not be a
    // published one: a path such as "Lines.Strings" ends here.
    if (auto* strings = SameText(last, "Strings") ? ClassCast<TStrings>(obj) : nullptr) {
        if (value.Kind != TValue::vkList) Error("List expected", line.Line);
        keep(TResolvedLine::raStrings);
        SetStrings(strings, line);
        return;
    }
    // Binary data goes to a registered reader by class and name, again without asking for a
    // published property.
    if (value.Kind == TValue::vkBinary) {
        TBinaryPropertyReader reader = FindBinaryReader(obj, last);
        if (!reader) Error(Format("Property %s takes no binary data", {path}), line.Line);
        if (record) record->Reader = reader;
        keep(TResolvedLine::raBinary);
        reader(obj, value.Bytes);
        return;
    }
    const TPropInfo* prop = GetPropInfo(obj, last);
    if (!prop) Error(Format("Property %s does not exist", {path}), line.Line);
    TPropValue converted;
    const TResolvedLine::TAction action = Convert(prop, line, converted);
    if (record) {
        record->Prop = prop;
        record->Value = converted;
        // The method was looked up in the root's class, so the entry may serve only roots of that
        // class.
        if (action == TResolvedLine::raMethod) record->RootClass = FRootClass;
    }
    // Kept before it is applied: an error from the setter concerns this object, not how the line
    // resolves.
    keep(action);
    Apply(obj, prop, action, converted, line);
}

// The value of line converted for prop, or the error reading it raises.
TResolvedLine::TAction TReader::Convert(const TPropInfo* prop, const TPropertyLine& line, TPropValue& out) {
    const TValue& value = *line.Value;
    const AnsiString& path = line.Path;
    const TTypeInfo* type = prop->PropType;
    // Does not return, since Error throws; the code after each call relies on that.
    auto invalid = [&]() { Error(Format("Invalid property value for %s", {path}), line.Line); };
    auto inRange = [&](long long low, long long high) { return value.Int >= low && value.Int <= high; };
    switch (type->Kind) {
    case tkInteger: {
        int n = 0;
        if (value.Kind == TValue::vkInteger) {
            // Parsed integers have 64 bits, so the range is tested before the cast would cut them
            // off.
            if (!inRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) invalid();
            n = static_cast<int>(value.Int);
        } else if (value.Kind != TValue::vkIdent || !IdentToInt(type, value.Text, n))
            invalid();
        out = n;
        return TResolvedLine::raValue;
    }
    case tkChar:
        // One byte of the converted text, not one character: a character that takes two bytes in
        // code page 936 is refused. An empty string gives 0.
        if (value.Kind == TValue::vkString && value.Text.size() == 1)
            out = static_cast<int>(static_cast<unsigned char>(value.Text[0]));
        else if (value.Kind == TValue::vkString && value.Text.empty())
            out = 0;
        else if (value.Kind == TValue::vkInteger && inRange(0, 255))
            out = static_cast<int>(value.Int);
        else
            invalid();
        return TResolvedLine::raValue;
    case tkEnumeration: {
        // An identifier is required, so the number of an enumeration value is refused even if it
        // is in range.
        int e = value.Kind == TValue::vkIdent ? GetEnumValue(type, value.Text) : -1;
        if (e < 0) invalid();
        out = e;
        return TResolvedLine::raValue;
    }
    case tkSet: {
        if (value.Kind != TValue::vkSet) invalid();
        int bits = 0;
        for (const AnsiString& n : value.Names) {
            int e = GetEnumValue(type->CompType, n);
            if (e < 0) invalid();
            // Each name sets the bit of its ordinal: names with the ordinals 0 and 2 give 1 + 4 =
            // 5. A name given twice changes nothing.
            bits |= 1 << e;
        }
        out = bits;
        return TResolvedLine::raValue;
    }
    // A whole number written without a dot arrives as an integer and is widened.
    case tkFloat:
        if (value.Kind == TValue::vkFloat)
            out = value.Float;
        else if (value.Kind == TValue::vkInteger)
            out = static_cast<double>(value.Int);
        else
            invalid();
        return TResolvedLine::raValue;
    case tkString:
        // These have no text of their own. Numbers are written out and an identifier gives its
        // name.
        if (value.Kind == TValue::vkSet || value.Kind == TValue::vkList || value.Kind == TValue::vkCollection)
            invalid();
        out = value.AsText();
        return TResolvedLine::raValue;
    case tkClass:
        // Nothing is converted, as the outcome depends on the object the property holds;
        // AssignObject works from the line itself.
        return TResolvedLine::raObject;
    case tkMethod: {
        if (value.Kind != TValue::vkIdent) invalid();
        const TMethodEntry* m = FindMethodEntry(FRootClass, value.Text);
        if (!m) Error(Format("Method %s not found in %s", {value.Text, FRoot->ClassName()}), line.Line);
        // The signature must match the event's type exactly, except that a property of the plain
        // TMethod type takes any method.
        if (m->EventType != EventSignature(type) && type != TypeInfo<TMethod>())
            Error(Format("Method %s does not fit %s (%s)", {value.Text, path, type->Name}), line.Line);
        // The object is left null because the value may be kept for later forms; Apply adds the
        // root being read.
        out = TMethod{m->Code, nullptr};
        return TResolvedLine::raMethod;
    }
    default:
        invalid();
        return TResolvedLine::raValue;
    }
}

void TReader::Apply(TObject* obj, const TPropInfo* prop, TResolvedLine::TAction action,
                    const TPropValue& converted, const TPropertyLine& line) {
    switch (action) {
    case TResolvedLine::raMethod:
        SetPropInfoValue(obj, prop, TMethod{std::get<TMethod>(converted).Code, FRoot});
        return;
    case TResolvedLine::raObject:
        AssignObject(obj, prop, line);
        return;
    default:
        SetPropInfoValue(obj, prop, converted);
    }
}

void TReader::AssignObject(TObject* obj, const TPropInfo* prop, const TPropertyLine& line) {
    const TValue& value = *line.Value;
    TObject* target = std::get<TObject*>(prop->Get(obj));
    if (value.Kind == TValue::vkIdent) {
        // The component named may not exist yet, as it can be described further on, so the
        // assignment waits for Finish. Source is stored with it because by then FSource points to
        // the last description read.
        FFixups.push_back(TFixup{obj, prop, &value.Text, line.Line, FSource});
        return;
    }
    if (auto* strings = ClassCast<TStrings>(target); strings && value.Kind == TValue::vkList) {
        SetStrings(strings, line);
        return;
    }
    if (auto* collection = ClassCast<TCollection>(target);
        collection && value.Kind == TValue::vkCollection) {
        collection->BeginUpdate();
        // The description replaces the items, including those an ancestor's description put there.
        collection->Clear();
        for (const auto& item : value.CollectionItems) {
            TCollectionItem* it = collection->Add();
            for (const TPropertyLine& p : item)
                SetProperty(it, p);
        }
        collection->EndUpdate();
        return;
    }
    Error(Format("Invalid property value for %s", {line.Path}), line.Line);
}

// Replaces the lines already there. Expects a list value; both callers that resolve a line check
// that, and a cached line was checked when it was recorded.
void TReader::SetStrings(TStrings* strings, const TPropertyLine& line) {
    strings->BeginUpdate();
    strings->Clear();
    for (const TValue& item : line.Value->Items)
        strings->Add(item.AsText());
    strings->EndUpdate();
}

// Called once for each description of the chain, ancestors first. Fixups and begun components pile
// up until Finish.
void TReader::Read(const TCompiledDescription& description) {
    FSource = &description.Source;
    FCaching = description.Reused;
    ReadBody(nullptr, description.Top);
}

// To be called once, after the last Read. If it throws, FFinished stays false and the destructor
// ends the loading state.
void TReader::Finish() {
    for (const TFixup& f : FFixups) {
        const AnsiString& name = *f.Name;
        // The root is compared by name itself, since FindComponent searches the components it
        // owns.
        TComponent* target = SameText(name, FRoot->Name()) ? FRoot : FRoot->FindComponent(name);
        if (!target) throw EReadError(Format("%s(%d): Component %s not found", {*f.Source, f.Line, name}));
        try {
            SetPropInfoValue(f.Object, f.Prop, static_cast<TObject*>(target));
        } catch (const Exception& e) {
            throw EReadError(
                Format("%s(%d): Error reading %s: %s", {*f.Source, f.Line, f.Prop->Name, e.Message()}));
        }
    }
    // A loop of its own: no component is still reading when the first Loaded runs, so Loaded may
    // look at the others.
    for (TComponent* c : FLoaded)
        c->SetComponentStateItem(csReading, false);
    for (TComponent* c : FLoaded)
        c->Loaded();
    // Alignment waits until all the Loaded calls are done. FAligned moves on only after a success,
    // so the destructor knows which controls remain.
    for (; FAligned < FAligning.size(); ++FAligned)
        FAligning[FAligned]->EnableAlign();
    FFinished = true;
}

void RegisterFormDescription(const AnsiString& className, const char* utf8Text,
                             const AnsiString& sourceName) {
    const std::lock_guard<std::mutex> lock(DescriptionsLock);
    // Replaces an earlier text for the class. A form still reading the old one is not disturbed,
    // because its chain shares ownership of the parsed tree.
    Descriptions()[UpperCase(className)] = TDescription{utf8Text, sourceName, nullptr};
}

bool HasFormDescription(const AnsiString& className) {
    const std::lock_guard<std::mutex> lock(DescriptionsLock);
    return Descriptions().count(UpperCase(className)) != 0;
}

namespace {
using TChain = std::vector<std::shared_ptr<const TCompiledDescription>>;

// Looks only at the first nine characters after the blanks, the length of the keyword, so the
// chain can be worked out without parsing.
bool StartsInherited(const AnsiString& text) {
    size_t i = text.find_first_not_of(" \t\r\n");
    return i != AnsiString::npos && text.size() - i >= 9 && SameText(text.substr(i, 9), "inherited");
}

// For a registered description DescriptionsLock must be held, which also means that only one
// thread parses it. Syntax errors do not surface here but during the read.
std::shared_ptr<const TCompiledDescription> CompiledOf(TDescription& d) {
    if (!d.Compiled) {
        auto compiled = TParser(d.Text, d.Source).Parse();
        compiled->Reused = d.Registered;
        d.Compiled = std::move(compiled);
    }
    return d.Compiled;
}

// The descriptions to read for cls, the most basic first; called with DescriptionsLock held.
void CollectChain(TClass cls, TDescription* own, TChain& chain) {
    // A text starting with "object" describes the form completely, so no ancestor is read before
    // it.
    if (own && !StartsInherited(own->Text)) {
        chain.push_back(CompiledOf(*own));
        return;
    }
    // Finds the nearest ancestor with a description and leaves the rest to the recursion. If C is
    // inherited, its parent B has no description and A starts with "object", the chain is A, C.
    for (TClass c = cls ? cls->Parent : nullptr; c; c = c->Parent) {
        auto it = Descriptions().find(UpperCase(c->Name));
        if (it != Descriptions().end()) {
            CollectChain(c, &it->second, chain);
            break;
        }
    }
    // After the ancestors, since its inherited objects refer to components they create.
    if (own) chain.push_back(CompiledOf(*own));
}

// Reading may create forms that read their own descriptions: no lock is held here.
void ReadChain(TComponent* root, const TChain& chain) {
    // With nothing to read the root is left untouched: it does not enter the loading state and
    // Loaded is not called.
    if (chain.empty()) return;
    // One reader for the whole chain, so references are resolved and Loaded is called once, after
    // the last description. If a read throws, its destructor cleans up.
    TReader reader(root);
    for (const auto& d : chain)
        reader.Read(*d);
    reader.Finish();
}
} // namespace

void ReadFormDescriptions(TComponent* root) {
    TChain chain;
    {
        // The inner block ends the lock before ReadChain; a form created during the read comes
        // back to this function and would otherwise deadlock.
        const std::lock_guard<std::mutex> lock(DescriptionsLock);
        // The search starts at the root's own class, so a class without a description gets that of
        // its nearest ancestor that has one.
        for (TClass c = root->ClassType(); c; c = c->Parent) {
            auto it = Descriptions().find(UpperCase(c->Name));
            if (it == Descriptions().end()) continue;
            CollectChain(c, &it->second, chain);
            break;
        }
    }
    ReadChain(root, chain);
}

void ReadComponentText(TComponent* root, const AnsiString& utf8Text, const AnsiString& sourceName) {
    // Marked as not registered, so its lines keep no resolutions. It never enters the map.
    TDescription own{utf8Text, sourceName, nullptr, false};
    TChain chain;
    {
        const std::lock_guard<std::mutex> lock(DescriptionsLock);
        // The search for ancestors begins at the parent of the root's class: a description
        // registered for that class itself is not read, as this text takes its place.
        CollectChain(root->ClassType(), &own, chain);
    }
    ReadChain(root, chain);
}

void RegisterBinaryProperty(TClass cls, const AnsiString& name, TBinaryPropertyReader reader) {
    // Added at the end, so for the same class and name an earlier entry, the built-in one
    // included, keeps precedence.
    BinaryProperties().push_back(TBinaryEntry{cls, name, reader});
}
