/*
 * Draws lines of text into a grey image with one byte per pixel, using FreeType. Each line is
 * decoded from UTF-8 and handled twice: a first pass adds up glyph advances to find the image
 * width, and a second renders the glyphs and darkens a white ground. Both passes skip characters
 * that fail to load.
 */
#include "TextImageRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>

namespace vorn::test {
namespace {

// Code points of well-formed UTF-8 (the test texts are).
std::vector<char32_t> codePoints(const std::string &text)
{
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length, and the mask below keeps its payload bits. For C3 A9 the
        // length is 2 and the mask 0x1F, so 3 is shifted by six bits and joined with 0x29 to give
        // U+00E9.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Face(const std::filesystem::path &font, int pixelSize)
    {
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, font.c_str(), 0, &face) != 0 ||
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
            throw std::runtime_error("cannot use the font " + font.string());
        }
    }
    ~Face()
    {
        // The face goes first, because closing the library also destroys the faces that belong to
        // it.
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

} // namespace

std::filesystem::path textImageFont()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

VornBitmapImage renderTextLines(const std::vector<std::string> &lines, int pixelSize)
{
    Face font(textImageFont(), pixelSize);
    const int margin = pixelSize * 2;
    const int lineHeight = pixelSize * 3 / 2;

    int widest = 0;
    for (const auto &line : lines) {
        long advance = 0;
        for (const char32_t point : codePoints(line)) {
            if (FT_Load_Char(font.face, point, FT_LOAD_DEFAULT) == 0) {
                // Advances come in 64ths of a pixel: 640 adds 10.
                advance += font.face->glyph->advance.x >> 6;
            }
        }
        widest = std::max(widest, static_cast<int>(advance));
    }
    VornBitmapImage image;
    image.width = widest + 2 * margin;
    // Three lines at size 20 have margin 40 and line height 30, so the height is 90 + 80 = 170.
    image.height = static_cast<int>(lines.size()) * lineHeight + 2 * margin;
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);

    for (std::size_t row = 0; row < lines.size(); ++row) {
        int penX = margin;
        // The baseline lies one pixelSize below the top of the row, at 60 for the first row of
        // size 20.
        const int baseline = margin + static_cast<int>(row) * lineHeight + pixelSize;
        for (const char32_t point : codePoints(lines[row])) {
            if (FT_Load_Char(font.face, point, FT_LOAD_RENDER) != 0) {
                continue;
            }
            const FT_GlyphSlot glyph = font.face->glyph;
            for (unsigned gy = 0; gy < glyph->bitmap.rows; ++gy) {
                for (unsigned gx = 0; gx < glyph->bitmap.width; ++gx) {
                    const int x = penX + glyph->bitmap_left + static_cast<int>(gx);
                    const int y = baseline - glyph->bitmap_top + static_cast<int>(gy);
                    // Bearings can move a glyph's bitmap outside its advance box, so each pixel is
                    // checked before the write.
                    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
                        continue;
                    }
                    const int coverage = glyph->bitmap.buffer[gy * static_cast<unsigned>(glyph->bitmap.pitch) + gx];
                    auto &pixel = image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                               static_cast<std::size_t>(x)];
                    // Coverage 200 gives 55. Taking the minimum keeps the darker value where
                    // neighbouring glyphs overlap.
                    pixel = static_cast<std::uint8_t>(std::min<int>(pixel, 255 - coverage));
                }
            }
            penX += static_cast<int>(glyph->advance.x >> 6);
        }
    }
    return image;
}

} // namespace vorn::test
