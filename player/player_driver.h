// The VoiceDriver that the player calls.
#pragma once

#include "sound/voice_driver.h"

// The installed VoiceDriver, or a table of operations that do nothing when none is installed (no sound output
// is running), so that loading and ticking never call through a null table. Thread of the caller.
const VoiceDriver& player_driver();
