// The VoiceDriver that the player calls, with a silent stand-in for when the sound output installed none.
#include "player/player_driver.h"

namespace {

const VoiceDriver SilentDriver = {
    [](std::int32_t, const std::int8_t*, std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t) {},
    [](std::int32_t) {},
    [](std::int32_t) {},
    [](std::int32_t) {},
    [](std::int32_t) {},
    [](std::uint32_t) {},
    [](std::int32_t) {},
    [](std::int32_t) {},
    [] {},
};

}  // namespace

const VoiceDriver& player_driver()
{
    const VoiceDriver* installed = installed_voice_driver();
    return installed != nullptr ? *installed : SilentDriver;
}
