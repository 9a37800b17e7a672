/*
 * Orders narrow texts by widening them to UTF-16 and asking an ICU collator, either pair by pair
 * or through byte keys. Both ways take the code page from TextCodePage and the collator from
 * Collator, and both fall back to code unit order without one, so that keys and comparisons agree.
 * The chosen code page is shared by all threads in two atomics, while each thread keeps its own
 * collator.
 */
#include "platform/win/Collation.h"

#include <unicode/ucol.h>

#include <atomic>
#include <memory>

#include "platform/win/CodePage.h"

namespace {

// Kept as the caller gave it: after 1252 is set, InterfaceCodePage returns 1252 although the texts
// are read in the ANSI code page.
std::atomic<unsigned> CurrentCodePage{CP_ACP};
// The code page the texts are in, and the language it stands for; 0 until first needed.
std::atomic<unsigned> ResolvedCodePage{0};

unsigned Resolve(unsigned codePage) {
    return codePage == 936 || codePage == 950 ? codePage : GetACP();
}

unsigned TextCodePage() {
    unsigned codePage = ResolvedCodePage.load(std::memory_order_relaxed);
    // GetACP reads the registry on each call, so the resolved value is kept for later comparisons.
    if (codePage == 0) {
        codePage = Resolve(CurrentCodePage.load(std::memory_order_relaxed));
        ResolvedCodePage.store(codePage, std::memory_order_relaxed);
    }
    return codePage;
}

const char* LocaleOf(unsigned codePage) {
    switch (codePage) {
    case 936:
        return "zh"; // pinyin
    case 950:
        return "zh_Hant"; // stroke order
    default:
        return "en";
    }
}

struct TCollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// One collator per thread and language; null when ICU has none (texts then compare by code unit).
UCollator* Collator(unsigned codePage) {
    thread_local unsigned cachedFor = 0;
    thread_local std::unique_ptr<UCollator, TCollatorClose> collator;
    const char* locale = LocaleOf(codePage);
    // Locales are compared as pointers, which works because each comes from a single return in
    // LocaleOf. Going from 932 to 1252 keeps the "en" collator; going to 936 opens another.
    if (!collator || LocaleOf(cachedFor) != locale) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(ucol_open(locale, &status));
        if (U_FAILURE(status)) collator.reset();
        if (collator) ucol_setStrength(collator.get(), UCOL_SECONDARY); // case does not count
        cachedFor = codePage;
    }
    return collator.get();
}

} // namespace

void SetInterfaceCodePage(unsigned codePage) {
    CurrentCodePage.store(codePage, std::memory_order_relaxed);
    ResolvedCodePage.store(Resolve(codePage), std::memory_order_relaxed);
}

unsigned InterfaceCodePage() {
    return CurrentCodePage.load(std::memory_order_relaxed);
}

int CompareInterfaceText(const AnsiString& a, const AnsiString& b) {
    const unsigned codePage = TextCodePage();
    const WideString x = MultiByteToWideChar(codePage, a), y = MultiByteToWideChar(codePage, b);
    UCollator* collator = Collator(codePage);
    if (!collator) return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
    switch (ucol_strcoll(collator, x.data(), int32_t(x.size()), y.data(), int32_t(y.size()))) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}

std::string InterfaceSortKey(const AnsiString& text) {
    const unsigned codePage = TextCodePage();
    const WideString wide = MultiByteToWideChar(codePage, text);
    UCollator* collator = Collator(codePage);
    if (!collator) { // code units, big-endian, so that byte order is their order
        std::string key;
        for (char16_t c : wide)
            key += {char(c >> 8), char(c & 0xFF)};
        return key;
    }
    // A first guess: 10 units get 56 bytes. When the key needs more, ICU returns the full size and
    // the second pass has room.
    std::string key(wide.size() * 4 + 16, '\0');
    for (;;) {
        const int32_t size = ucol_getSortKey(collator, wide.data(), int32_t(wide.size()),
                                             reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
        if (size <= int32_t(key.size())) {
            // A size of 0 means ICU failed, which gives an empty key.
            key.resize(size > 0 ? size - 1 : 0); // without the terminating zero
            return key;
        }
        key.resize(size);
    }
}
