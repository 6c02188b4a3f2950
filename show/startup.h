// The start-up that the live show and the capture share: the effect tables, the module, the palette,
// playback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/assets.h"
#include "sound/tick_schedule.h"  // SHOW_TICK_RATE

// The highest song position, read as an unsigned number, that ends the start wait: the player has processed
// its first row. The -37 of a reset player reads as 4294967259.
constexpr std::uint32_t START_WAIT_POSITION = 100;

// Builds the effect tables and puts the show at its start; first step of the start-up. Main thread.
void prepare_show();

// Why the show cannot play when load_music returns 0, for the show's and the tools' messages.
constexpr char MODULE_REFUSED_REASON[] = "the player refused the embedded module (the build is damaged)";

// Hands the module (by default the embedded one) to the player, which defines its samples to the sound
// output, and makes record_tick (pt_tick and a record of its position, show/heard_ticks.h) the sound output's
// tick. Returns 1, or 0 when the player refuses the module: the show then has no music to follow and must not
// start. After audio_start or audio_start_virtual, before the window opens. Main thread.
int load_music(std::uint8_t* image = module_image(), std::size_t size = MODULE_IMAGE_SIZE);

// Builds the grey palette and starts playback at SHOW_TICK_RATE: the sound output begins calling the player's
// tick. Last step before the start wait. Main thread.
void start_music();

// Whether the song position shows that the player has processed its first row of a module that load_music
// took; never after a refusal, whose idle player reads position 0 too. Main thread.
bool music_has_started();
