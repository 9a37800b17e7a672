#include "suite/libs/krlanguage/Krlanguage.h"
#include "tests/suite/libs/Library.h"

#include <iconv.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using TConvert = decltype(GBtoBIG5);

// First in this program, before anything else loads the library: unloading it keeps it, and with it
// the conversion tables it read, for the process.
TEST(KrlanguageFirst, StaysLoadedWhenUnloaded) {
    const std::string path = std::string(KR_BINARY_DIR) + "/bin/Krlanguage.dll";
    ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded before this test";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto* convert = reinterpret_cast<TConvert*>(dlsym(handle, "BIG5toGB"));
    ASSERT_NE(convert, nullptr);
    EXPECT_GT(convert("\xA4\xA4", nullptr, 0), 0);
    ASSERT_EQ(dlclose(handle), 0);
    void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(again, nullptr) << "the library was unloaded";
    if (again) dlclose(again);
}

const TLibrary& Krlanguage() {
    static const TLibrary library("Krlanguage.dll");
    return library;
}

TConvert* GBToBig5() {
    return Krlanguage().Export<TConvert>("GBtoBIG5");
}
TConvert* Big5ToGB() {
    return Krlanguage().Export<TConvert>("BIG5toGB");
}

// Runs the two-call protocol: ask for the size, then convert into a buffer of exactly that size.
std::string Convert(TConvert* convert, const std::string& text) {
    const int needed = convert(text.c_str(), nullptr, 0);
    EXPECT_GE(needed, 1) << "for input of " << text.size() << " bytes";
    if (needed < 1) return "<error>";
    std::string buffer(needed, 'x');
    EXPECT_EQ(convert(text.c_str(), buffer.data(), needed), needed);
    EXPECT_EQ(buffer.back(), '\0');
    buffer.pop_back();
    return buffer;
}

// 簡體中文 and 這是一個測試 in Big5; the GB texts are GB2312 through the compiler's execution charset.
const char* const Big5Jianti = "\xC2\xB2\xC5\xE9\xA4\xA4\xA4\xE5";
const char* const Big5Test = "\xB3\x6F\xAC\x4F\xA4\x40\xAD\xD3\xB4\xFA\xB8\xD5";

struct TCase {
    const char* Name;
    bool ToBig5;
    const char* Input;
    const char* Expected;
};

class KrlanguageConvert : public ::testing::TestWithParam<TCase> {};

TEST_P(KrlanguageConvert, GivesTheExpectedBytes) {
    ASSERT_TRUE(Krlanguage().Loaded()) << dlerror();
    const TCase& c = GetParam();
    TConvert* convert = c.ToBig5 ? GBToBig5() : Big5ToGB();
    ASSERT_NE(convert, nullptr);
    EXPECT_EQ(Convert(convert, c.Input), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, KrlanguageConvert,
    ::testing::Values(TCase{"SimplifiedToTraditional", true, "简体中文", Big5Jianti},
                      TCase{"TraditionalToSimplified", false, Big5Jianti, "简体中文"},
                      TCase{"SentenceToBig5", true, "这是一个测试", Big5Test},
                      TCase{"SentenceToGB", false, Big5Test, "这是一个测试"},
                      // 因為裡面: Taiwan's forms, which Big5 has (OpenCC's plain s2t gives 爲 and 裏).
                      TCase{"TaiwanForms", true, "因为里面", "\xA6\x5D\xAC\xB0\xB8\xCC\xAD\xB1"},
                      // 酶 has no Big5 code; 的活性 has.
                      TCase{"NoBig5Counterpart", true, "酶的活性", "?\xAA\xBA\xAC\xA1\xA9\xCA"},
                      TCase{"AsciiToBig5", true, "Report MERX52, page 1", "Report MERX52, page 1"},
                      TCase{"AsciiToGB", false, "Report MERX52, page 1", "Report MERX52, page 1"},
                      TCase{"EmptyToBig5", true, "", ""}, TCase{"EmptyToGB", false, "", ""},
                      TCase{"InvalidGBByte", true, "中\xFF文", "\xA4\xA4?\xA4\xE5"},
                      TCase{"GBLeadByteCutOff", true, "A\x81", "A?"},
                      TCase{"GBBadTrailByte", true, "\x81 B", "? B"},
                      TCase{"InvalidBig5Byte", false, "\x80@", "?@"},
                      TCase{"Big5LeadByteCutOff", false, "\xA4\xA4\xA4", "中?"}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

// The bytes of a code-page text in another code page, by encoding alone; empty when it lacks the text.
std::string Reencode(const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return "";
    std::string in = text, out(16 + 4 * text.size(), '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    const bool done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    return done ? out.substr(0, out.size() - outLeft) : "";
}

// Every Big5 character that code page 936 has (as itself, at least) survives the conversion.
TEST(Krlanguage, NoBig5CharacterThatGBHasIsLost) {
    int scanned = 0;
    std::vector<std::string> lost;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail > 0x7E && trail < 0xA1) continue;
            const std::string big5{char(lead), char(trail)};
            if (Reencode(big5, "CP950", "UTF-8").empty()) continue;
            ++scanned;
            if (Reencode(big5, "CP950", "CP936").empty()) continue;
            if (Convert(Big5ToGB(), big5).find('?') != std::string::npos) lost.push_back(Reencode(big5, "CP950", "UTF-8"));
        }
    EXPECT_GT(scanned, 13000);
    std::string sample;
    for (size_t i = 0; i < lost.size() && i < 20; ++i)
        sample += lost[i] + " ";
    EXPECT_TRUE(lost.empty()) << lost.size() << " lost, among them " << sample;
    // A name such as 王暐 keeps its rare character.
    EXPECT_EQ(Convert(Big5ToGB(), Reencode("\xE7\x8E\x8B\xE6\x9A\x90", "UTF-8", "CP950")),
              Reencode("\xE7\x8E\x8B\xE6\x9A\x90", "UTF-8", "CP936"));
}

TEST(Krlanguage, RoundTripKeepsTheSentence) {
    ASSERT_TRUE(Krlanguage().Loaded()) << dlerror();
    const std::string sentence = "这是一个简体中文的测试，报表打印日期与签核。";
    const std::string big5 = Convert(GBToBig5(), sentence);
    EXPECT_NE(big5, sentence);
    EXPECT_EQ(big5.find('?'), std::string::npos);
    EXPECT_EQ(Convert(Big5ToGB(), big5), sentence);
}

TEST(Krlanguage, ShortBufferGetsEmptyTextAndTheNeededSize) {
    ASSERT_TRUE(Krlanguage().Loaded()) << dlerror();
    const int needed = static_cast<int>(std::strlen(Big5Jianti)) + 1;
    EXPECT_EQ(GBToBig5()("简体中文", nullptr, 0), needed);

    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GBToBig5()("简体中文", buffer, needed - 1), needed);
    EXPECT_EQ(buffer[0], '\0');
    for (int i = 1; i < static_cast<int>(sizeof buffer); ++i)
        ASSERT_EQ(buffer[i], 'x') << "byte " << i;

    EXPECT_EQ(GBToBig5()("简体中文", buffer, sizeof buffer), needed);
    EXPECT_STREQ(buffer, Big5Jianti);
}

TEST(Krlanguage, RefusesNullTextAndNegativeSize) {
    ASSERT_TRUE(Krlanguage().Loaded()) << dlerror();
    char buffer[8] = "keep";
    for (TConvert* convert : {GBToBig5(), Big5ToGB()}) {
        EXPECT_EQ(convert(nullptr, buffer, sizeof buffer), -1);
        EXPECT_EQ(convert("abc", buffer, -1), -1);
        EXPECT_STREQ(buffer, "keep");
    }
}

TEST(Krlanguage, ConvertsFromManyThreadsAtOnce) {
    ASSERT_TRUE(Krlanguage().Loaded()) << dlerror();
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::string& result : results)
        threads.emplace_back([&result] {
            for (int i = 0; i < 50; ++i) {
                char buffer[64];
                char back[64];
                if (GBToBig5()("这是一个测试", buffer, sizeof buffer) < 0 ||
                    Big5ToGB()(buffer, back, sizeof back) < 0) {
                    result = "<error>";
                    return;
                }
                result = back;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& result : results)
        EXPECT_EQ(result, "这是一个测试");
}

} // namespace
