// The note-to-period table: sixteen finetune rows of seven octaves, the pitch of every note the player
// starts.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int FINETUNE_COUNT = 16;  // rows 0..7 finetune 0..+7, rows 8..15 finetune -8..-1 (eighths)
inline constexpr int NOTES_PER_OCTAVE = 12;
inline constexpr int NOTE_COUNT = 7 * NOTES_PER_OCTAVE;  // note indices 0..83, the lowest note first
inline constexpr std::int32_t NO_NOTE = NOTE_COUNT;      // 84: a cell without a note; its entry repeats 83

using PeriodRow = std::array<std::uint16_t, NOTE_COUNT + 1>;

// PeriodTable[finetune][note]: Amiga periods, strictly falling from note 0 to 83, entry 84 equal to 83.
// Constant data; any thread.
extern const std::array<PeriodRow, FINETUNE_COUNT> PeriodTable;

// The largest and the smallest period of the table: the limits of the period slides.
inline constexpr std::int32_t PERIOD_MAX = 3628;  // finetune -8, note 0
inline constexpr std::int32_t PERIOD_MIN = 27;    // finetunes +3 to +7, note 83
