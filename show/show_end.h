// Where the show ends in its song: shared by the show and by whatever measures the song against it.
#pragma once

#include "player/song_position.h"

// The last song position the show runs through. The first frame that finds the song past it (at 1841, order
// 18 row 41) is still presented, and the show ends with it; the song must pass it before its own end.
constexpr SongPosition SHOW_END_POSITION = 1840;
