// The start-up steps that the live show and the capture share, in the order the show takes them.
#include "show/startup.h"

#include "assets/assets.h"
#include "player/replay.h"
#include "player/song_position.h"
#include "show/frame.h"
#include "show/presenter.h"
#include "sound/device.h"

void prepare_show()
{
    build_effect_tables();
    reset_show();
}

void load_music()
{
    set_tick_function(pt_tick);
    pt_load(module_image(), MODULE_IMAGE_SIZE);
}

void start_music()
{
    build_grey_palette(1, 0);
    playback_start(SHOW_TICK_RATE);
}

bool music_has_started()
{
    return static_cast<std::uint32_t>(pt_songpos()) <= START_WAIT_POSITION;
}
