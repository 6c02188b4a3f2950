// What the page reads from the running show, for its timing figures and its tests: the song position, the
// show clock of the frame on the canvas, and where the last tick's chunk starts in the last buffer made.
// Browser main thread, like the show itself.
#include <emscripten/emscripten.h>

#include "player/song_position.h"
#include "show/frame.h"
#include "show/startup.h"
#include "sound/tick_schedule.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE int page_song_position()
{
    return pt_songpos();
}

EMSCRIPTEN_KEEPALIVE int page_show_clock()
{
    return show_state().last_clock;
}

// Samples from the start of the last buffer made to the start of the chunk of the tick that published the
// song position.
EMSCRIPTEN_KEEPALIVE int page_last_tick_offset()
{
    return DEVICE_BUFFER_SAMPLES - TICK_CLOCK_SAMPLES / SHOW_TICK_RATE + tick_carry();
}
}
