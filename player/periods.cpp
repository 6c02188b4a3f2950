// The period table, built at compile time from the three octaves of the classic tracker period table.
#include "player/periods.h"

#include <algorithm>

namespace {

constexpr int CORE_NOTES = 3 * NOTES_PER_OCTAVE;  // the classic notes C-1 to B-3
constexpr int CORE_FIRST =
    2 * NOTES_PER_OCTAVE;  // where they sit in a row: two octaves below them, two above

// The classic table of 36 periods per finetune (C-1 = 856 at finetune 0), in the order of our rows.
constexpr std::uint16_t CorePeriods[FINETUNE_COUNT][CORE_NOTES] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
};

// Each row: the first classic octave times four and times two, the three classic octaves, then the last
// classic octave halved and quartered (truncated), and entry 84 repeating entry 83.
constexpr std::array<PeriodRow, FINETUNE_COUNT> build_period_table()
{
    std::array<PeriodRow, FINETUNE_COUNT> table{};
    for (int row = 0; row < FINETUNE_COUNT; ++row) {
        const std::uint16_t* core = CorePeriods[row];
        PeriodRow& out = table[row];
        for (int i = 0; i < NOTES_PER_OCTAVE; ++i) {
            out[i] = static_cast<std::uint16_t>(core[i] * 4);
            out[NOTES_PER_OCTAVE + i] = static_cast<std::uint16_t>(core[i] * 2);
            out[CORE_FIRST + CORE_NOTES + i] = static_cast<std::uint16_t>(core[CORE_NOTES - 12 + i] / 2);
            out[CORE_FIRST + CORE_NOTES + NOTES_PER_OCTAVE + i] =
                static_cast<std::uint16_t>(core[CORE_NOTES - 12 + i] / 4);
        }
        for (int i = 0; i < CORE_NOTES; ++i) {
            out[CORE_FIRST + i] = core[i];
        }
    }
    // Finetune -7's top note: 119 / 4 would give 29, but the note lies at 29.8 (856 x 2^(-59/12) x 2^(7/96)),
    // and the table's fixed end values put it at 30, still strictly below its neighbour 31.
    table[9][NOTE_COUNT - 1] = 30;
    for (PeriodRow& out : table) {
        out[NO_NOTE] = out[NOTE_COUNT - 1];
    }
    return table;
}

constexpr bool rows_fall_strictly(const std::array<PeriodRow, FINETUNE_COUNT>& table)
{
    for (const PeriodRow& row : table) {
        for (int i = 0; i + 1 < NOTE_COUNT; ++i) {
            if (row[i] <= row[i + 1]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

constexpr std::array<PeriodRow, FINETUNE_COUNT> PeriodTable = build_period_table();

static_assert(sizeof(PeriodTable) == 2720);
static_assert(rows_fall_strictly(PeriodTable));
static_assert(PeriodTable[0][0] == 3424 && PeriodTable[0][CORE_FIRST] == 856 &&
              PeriodTable[0][NO_NOTE] == 28);
static_assert(PeriodTable[8][0] == PERIOD_MAX && PeriodTable[9][NOTE_COUNT - 1] == 30);
static_assert(PERIOD_MAX == [] {
    std::int32_t largest = 0;
    for (const PeriodRow& row : PeriodTable) largest = std::max<std::int32_t>(largest, row[0]);
    return largest;
}());
static_assert(PERIOD_MIN == [] {
    std::int32_t smallest = PERIOD_MAX;
    for (const PeriodRow& row : PeriodTable) smallest = std::min<std::int32_t>(smallest, row[NO_NOTE]);
    return smallest;
}());
