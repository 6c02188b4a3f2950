// Fuzz target: any bytes as a module. The loader takes them with their size; when it accepts them, the player
// and the mixer play a few hundred ticks through the audio callback of a virtual device, as the module
// renderer does. Beyond the sanitizers it checks that a refused module defines no sample and that the row
// played never lies outside the order table or its pattern.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "player/loader.h"
#include "player/replay.h"
#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"

namespace {

constexpr int TICK_RATE = 41;
// 80 buffers of 4096 samples hold 80 x 4096 / 1075 = 304 ticks.
constexpr int CALLBACKS = 80;
// The loader's contract: the byte after the image's end is readable. Exactly that one zero byte follows the
// copy, so that AddressSanitizer catches a read any further.
constexpr std::size_t IMAGE_TAIL = 1;

std::array<std::int16_t, DEVICE_BUFFER_SAMPLES> buffer;

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_loader: %s\n", what);
        std::abort();
    }
}

// The row being played lies in the pattern, and the pattern in the order table. The published position may
// stand outside for the rest of a row (Bxx leaves order xx - 1, a loop jump row loop_row - 1).
void check_position()
{
    const ReplayStatus status = pt_status();
    require(status.play_order >= -1 && status.play_order < ORDER_ENTRIES, "the order left the order table");
    require(status.play_row >= 0 && status.play_row < ROWS_PER_PATTERN, "the row left the pattern");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    reset_audio_device();
    clear_voice_driver();
    audio_start_virtual();
    set_tick_function(pt_tick);

    // Value-initialised: the copy is followed by IMAGE_TAIL zero bytes.
    const auto image = std::make_unique<std::uint8_t[]>(size + IMAGE_TAIL);
    if (size != 0) {
        std::memcpy(image.get(), data, size);
    }
    if (pt_load(image.get(), size) == 0) {
        for (int slot = 0; slot < MAX_SAMPLE_SLOTS; ++slot) {
            require(sample_slot(slot).length == 0 && sample_slot(slot).data == nullptr,
                    "a refused module defined a sample");
        }
        return 0;
    }
    playback_start(TICK_RATE);
    for (int i = 0; i < CALLBACKS; ++i) {
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()), DEVICE_BUFFER_BYTES);
        check_position();
    }
    // The voices point into the image, which goes now.
    reset_audio_device();
    clear_voice_driver();
    return 0;
}
