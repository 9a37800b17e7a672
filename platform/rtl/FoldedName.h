#pragma once
// Names compared as SameText does, ASCII letters without regard to case, hashed and compared in
// place for the name indexes of components and published members.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Eight bytes at a time: each of a..z loses its 0x20 bit, every other byte (0x80 and up too) stays.
inline size_t FoldedNameHash(std::string_view name) noexcept {
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    auto fold = [&](uint64_t x) {
        const uint64_t low7 = x & ~high;
        const uint64_t fromA = low7 + (0x80 - 'a') * ones, pastZ = low7 + (0x80 - 'z' - 1) * ones;
        return x ^ (((fromA & ~pastZ & ~x) & high) >> 2);
    };
    auto mix = [](uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    };
    uint64_t h = name.size() * 0x9e3779b97f4a7c15ull;
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        h = mix(h ^ fold(word));
    }
    if (i < name.size()) {
        uint64_t word = 0;
        std::memcpy(&word, name.data() + i, name.size() - i);
        h = mix(h ^ fold(word));
    }
    return static_cast<size_t>(mix(h));
}

inline bool SameFoldedName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x == y) continue;
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}
