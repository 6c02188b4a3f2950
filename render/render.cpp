// The module renderer: the audio callback of a virtual device, driven buffer by buffer, with the player's
// ticks watched for the song's first loop back.
#include "render/render.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cinttypes>

#include "player/loader.h"
#include "player/replay.h"
#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"

namespace {

struct RenderState {
    std::uint64_t samples_per_tick;  // as the device cuts them: 44100 / 41 = 1075 at the show's rate
    bool until_loop;
    std::uint64_t limit_samples;  // no tick is logged whose chunk starts at or past this
    std::FILE* positions;
    std::uint32_t ticks;  // ticks run so far
    std::uint32_t patterns_started;
    std::uint32_t rows_started;
    std::uint32_t song_wraps;  // as the first row left them: a song of length 0 wraps to start
    std::bitset<ORDER_ENTRIES * ROWS_PER_PATTERN> played;  // rows started so far, by order and row
    bool stopped;
    RenderEnd end;
    std::uint64_t stop_samples;
};

RenderState state;

// The tick that the audio callback runs: the player's, then the bookkeeping of what it did.
void render_tick()
{
    pt_tick();
    if (state.stopped) {
        return;
    }
    const std::uint32_t index = state.ticks++;
    if (index * state.samples_per_tick >= state.limit_samples) {
        state.stopped = true;
        return;
    }
    const ReplayStatus status = pt_status();
    // The song loops back when it passes its end, or when a jump or a break leads to a row it has played.
    // Pattern loops (E6x) play rows again too, but never by starting a pattern.
    if (state.until_loop && status.rows_started != state.rows_started) {
        state.rows_started = status.rows_started;
        const auto row = static_cast<std::size_t>(status.play_order) * ROWS_PER_PATTERN +
                         static_cast<std::size_t>(status.play_row);
        if (status.rows_started == 1) {
            state.song_wraps = status.song_wraps;
        }
        if (status.song_wraps != state.song_wraps ||
            (status.patterns_started != state.patterns_started && state.played[row])) {
            state.stopped = true;
            state.end = RenderEnd::loop;
            state.stop_samples = index * state.samples_per_tick;
            return;
        }
        state.patterns_started = status.patterns_started;
        state.played[row] = true;
    }
    if (state.positions != nullptr) {
        std::fprintf(state.positions, "%" PRIu32 ",%" PRId32 ",%" PRId32 ",%" PRIu32 "\n", index,
                     status.play_order, status.play_row, status.speed);
    }
    if (state.until_loop && status.speed == 0) {
        state.stopped = true;
        state.end = RenderEnd::halt;
        state.stop_samples = (index + 1) * state.samples_per_tick;
    }
}

}  // namespace

std::uint64_t render_samples_for(double seconds)
{
    return static_cast<std::uint64_t>(seconds * DEVICE_RATE);
}

RenderResult render_module(std::uint8_t* image, std::size_t size, const RenderSettings& settings,
                           SampleSink& sink)
{
    RenderResult result{RenderEnd::refused, 0, 0};
    if (settings.tick_rate < 1 || settings.tick_rate > RENDER_MAX_TICK_RATE || settings.master_volume < 0 ||
        settings.master_volume > RENDER_MASTER_VOLUME) {
        return result;
    }
    reset_audio_device();
    clear_voice_driver();
    audio_start_virtual();
    set_master_volume(settings.master_volume);
    set_tick_function(render_tick);

    const double seconds = settings.seconds > 0.0 ? settings.seconds : RENDER_MAX_SECONDS;
    state = RenderState{};
    state.samples_per_tick = static_cast<std::uint64_t>(TICK_CLOCK_SAMPLES / settings.tick_rate);
    state.until_loop = settings.seconds <= 0.0;
    state.limit_samples = render_samples_for(seconds);
    state.positions = settings.positions;
    state.end = RenderEnd::length;
    state.stop_samples = state.limit_samples;

    if (pt_load(image, size) == 0) {
        reset_audio_device();
        clear_voice_driver();
        return result;
    }
    playback_start(settings.tick_rate);

    std::array<std::int16_t, DEVICE_BUFFER_SAMPLES> buffer{};
    std::uint64_t next_progress = DEVICE_RATE;
    result.end = RenderEnd::length;
    while (result.samples < state.stop_samples) {
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()), DEVICE_BUFFER_BYTES);
        const std::uint64_t count = std::min<std::uint64_t>(
            DEVICE_BUFFER_SAMPLES, state.stop_samples - std::min(state.stop_samples, result.samples));
        if (count != 0 && !sink.write(buffer.data(), static_cast<std::size_t>(count))) {
            result.end = RenderEnd::sink_failed;
            break;
        }
        result.samples += count;
        if (settings.progress != nullptr && result.samples >= next_progress) {
            const ReplayStatus status = pt_status();
            settings.progress(result.samples, status.play_order, status.play_row);
            next_progress += DEVICE_RATE;
        }
    }
    if (result.end != RenderEnd::sink_failed) {
        result.end = state.end;
    }
    result.ticks =
        static_cast<std::uint32_t>((result.samples + state.samples_per_tick - 1) / state.samples_per_tick);
    // The voices point into the image, which belongs to the caller.
    reset_audio_device();
    clear_voice_driver();
    return result;
}
