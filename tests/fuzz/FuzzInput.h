#pragma once
// Splits a fuzz input into the pieces a target needs: a few bytes to pick cases, then texts cut
// at a separator byte, so that mutations reach every argument.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* data, std::size_t size)
        : FRest(reinterpret_cast<const char*>(data), data ? size : 0) {}

    // The next byte, 0 when the input is used up.
    std::uint8_t Byte() {
        if (FRest.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(FRest.front());
        FRest.remove_prefix(1);
        return b;
    }
    // The text up to the next separator (dropped), or all the rest.
    std::string Text(char separator = '\x01') {
        const std::size_t at = FRest.find(separator);
        std::string text(FRest.substr(0, at));
        FRest.remove_prefix(at == std::string_view::npos ? FRest.size() : at + 1);
        return text;
    }
    std::string Rest() {
        std::string text(FRest);
        FRest = {};
        return text;
    }
    bool Empty() const { return FRest.empty(); }

private:
    std::string_view FRest;
};
