// Draws a picture description (pictures/nnnn.pic) as a 24-bit BMP file:
//   MakeGlyphs <description> <bitmap>
// A description has comment lines starting with "#", palette lines "x = #RRGGBB" and then the
// rows of the picture, one character per pixel, all rows of the same length.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace {

int Fail(const std::string& file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeGlyphs <description> <bitmap>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) return Fail(argv[1], 0, "cannot be read");
    std::map<char, TColor> palette;
    std::vector<std::string> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.size() == 11 && line.compare(1, 4, " = #") == 0) {
            unsigned rgb = 0;
            if (std::sscanf(line.c_str() + 5, "%6x", &rgb) != 1) return Fail(argv[1], number, "bad colour");
            palette[line[0]] = RGB(Byte(rgb >> 16), Byte(rgb >> 8), Byte(rgb));
            continue;
        }
        if (!rows.empty() && line.size() != rows[0].size())
            return Fail(argv[1], number, "row of another width");
        for (char c : line)
            if (!palette.count(c))
                return Fail(argv[1], number, std::string("colour not in the palette: ") + c);
        rows.push_back(line);
    }
    if (rows.empty()) return Fail(argv[1], 0, "no picture rows");

    TBitmap bitmap;
    bitmap.SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            bitmap.SetPixel(static_cast<int>(x), static_cast<int>(y), palette[rows[y][x]]);
    try {
        bitmap.SaveToFile(argv[2]);
    } catch (const Exception& e) {
        return Fail(argv[2], 0, e.Message());
    }
    return 0;
}
