// Narrow literals are GBK bytes in every build of the fuzz targets, as in the shipped build: GCC
// converts them itself, the clang build compiles a copy whose literals spell the bytes as escapes.
// Checked on a GB2312 text, a character whose trail byte is a backslash, a raw literal, and a
// UTF-8 literal, which stays UTF-8.
#include <cstddef>

namespace {

template <class Char, std::size_t N, std::size_t M>
constexpr bool SameBytes(const Char (&a)[N], const char (&b)[M]) {
    if (N != M) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<unsigned char>(a[i]) != static_cast<unsigned char>(b[i])) return false;
    return true;
}

static_assert(SameBytes("中文", "\xD6\xD0\xCE\xC4"));
static_assert(SameBytes("衆\"", "\xD0\x5C\""));
static_assert(SameBytes("'年'\\n", "'\xC4\xEA'\\n"));
static_assert(SameBytes(R"(年\
月")", "\xC4\xEA\\\n\xD4\xC2\""));
static_assert(SameBytes(u8"中", "\xE4\xB8\xAD"));

} // namespace
