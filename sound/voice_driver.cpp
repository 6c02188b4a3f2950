// The voice driver: the table of operations the player calls, and the voices they write.
#include "sound/voice_driver.h"

namespace {

const VoiceDriver* active_driver = nullptr;

}  // namespace

void install_voice_driver(const VoiceDriver* driver) { active_driver = driver; }

const VoiceDriver* installed_voice_driver() { return active_driver; }
