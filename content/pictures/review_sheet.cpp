/*
 * Writes decimal numbers into a Sheet from a 3 x 5 bitmap font, each glyph packed into 15 bits
 * with its top-left pixel in bit 14.
 */
#include "content/pictures/review_sheet.h"

#include <string>

namespace {

// Digits 0..9 in a 3 x 5 pixel font, one row per three bits, top row first.
constexpr std::uint16_t DigitGlyphs[10] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'011'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'010'010'010,
    0b111'101'111'101'111, 0b111'101'111'001'111,
};

}  // namespace

void draw_number(Sheet& sheet, int x, int y, int number, int scale)
{
    const std::string text = std::to_string(number);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint16_t glyph = DigitGlyphs[text[i] - '0'];
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                if ((glyph >> (14 - row * 3 - col)) & 1) {
                    for (int s = 0; s < scale * scale; ++s) {
                        // Each lit font pixel becomes a scale x scale block, and digits start 4 x
                        // scale apart, leaving one scaled blank column. Nothing is clipped, so the
                        // number must fit the sheet.
                        sheet.set(x + static_cast<int>(i) * 4 * scale + col * scale + s % scale,
                                  y + row * scale + s / scale, 230);
                    }
                }
            }
        }
    }
}
