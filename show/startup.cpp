// The start-up steps that the live show and the capture share, in the order the show takes them.
#include "show/startup.h"

#include "assets/assets.h"
#include "player/replay.h"
#include "player/song_position.h"
#include "show/frame.h"
#include "show/heard_ticks.h"
#include "show/presenter.h"
#include "sound/tick_schedule.h"

namespace {

struct Startup {
    bool music_loaded = false;  // the player took the module at the last load_music
};
Startup startup;

}  // namespace

void prepare_show()
{
    build_effect_tables();
    reset_show();
}

int load_music(std::uint8_t* image, std::size_t size)
{
    reset_tick_records();
    set_tick_function(record_tick);
    const int loaded = pt_load(image, size);
    startup.music_loaded = loaded != 0;
    return loaded;
}

void start_music()
{
    build_grey_palette(1, 0);
    playback_start(SHOW_TICK_RATE);
}

bool music_has_started()
{
    return startup.music_loaded && static_cast<std::uint32_t>(pt_songpos()) <= START_WAIT_POSITION;
}
