#include "platform/vcl/FormReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/win/CodePage.h"

namespace {

struct TCompiledDescription;

struct TDescription {
    AnsiString Text;
    AnsiString Source;
    // The text parsed, made on first use; registering the class again drops it with the text.
    std::shared_ptr<const TCompiledDescription> Compiled;
};

std::mutex DescriptionsLock;

std::map<AnsiString, TDescription>& Descriptions() {
    static std::map<AnsiString, TDescription> descriptions;
    return descriptions;
}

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
             std::vector<Byte> file(sized ? data.begin() + 4 : data.begin(), data.end());
             static_cast<TBitmap*>(target)->LoadFromBytes(file);
         }},
    };
    return entries;
}

TBinaryPropertyReader FindBinaryReader(TObject* obj, const AnsiString& name) {
    for (const TBinaryEntry& e : BinaryProperties())
        if (obj->InheritsFrom(e.Class) && SameText(e.Name, name)) return e.Reader;
    return nullptr;
}

// ---- Values -------------------------------------------------------------------------------

struct TValue;
struct TPropertyLine {
    AnsiString Path;
    std::shared_ptr<TValue> Value;
    int Line = 0;
};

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
    std::vector<std::vector<TPropertyLine>> CollectionItems;
    std::vector<Byte> Bytes;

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
    enum TKind { ikProperty, ikObject, ikFailure } Kind = ikProperty;
    TPropertyLine Property;
    std::unique_ptr<TObjectNode> Object;
    std::exception_ptr Failure;
};

struct TObjectNode {
    int Line = 0;
    bool Inherited = false;
    AnsiString Name, ClassName;
    std::vector<TBodyItem> Items;
};

// A description parsed once: its root object (and a failure after it, if any).
struct TCompiledDescription {
    AnsiString Source;
    std::vector<TBodyItem> Top;
};

// Parses description text into a TCompiledDescription; all lexical and syntax errors come from here.
class TParser {
public:
    TParser(const AnsiString& text, const AnsiString& source) : FText(text), FSource(source) {}
    std::shared_ptr<const TCompiledDescription> Parse();

private:
    [[noreturn]] void Error(const AnsiString& message, int line = -1) const {
        throw EReadError(Format("%s(%d): %s", {FSource, line < 0 ? FLine : line, message}));
    }
    void SkipBlanks();
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FText.size();
    }
    char Peek() {
        SkipBlanks();
        return FPos < FText.size() ? FText[FPos] : '\0';
    }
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
        item.Failure = std::current_exception();
        into.push_back(std::move(item));
    }

    // Objects, lists and collections nest at most this deep; deeper text is refused, not recursed into.
    static constexpr int MaxNesting = 256;
    class TNesting {
    public:
        explicit TNesting(TParser& parser) : FParser(parser) {
            if (FParser.FDepth >= MaxNesting) FParser.Error("Description nested too deeply");
            ++FParser.FDepth;
        }
        ~TNesting() { --FParser.FDepth; }
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;

    private:
        TParser& FParser;
    };

    const AnsiString& FText;
    AnsiString FSource;
    size_t FPos = 0;
    int FLine = 1;
    int FDepth = 0;
    bool FFailed = false;
};

} // namespace

// Reads descriptions into a root; friend of TComponent for the loading states.
class TReader {
public:
    explicit TReader(TComponent* root) : FRoot(root) {}
    ~TReader();
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    void Read(const TCompiledDescription& description);
    void Finish();

private:
    struct TFixup {
        TObject* Object;
        const TPropInfo* Prop;
        AnsiString Name;
        int Line;
        AnsiString Source;
    };

    [[noreturn]] void Error(const AnsiString& message, int line) const;
    void ReadBody(TComponent* comp, const std::vector<TBodyItem>& items);
    void ReadObject(TComponent* parent, const TObjectNode& node, bool isRoot);
    void SetProperty(TObject* obj, const AnsiString& path, const TValue& value, int line);
    void Assign(TObject* obj, const TPropInfo* prop, const AnsiString& path, const TValue& value, int line);
    void Begin(TComponent* c);
    bool ClassInChain(TClass cls, const AnsiString& name) const;

    TComponent* FRoot;
    AnsiString FSource;
    std::vector<TComponent*> FLoaded;
    std::unordered_set<TComponent*> FLoadedSet; // FLoaded's members, to find them in constant time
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
        try {
            FAligning[FAligned]->EnableAlign();
        } catch (const Exception&) {
            // the read's own error is the one reported
        }
    }
}

void TReader::Error(const AnsiString& message, int line) const {
    throw EReadError(Format("%s(%d): %s", {FSource, line, message}));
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

TValue TParser::ReadNumber() {
    size_t start = FPos;
    TValue v;
    if (FText[FPos] == '-' || FText[FPos] == '+') ++FPos;
    if (FPos < FText.size() && FText[FPos] == '$') {
        ++FPos;
        size_t digits = FPos;
        while (FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
        if (FPos == digits) Error("Invalid number");
        try {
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
    AnsiString number = FText.substr(start, FPos - start);
    // Delphi may mark the float kind: s(ingle), d(ate), c(urrency).
    if (FPos < FText.size() && std::strchr("sdcSDC", FText[FPos]) && isFloat) ++FPos;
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

TValue TParser::ReadString() {
    WideString text;
    for (;;) {
        if (FPos < FText.size() && FText[FPos] == '\'') {
            ++FPos;
            AnsiString part;
            for (;;) {
                if (FPos >= FText.size() || FText[FPos] == '\n') Error("Unterminated string");
                if (FText[FPos] == '\'') {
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
            if (start == FPos || FPos - start > 7) Error("Invalid character code");
            unsigned long code = std::stoul(FText.substr(start, FPos - start), nullptr, hex ? 16 : 10);
            if (code > 0x10FFFF) Error("Invalid character code");
            if (code >= 0x10000) {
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

std::vector<Byte> TParser::ReadBinary() {
    Expect('{');
    std::vector<Byte> bytes;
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
            bytes.push_back(static_cast<Byte>(nibble * 16 + v));
            nibble = -1;
        }
    }
    if (nibble >= 0) Error("Invalid binary value");
    ++FPos;
    return bytes;
}

TValue TParser::ReadValue() {
    char c = Peek();
    TValue v;
    if (c == '\'' || c == '#') {
        v = ReadString();
        while (Peek() == '+') {
            ++FPos;
            SkipBlanks();
            if (Peek() != '\'' && Peek() != '#') Error("String expected");
            v.Text += ReadString().Text;
        }
        return v;
    }
    if (c == '-' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) return ReadNumber();
    if (IsIdentStart(c)) {
        v.Kind = TValue::vkIdent;
        v.Text = ReadName();
        return v;
    }
    if (c == '[') {
        ++FPos;
        v.Kind = TValue::vkSet;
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
            if (AtEnd()) Error("')' expected");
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
                ReadNumber();
                Expect(']');
            }
            std::vector<TPropertyLine> item;
            for (;;) {
                if (AtEnd()) Error("'end' expected");
                int line = FLine;
                AnsiString name = ReadName();
                if (SameText(name, "end")) break;
                Expect('=');
                item.push_back(TPropertyLine{name, std::make_shared<TValue>(ReadValue()), line});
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

bool TReader::ClassInChain(TClass cls, const AnsiString& name) const {
    for (TClass c = cls; c; c = c->Parent)
        if (SameText(c->Name, name)) return true;
    return false;
}

void TReader::Begin(TComponent* c) {
    c->SetComponentStateItem(csLoading, true);
    c->SetComponentStateItem(csReading, true);
    if (FLoadedSet.insert(c).second) FLoaded.push_back(c);
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        w->DisableAlign();
        FAligning.push_back(w);
    }
}

void TParser::ParseObject(std::vector<TBodyItem>& into) {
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
        if (Peek() == ':') {
            ++FPos;
            className = ReadIdent();
        } else {
            className = name;
            name.clear();
        }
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
        into.push_back(std::move(item));
        for (;;) {
            if (AtEnd()) Error("'end' expected");
            int propLine = FLine;
            AnsiString word = ReadName();
            if (SameText(word, "end")) break;
            if (SameText(word, "object") || SameText(word, "inherited") || SameText(word, "inline")) {
                FPos -= word.size();
                ParseObject(node->Items);
                continue;
            }
            Expect('=');
            TBodyItem property;
            property.Property = TPropertyLine{std::move(word), std::make_shared<TValue>(ReadValue()), propLine};
            node->Items.push_back(std::move(property));
        }
    } catch (...) {
        Fail(node ? node->Items : into);
        throw;
    }
}

std::shared_ptr<const TCompiledDescription> TParser::Parse() {
    auto compiled = std::make_shared<TCompiledDescription>();
    compiled->Source = FSource;
    FPos = FText.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // a byte-order mark
    FLine = 1;
    try {
        ParseObject(compiled->Top);
        if (!AtEnd()) Error("End of description expected");
    } catch (...) {
        Fail(compiled->Top);
    }
    return compiled;
}

void TReader::ReadBody(TComponent* comp, const std::vector<TBodyItem>& items) {
    for (const TBodyItem& item : items) {
        switch (item.Kind) {
        case TBodyItem::ikProperty:
            SetProperty(comp, item.Property.Path, *item.Property.Value, item.Property.Line);
            break;
        case TBodyItem::ikObject:
            ReadObject(comp, *item.Object, comp == nullptr);
            break;
        case TBodyItem::ikFailure:
            std::rethrow_exception(item.Failure);
        }
    }
}

void TReader::ReadObject(TComponent* parent, const TObjectNode& node, bool isRoot) {
    const AnsiString& name = node.Name;
    const AnsiString& className = node.ClassName;
    const int line = node.Line;
    TComponent* comp;
    if (isRoot) {
        comp = FRoot;
        if (!ClassInChain(comp->ClassType(), className))
            Error(Format("Description of %s cannot be read into a %s", {className, comp->ClassName()}), line);
        Begin(comp);
        if (!name.empty() && !SameText(name, comp->Name())) {
            // A second instance of a form gets a unique name, as frmMain_1.
            AnsiString unique = name;
            TComponent* owner = comp->Owner();
            for (int n = 1; owner && owner->FindComponent(unique) && owner->FindComponent(unique) != comp;
                 ++n)
                unique = name + "_" + IntToStr(n);
            comp->SetName(unique);
        }
    } else if (node.Inherited) {
        comp = FRoot->FindComponent(name);
        if (!comp) Error(Format("Ancestor for '%s' not found", {name}), line);
        if (!ClassInChain(comp->ClassType(), className))
            Error(Format("%s is a %s, not a %s", {name, comp->ClassName(), className}), line);
        Begin(comp);
    } else {
        TClass cls = GetClass(className);
        if (!cls) Error(Format("Class %s not found", {className}), line);
        try {
            comp = CreateComponent(cls, FRoot);
        } catch (const EClassNotFound&) {
            Error(Format("Class %s cannot be created", {className}), line);
        }
        Begin(comp);
        try {
            comp->SetName(name);
        } catch (const Exception& e) {
            Error(e.Message(), line);
        }
        auto* control = dynamic_cast<TControl*>(comp);
        auto* parentControl = dynamic_cast<TWinControl*>(parent);
        if (control && parentControl)
            control->SetParent(parentControl);
        else if (parent)
            comp->SetParentComponent(parent);
    }
    ReadBody(comp, node.Items);
}

void TReader::SetProperty(TObject* obj, const AnsiString& path, const TValue& value, int line) {
    AnsiString rest = path;
    try {
        for (size_t dot; (dot = rest.find('.')) != AnsiString::npos; rest = rest.substr(dot + 1)) {
            AnsiString segment = rest.substr(0, dot);
            const TPropInfo* prop = GetPropInfo(obj, segment);
            if (!prop) Error(Format("Property %s does not exist", {path}), line);
            if (prop->PropType->Kind != tkClass)
                Error(Format("Property %s is not an object", {segment}), line);
            obj = GetObjectProp(obj, segment);
            if (!obj) Error(Format("Property %s is empty", {segment}), line);
        }
        if (auto* strings = SameText(rest, "Strings") ? dynamic_cast<TStrings*>(obj) : nullptr) {
            if (value.Kind != TValue::vkList) Error("List expected", line);
            strings->BeginUpdate();
            strings->Clear();
            for (const TValue& item : value.Items)
                strings->Add(item.AsText());
            strings->EndUpdate();
            return;
        }
        if (value.Kind == TValue::vkBinary) {
            TBinaryPropertyReader reader = FindBinaryReader(obj, rest);
            if (!reader) Error(Format("Property %s takes no binary data", {path}), line);
            reader(obj, value.Bytes);
            return;
        }
        const TPropInfo* prop = GetPropInfo(obj, rest);
        if (!prop) Error(Format("Property %s does not exist", {path}), line);
        Assign(obj, prop, path, value, line);
    } catch (const EReadError&) {
        throw;
    } catch (const Exception& e) {
        Error(Format("Error reading %s: %s", {path, e.Message()}), line);
    }
}

void TReader::Assign(TObject* obj, const TPropInfo* prop, const AnsiString& path, const TValue& value,
                     int line) {
    const TTypeInfo* type = prop->PropType;
    auto invalid = [&]() { Error(Format("Invalid property value for %s", {path}), line); };
    auto inRange = [&](long long low, long long high) { return value.Int >= low && value.Int <= high; };
    switch (type->Kind) {
    case tkInteger: {
        int n = 0;
        if (value.Kind == TValue::vkInteger) {
            if (!inRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) invalid();
            n = static_cast<int>(value.Int);
        } else if (value.Kind != TValue::vkIdent || !IdentToInt(type, value.Text, n))
            invalid();
        SetPropInfoValue(obj, prop, n);
        return;
    }
    case tkChar:
        if (value.Kind == TValue::vkString && value.Text.size() == 1)
            SetPropInfoValue(obj, prop, static_cast<int>(static_cast<unsigned char>(value.Text[0])));
        else if (value.Kind == TValue::vkString && value.Text.empty())
            SetPropInfoValue(obj, prop, 0);
        else if (value.Kind == TValue::vkInteger && inRange(0, 255))
            SetPropInfoValue(obj, prop, static_cast<int>(value.Int));
        else
            invalid();
        return;
    case tkEnumeration: {
        int e = value.Kind == TValue::vkIdent ? GetEnumValue(type, value.Text) : -1;
        if (e < 0) invalid();
        SetPropInfoValue(obj, prop, e);
        return;
    }
    case tkSet: {
        if (value.Kind != TValue::vkSet) invalid();
        int bits = 0;
        for (const AnsiString& n : value.Names) {
            int e = GetEnumValue(type->CompType, n);
            if (e < 0) invalid();
            bits |= 1 << e;
        }
        SetPropInfoValue(obj, prop, bits);
        return;
    }
    case tkFloat:
        if (value.Kind == TValue::vkFloat)
            SetPropInfoValue(obj, prop, value.Float);
        else if (value.Kind == TValue::vkInteger)
            SetPropInfoValue(obj, prop, static_cast<double>(value.Int));
        else
            invalid();
        return;
    case tkString:
        if (value.Kind == TValue::vkSet || value.Kind == TValue::vkList || value.Kind == TValue::vkCollection)
            invalid();
        SetPropInfoValue(obj, prop, value.AsText());
        return;
    case tkClass: {
        TObject* target = GetObjectProp(obj, prop->Name);
        if (value.Kind == TValue::vkIdent) {
            FFixups.push_back(TFixup{obj, prop, value.Text, line, FSource});
            return;
        }
        if (auto* strings = dynamic_cast<TStrings*>(target); strings && value.Kind == TValue::vkList) {
            strings->BeginUpdate();
            strings->Clear();
            for (const TValue& item : value.Items)
                strings->Add(item.AsText());
            strings->EndUpdate();
            return;
        }
        if (auto* collection = dynamic_cast<TCollection*>(target);
            collection && value.Kind == TValue::vkCollection) {
            collection->BeginUpdate();
            collection->Clear();
            for (const auto& item : value.CollectionItems) {
                TCollectionItem* it = collection->Add();
                for (const TPropertyLine& p : item)
                    SetProperty(it, p.Path, *p.Value, p.Line);
            }
            collection->EndUpdate();
            return;
        }
        invalid();
        return;
    }
    case tkMethod: {
        if (value.Kind != TValue::vkIdent) invalid();
        const TMethodEntry* m = FindMethodEntry(FRoot->ClassType(), value.Text);
        if (!m) Error(Format("Method %s not found in %s", {value.Text, FRoot->ClassName()}), line);
        if (m->EventType != EventSignature(type) && type != TypeInfo<TMethod>())
            Error(Format("Method %s does not fit %s (%s)", {value.Text, path, type->Name}), line);
        SetPropInfoValue(obj, prop, TMethod{m->Code, FRoot});
        return;
    }
    default:
        invalid();
        return;
    }
}

void TReader::Read(const TCompiledDescription& description) {
    FSource = description.Source;
    ReadBody(nullptr, description.Top);
}

void TReader::Finish() {
    for (const TFixup& f : FFixups) {
        TComponent* target = SameText(f.Name, FRoot->Name()) ? FRoot : FRoot->FindComponent(f.Name);
        if (!target) throw EReadError(Format("%s(%d): Component %s not found", {f.Source, f.Line, f.Name}));
        try {
            SetPropInfoValue(f.Object, f.Prop, static_cast<TObject*>(target));
        } catch (const Exception& e) {
            throw EReadError(
                Format("%s(%d): Error reading %s: %s", {f.Source, f.Line, f.Prop->Name, e.Message()}));
        }
    }
    for (TComponent* c : FLoaded)
        c->SetComponentStateItem(csReading, false);
    for (TComponent* c : FLoaded)
        c->Loaded();
    for (; FAligned < FAligning.size(); ++FAligned)
        FAligning[FAligned]->EnableAlign();
    FFinished = true;
}

void RegisterFormDescription(const AnsiString& className, const char* utf8Text,
                             const AnsiString& sourceName) {
    const std::lock_guard<std::mutex> lock(DescriptionsLock);
    Descriptions()[UpperCase(className)] = TDescription{utf8Text, sourceName, nullptr};
}

bool HasFormDescription(const AnsiString& className) {
    const std::lock_guard<std::mutex> lock(DescriptionsLock);
    return Descriptions().count(UpperCase(className)) != 0;
}

namespace {
using TChain = std::vector<std::shared_ptr<const TCompiledDescription>>;

bool StartsInherited(const AnsiString& text) {
    size_t i = text.find_first_not_of(" \t\r\n");
    return i != AnsiString::npos && text.size() - i >= 9 && SameText(text.substr(i, 9), "inherited");
}

std::shared_ptr<const TCompiledDescription> CompiledOf(TDescription& d) {
    if (!d.Compiled) d.Compiled = TParser(d.Text, d.Source).Parse();
    return d.Compiled;
}

// The descriptions to read for cls, the most basic first; called with DescriptionsLock held.
void CollectChain(TClass cls, TDescription* own, TChain& chain) {
    if (own && !StartsInherited(own->Text)) {
        chain.push_back(CompiledOf(*own));
        return;
    }
    for (TClass c = cls ? cls->Parent : nullptr; c; c = c->Parent) {
        auto it = Descriptions().find(UpperCase(c->Name));
        if (it != Descriptions().end()) {
            CollectChain(c, &it->second, chain);
            break;
        }
    }
    if (own) chain.push_back(CompiledOf(*own));
}

// Reading may create forms that read their own descriptions: no lock is held here.
void ReadChain(TComponent* root, const TChain& chain) {
    if (chain.empty()) return;
    TReader reader(root);
    for (const auto& d : chain)
        reader.Read(*d);
    reader.Finish();
}
} // namespace

void ReadFormDescriptions(TComponent* root) {
    TChain chain;
    {
        const std::lock_guard<std::mutex> lock(DescriptionsLock);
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
    TDescription own{utf8Text, sourceName, nullptr};
    TChain chain;
    {
        const std::lock_guard<std::mutex> lock(DescriptionsLock);
        CollectChain(root->ClassType(), &own, chain);
    }
    ReadChain(root, chain);
}

void RegisterBinaryProperty(TClass cls, const AnsiString& name, TBinaryPropertyReader reader) {
    BinaryProperties().push_back(TBinaryEntry{cls, name, reader});
}
