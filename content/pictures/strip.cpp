// Generates the caption strip: eleven pictures of anti-aliased lettering on black, stacked at the rows of
// PictureRowTable, each set in a face of EB Garamond from the font folder given on the command line.
//
// The overlay stamps a picture without clipping, one column and one row further than asked at times, so each
// caption is fitted into the box that every placement of the show leaves it: the largest size whose ink fits,
// centred in the box, set flush right where the box's right edge is the caption's own last column, or
// centred below the zoomer's fixed point as far as the box allows.
//
// The zoomer blends each frame into the trails of the last, magnified about its fixed point, and takes the
// new picture in at a fifth of its brightness: a letter pixel grows bright only where the pixels feeding its
// trail, a little nearer the fixed point each frame, lay in the letter too, and every letter streams its
// trail outward across the ground beside it. A caption shown over the zoomer therefore reads best in tall,
// narrow, heavy capitals near the fixed point's column, their stems leaning toward the fixed point, so that
// the trails run down the stems rather than across the gaps between them.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "content/pictures/captions.h"
#include "content/pictures/image_files.h"

namespace {

constexpr int WIDTH = PICTURE_STRIP_WIDTH;

enum class Align { CENTRE, RIGHT, FIXED_POINT };

// The zoomer's fixed point (canvas column 160, row 120) in the coordinates of a picture placed at column 15,
// row 170, half a pixel to the left and up for the overlay's jitter.
constexpr double FIXED_POINT_COLUMN = 144.5;
constexpr double FIXED_POINT_ROW = -50.5;

// How one caption is set (its words are CaptionTexts) and the box its ink must stay in, in picture
// coordinates (inclusive).
struct Caption {
    const char* face;    // file name within the font folder
    double tracking_em;  // extra space after each letter, in ems
    int first_column;
    int last_column;  // with RIGHT, the ink's last column exactly
    int first_row;
    int last_row;
    Align align;
    double width_scale = 1.0;  // the letters narrowed to this share of their width
    double stem_em = 0.0;      // the stems thickened by this much, in ems
    double lean = 0.0;         // upright strokes turned toward the fixed point by this share of the way
};

// Picture heights are PictureRowTable[p + 1] - PictureRowTable[p]: 33, 27, 28, 36, 24, 30, 25, 27, 34,
// 38, 33. Where a picture is placed near the canvas's edge the box is narrower: picture 8 at x 150 may reach
// picture column 168, pictures 4 and 6 at y 170 picture row 21, and picture 5 at x 180 ends at picture column
// 138. Picture 9 is set flush right, clear of the dancer's spotlight that it is shown over; picture 2 is set
// in the upright face, whose ampersand reads as an ampersand. Picture 6 is shown over the zoomer's tunnel:
// condensed bold capitals, their stems thickened and leant three tenths of the way toward the fixed point,
// kept from column 60 on, where no stem lies more than 85 columns from the fixed point's.
constexpr const char* ROMAN = "EBGaramond12-Regular.otf";
constexpr const char* ITALIC = "EBGaramond12-Italic.otf";
constexpr const char* BOLD = "EBGaramond12-Bold.otf";
const Caption Captions[PICTURE_COUNT] = {
    {ROMAN, 0.22, 2, 204, 2, 30, Align::CENTRE},
    {ITALIC, 0.0, 2, 204, 1, 25, Align::CENTRE},
    {ROMAN, 0.02, 2, 204, 1, 26, Align::CENTRE},
    {ITALIC, 0.0, 2, 204, 2, 33, Align::CENTRE},
    {ROMAN, 0.02, 2, 204, 1, 21, Align::CENTRE},
    {ROMAN, 0.02, 2, 138, 1, 28, Align::RIGHT},
    {BOLD, 0.2, 60, 204, 1, 21, Align::FIXED_POINT, 0.45, 0.08, 0.3},
    {ITALIC, 0.0, 2, 204, 1, 25, Align::CENTRE},
    {ITALIC, 0.0, 2, 166, 1, 32, Align::CENTRE},
    {ITALIC, 0.0, 90, 204, 1, 36, Align::RIGHT},
    {ITALIC, 0.0, 2, 204, 1, 31, Align::CENTRE},
};

// A line of lettering rendered onto a scratch canvas, with its ink box.
struct Lettering {
    static constexpr int W = 640;
    static constexpr int H = 160;
    static constexpr int BASELINE = 110;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(W * H, 0);
    int x0 = W, y0 = H, x1 = -1, y1 = -1;  // ink box, inclusive; empty when x1 < x0
};

// A lean of upright strokes toward a point (column, row) of the scratch canvas: a point of the lettering at
// row y moves toward that column by share of the way that puts every upright line through base_row on a line
// to the point; share 1 leans them all the way.
struct Lean {
    double share = 0.0;
    double column = 0.0;
    double row = 0.0;
    double base_row = 0.0;
};

// Renders text at size_q6 pixels (26.6 fixed point) without hinting, each glyph placed at its exact
// fractional pen position, narrowed, thickened and leant as the caption asks.
bool render_line(FT_Face face, const char* text, const Caption& caption, FT_F26Dot6 size_q6, const Lean& lean,
                 Lettering& out)
{
    if (FT_Set_Char_Size(face, size_q6, 0, 72, 72) != 0) {
        return false;
    }
    const FT_Pos tracking_q6 = static_cast<FT_Pos>(caption.tracking_em * static_cast<double>(size_q6));
    const FT_Pos stem_q6 = static_cast<FT_Pos>(caption.stem_em * static_cast<double>(size_q6));
    const FT_Matrix narrow{static_cast<FT_Fixed>(caption.width_scale * 65536.0), 0, 0, 65536};
    FT_Pos pen_q6 = 16 * 64;
    for (const char* c = text; *c != 0; ++c) {
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(*c));
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            return false;
        }
        FT_Outline& outline = face->glyph->outline;
        FT_Outline_Transform(&outline, &narrow);
        if (stem_q6 > 0 && FT_Outline_EmboldenXY(&outline, stem_q6, 0) != 0) {
            return false;
        }
        if (lean.share > 0.0) {
            for (short i = 0; i < outline.n_points; ++i) {
                FT_Vector& point = outline.points[i];
                const double x = static_cast<double>(pen_q6 + point.x) / 64.0;
                const double y = Lettering::BASELINE - static_cast<double>(point.y) / 64.0;
                const double leant =
                    x + lean.share * (x - lean.column) * (y - lean.base_row) / (lean.base_row - lean.row);
                point.x = static_cast<FT_Pos>(std::lround(leant * 64.0)) - pen_q6;
            }
        }
        FT_Outline_Translate(&outline, pen_q6 & 63, 0);
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return false;
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int left = static_cast<int>(pen_q6 >> 6) + face->glyph->bitmap_left;
        const int top = Lettering::BASELINE - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int x = left + static_cast<int>(col);
                const int y = top + static_cast<int>(row);
                const std::uint8_t v = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + col];
                if (v == 0) {
                    continue;
                }
                if (x < 0 || y < 0 || x >= Lettering::W || y >= Lettering::H) {
                    return false;  // too large for the scratch canvas
                }
                std::uint8_t& p = out.pixels[static_cast<std::size_t>(y * Lettering::W + x)];
                p = std::max(p, v);
                out.x0 = std::min(out.x0, x);
                out.x1 = std::max(out.x1, x);
                out.y0 = std::min(out.y0, y);
                out.y1 = std::max(out.y1, y);
            }
        }
        pen_q6 += static_cast<FT_Pos>(static_cast<double>(face->glyph->advance.x) * caption.width_scale) +
                  stem_q6 + tracking_q6;
    }
    return true;
}

// Fits one caption into its box and draws it into its picture's rows of the strip.
bool set_caption(FT_Face face, const char* text, const Caption& caption, int first_strip_row,
                 std::vector<std::uint8_t>& strip)
{
    const int box_width = caption.last_column - caption.first_column + 1;
    const int box_height = caption.last_row - caption.first_row + 1;
    // From large to small in quarter pixels: the first size whose ink fits the box.
    for (FT_F26Dot6 size_q6 = 96 * 64; size_q6 >= 6 * 64; size_q6 -= 16) {
        Lettering line;
        if (!render_line(face, text, caption, size_q6, Lean{}, line) || line.x1 < line.x0) {
            continue;
        }
        const int ink_width = line.x1 - line.x0 + 1;
        const int ink_height = line.y1 - line.y0 + 1;
        if (ink_width > box_width || ink_height > box_height) {
            continue;
        }
        int left = caption.first_column + (box_width - ink_width) / 2;
        if (caption.align == Align::RIGHT) {
            left = caption.last_column - ink_width + 1;
        } else if (caption.align == Align::FIXED_POINT) {
            left = std::clamp(static_cast<int>(std::lround(FIXED_POINT_COLUMN - ink_width / 2.0)),
                              caption.first_column, caption.last_column - ink_width + 1);
        }
        const int top = caption.first_row + (box_height - ink_height) / 2;
        // Scratch pixel (x, y) lands on picture pixel (x + dx, y + dy).
        const int dx = left - line.x0;
        const int dy = top - line.y0;
        if (caption.lean > 0.0) {
            const Lean lean{caption.lean, FIXED_POINT_COLUMN - dx + 0.5, FIXED_POINT_ROW - dy + 0.5,
                            line.y1 + 0.5};
            line = Lettering{};
            if (!render_line(face, text, caption, size_q6, lean, line) ||
                line.x0 + dx < caption.first_column || line.x1 + dx > caption.last_column ||
                line.y0 + dy < caption.first_row || line.y1 + dy > caption.last_row) {
                continue;
            }
        }
        for (int y = line.y0; y <= line.y1; ++y) {
            for (int x = line.x0; x <= line.x1; ++x) {
                strip[static_cast<std::size_t>((first_strip_row + y + dy) * WIDTH + x + dx)] =
                    line.pixels[static_cast<std::size_t>(y * Lettering::W + x)];
            }
        }
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = "make_strip";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "usage: %s FONT_FOLDER OUTPUT.tga\n"
            "Writes the strip of eleven caption pictures (207 x 337) as a greyscale TGA file, set in\n"
            "EB Garamond from FONT_FOLDER (Debian: fonts-ebgaramond, "
            "/usr/share/fonts/opentype/ebgaramond).\n",
            program);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FONT_FOLDER OUTPUT.tga\n", program);
        return 2;
    }
    const std::string folder = argv[1];

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "%s: cannot start FreeType\n", program);
        return 1;
    }
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(WIDTH) * PICTURE_STRIP_HEIGHT, 0);
    int status = 0;
    for (int p = 0; p < PICTURE_COUNT && status == 0; ++p) {
        const Caption& caption = Captions[p];
        const std::string path = folder + "/" + caption.face;
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
            std::fprintf(stderr, "%s: cannot open the font %s (install fonts-ebgaramond)\n", program,
                         path.c_str());
            status = 1;
            break;
        }
        if (PictureRowTable[p] + caption.last_row >= PictureRowTable[p + 1] ||
            !set_caption(face, CaptionTexts[p], caption, PictureRowTable[p], strip)) {
            std::fprintf(stderr, "%s: \"%s\" does not fit picture %d\n", program, CaptionTexts[p], p);
            status = 1;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    if (status != 0) {
        return status;
    }
    return write_file(program, argv[2], make_tga(WIDTH, PICTURE_STRIP_HEIGHT, strip)) ? 0 : 1;
}
