// The module renderer: the player's ticks watched for the song's loops back, timed either by the audio
// callback of a virtual device (the show's way) or by the song's tempo, and mixed in mono or in stereo.
#include "render/render.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cinttypes>

#include "player/loader.h"
#include "player/replay.h"
#include "sound/mixer.h"
#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"

namespace {

// A tick at tempo T lasts 2.5 / T seconds: TEMPO_TICK_UNITS / T samples.
constexpr std::uint64_t TEMPO_TICK_UNITS = DEVICE_RATE * 5 / 2;
static_assert(DEVICE_RATE % 2 == 0, "a tick at any tempo is a whole number of 1/T samples");
static_assert(RENDER_SHARE_BITS == STEREO_SHARE_BITS, "the renderer's shares are the mixer's");

// What the bookkeeping makes of a tick.
enum class Verdict {
    play,        // its chunk is played
    past_limit,  // its chunk starts at or past the length asked for: the render is complete before it
    loop,        // it loops back for the last time: the render ends before its chunk
    halt,        // the song halts on it: the render ends after its chunk
};

struct RenderState {
    bool until_loop;
    std::int32_t loops_left;      // loops back still to be played through
    std::uint64_t limit_samples;  // no tick is logged whose chunk starts at or past this
    std::FILE* positions;
    std::uint32_t ticks;  // ticks run so far
    std::uint32_t patterns_started;
    std::uint32_t rows_started;
    std::uint32_t song_wraps;  // as the pass's first row left them: a song of length 0 wraps to start
    std::bitset<ORDER_ENTRIES * ROWS_PER_PATTERN> played;  // rows started in this pass, by order and row
    // The show's way: the device's fixed chunk, and where the render stops once a verdict has ended it.
    std::uint64_t samples_per_tick;  // as the device cuts them: 44100 / 41 = 1075 at the show's rate
    bool stopped;
    RenderEnd end;
    std::uint64_t stop_samples;
};

RenderState state;

// The bookkeeping of the tick just run, whose chunk starts at sample start: the song's loops back and halt,
// and its line in the positions log.
Verdict observe_tick(std::uint64_t start)
{
    const std::uint32_t index = state.ticks++;
    if (start >= state.limit_samples) {
        return Verdict::past_limit;
    }
    const ReplayStatus status = pt_status();
    // The song loops back when it passes its end, or when a jump or a break leads to a row it has played in
    // this pass. Pattern loops (E6x) play rows again too, but never by starting a pattern.
    if (state.until_loop && status.rows_started != state.rows_started) {
        state.rows_started = status.rows_started;
        const auto row = static_cast<std::size_t>(status.play_order) * ROWS_PER_PATTERN +
                         static_cast<std::size_t>(status.play_row);
        if (status.rows_started == 1) {
            state.song_wraps = status.song_wraps;
        }
        if (status.song_wraps != state.song_wraps ||
            (status.patterns_started != state.patterns_started && state.played[row])) {
            if (--state.loops_left == 0) {
                return Verdict::loop;
            }
            // Another pass, from the row it looped back to.
            state.song_wraps = status.song_wraps;
            state.played.reset();
        }
        state.patterns_started = status.patterns_started;
        state.played[row] = true;
    }
    if (state.positions != nullptr) {
        std::fprintf(state.positions, "%" PRIu32 ",%" PRId32 ",%" PRId32 ",%" PRIu32 ",%" PRIu64 "\n", index,
                     status.play_order, status.play_row, status.speed, start);
    }
    if (state.until_loop && status.speed == 0) {
        return Verdict::halt;
    }
    return Verdict::play;
}

// The tick that the virtual device's callback runs: the player's, then the bookkeeping of what it did.
void device_tick()
{
    pt_tick();
    if (state.stopped) {
        return;
    }
    const std::uint64_t start = state.ticks * state.samples_per_tick;
    switch (observe_tick(start)) {
        case Verdict::play:
            break;
        case Verdict::past_limit:
            state.stopped = true;
            break;
        case Verdict::loop:
            state.stopped = true;
            state.end = RenderEnd::loop;
            state.stop_samples = start;
            break;
        case Verdict::halt:
            state.stopped = true;
            state.end = RenderEnd::halt;
            state.stop_samples = start + state.samples_per_tick;
            break;
    }
}

void report_progress(const RenderSettings& settings, std::uint64_t samples, std::uint64_t& next_progress)
{
    if (settings.progress != nullptr && samples >= next_progress) {
        const ReplayStatus status = pt_status();
        settings.progress(samples, status.play_order, status.play_row);
        next_progress += DEVICE_RATE;
    }
}

// The show's way: the virtual device's callback, buffer by buffer.
RenderResult render_as_the_show(const RenderSettings& settings, SampleSink& sink)
{
    RenderResult result{RenderEnd::length, 0, 0};
    state.samples_per_tick = static_cast<std::uint64_t>(TICK_CLOCK_SAMPLES / settings.tick_rate);
    set_tick_function(device_tick);
    playback_start(settings.tick_rate);

    std::array<std::int16_t, DEVICE_BUFFER_SAMPLES> buffer{};
    std::uint64_t next_progress = DEVICE_RATE;
    while (result.samples < state.stop_samples) {
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()), DEVICE_BUFFER_BYTES);
        const std::uint64_t count = std::min<std::uint64_t>(
            DEVICE_BUFFER_SAMPLES, state.stop_samples - std::min(state.stop_samples, result.samples));
        if (count != 0 && !sink.write(buffer.data(), static_cast<std::size_t>(count))) {
            result.end = RenderEnd::sink_failed;
            break;
        }
        result.samples += count;
        report_progress(settings, result.samples, next_progress);
    }
    if (result.end != RenderEnd::sink_failed) {
        result.end = state.end;
    }
    result.ticks =
        static_cast<std::uint32_t>((result.samples + state.samples_per_tick - 1) / state.samples_per_tick);
    return result;
}

// The length of tick after tick: fixed, or 2.5 / tempo seconds with the fractions of a sample carried from
// tick to tick, so that the ticks' starts never drift from their exact times at a steady tempo.
class TickClock {
public:
    explicit TickClock(std::int32_t tick_rate)
        : fixed_(tick_rate == RENDER_FOLLOW_TEMPO
                     ? 0
                     : static_cast<std::uint64_t>(TICK_CLOCK_SAMPLES / tick_rate))
    {
    }

    // The next tick's samples, at the tempo that the tick asked for (0: the one before).
    std::uint64_t next(std::uint32_t tempo_command)
    {
        if (fixed_ != 0) {
            return fixed_;
        }
        if (tempo_command != 0 && tempo_command != tempo_) {
            // The carried fraction of a sample, remainder_ / tempo_, to the nearest of the new tempo's units:
            // where they cannot hold it exactly, off by at most half of one (1/64 sample at tempo 32).
            remainder_ = (remainder_ * tempo_command + tempo_ / 2) / tempo_;
            tempo_ = tempo_command;
        }
        const std::uint64_t units = remainder_ + TEMPO_TICK_UNITS;
        remainder_ = units % tempo_;
        return units / tempo_;
    }

private:
    std::uint64_t fixed_;
    std::uint64_t tempo_ = RENDER_START_TEMPO;
    std::uint64_t remainder_ = 0;  // in 1/tempo_ of a sample
};

// The rendered sound on its way to the sink: mixed into a buffer of whole frames, written when it is full.
class FrameBuffer {
public:
    FrameBuffer(const RenderSettings& settings, SampleSink& sink)
        : channels_(settings.separation == RENDER_MONO ? 1 : 2), separation_(settings.separation), sink_(sink)
    {
        // Amiga panning: channels 1 and 4 of every four on the left, 2 and 3 on the right.
        for (std::int32_t voice = 0; voice < MAX_VOICES; ++voice) {
            if (voice % 4 == 1 || voice % 4 == 2) {
                right_voices_ |= std::uint32_t{1} << voice;
            }
        }
    }

    // Mixes the next frames of sound; false when the sink refused them.
    bool mix(std::uint64_t frames)
    {
        while (frames > 0) {
            const auto part = static_cast<std::int32_t>(std::min<std::uint64_t>(frames, FRAMES - filled_));
            if (channels_ == 1) {
                mix_chunk(samples_.data() + filled_, part);
            } else {
                mix_stereo(samples_.data() + 2 * filled_, part);
            }
            filled_ += static_cast<std::size_t>(part);
            frames -= static_cast<std::uint64_t>(part);
            if (filled_ == FRAMES && !flush()) {
                return false;
            }
        }
        return true;
    }

    bool flush()
    {
        const std::size_t count = filled_ * static_cast<std::size_t>(channels_);
        filled_ = 0;
        return count == 0 || sink_.write(samples_.data(), count);
    }

private:
    static constexpr std::size_t FRAMES = DEVICE_BUFFER_SAMPLES;

    // Each voice summed on its side, then each side heard on both as the separation shares it out.
    void mix_stereo(std::int16_t* out, std::int32_t n)
    {
        mix_chunk_stereo(out, right_voices_, render_stereo_share(separation_), n);
    }

    std::int32_t channels_;
    std::int32_t separation_;
    SampleSink& sink_;
    std::uint32_t right_voices_ = 0;
    std::size_t filled_ = 0;  // frames in samples_
    std::array<std::int16_t, 2 * FRAMES> samples_{};
};

// Other players' way: the ticks run here, each chunk as long as the clock says, mixed into frames.
RenderResult render_own_ticks(const RenderSettings& settings, SampleSink& sink)
{
    RenderResult result{RenderEnd::length, 0, 0};
    TickClock clock(settings.tick_rate);
    FrameBuffer frames(settings, sink);
    std::uint64_t next_progress = DEVICE_RATE;
    for (;;) {
        pt_tick();
        const std::uint64_t start = result.samples;
        const Verdict verdict = observe_tick(start);
        if (verdict == Verdict::past_limit) {
            break;
        }
        if (verdict == Verdict::loop) {
            result.end = RenderEnd::loop;
            break;
        }
        const std::uint64_t length =
            std::min(clock.next(pt_status().tempo_command), state.limit_samples - start);
        if (!frames.mix(length)) {
            result.end = RenderEnd::sink_failed;
            return result;
        }
        result.samples += length;
        ++result.ticks;
        if (verdict == Verdict::halt) {
            result.end = RenderEnd::halt;
            break;
        }
        report_progress(settings, result.samples, next_progress);
    }
    if (!frames.flush()) {
        result.end = RenderEnd::sink_failed;
    }
    return result;
}

bool valid(const RenderSettings& settings)
{
    const bool clock = settings.tick_rate == RENDER_FOLLOW_TEMPO ||
                       (settings.tick_rate >= 1 && settings.tick_rate <= RENDER_MAX_TICK_RATE);
    const bool separation = settings.separation == RENDER_MONO ||
                            (settings.separation >= 0 && settings.separation <= RENDER_MAX_SEPARATION);
    return clock && separation && settings.loops >= 1 && settings.loops <= RENDER_MAX_LOOPS &&
           settings.master_volume >= 0 && settings.master_volume <= RENDER_MASTER_VOLUME;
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
    if (!valid(settings)) {
        return result;
    }
    reset_audio_device();
    clear_voice_driver();
    audio_start_virtual();
    set_master_volume(settings.master_volume);

    const double seconds = settings.seconds > 0.0
                               ? settings.seconds
                               : std::min(RENDER_MAX_SECONDS * settings.loops, RENDER_MAX_TOTAL_SECONDS);
    state = RenderState{};
    state.until_loop = settings.seconds <= 0.0 || settings.loops_bound;
    state.loops_left = settings.loops;
    state.limit_samples = render_samples_for(seconds);
    state.positions = settings.positions;
    state.end = RenderEnd::length;
    state.stop_samples = state.limit_samples;

    if (pt_load(image, size) != 0) {
        const bool as_the_show =
            settings.tick_rate != RENDER_FOLLOW_TEMPO && settings.separation == RENDER_MONO;
        result = as_the_show ? render_as_the_show(settings, sink) : render_own_ticks(settings, sink);
    }
    // The voices point into the image, which belongs to the caller.
    reset_audio_device();
    clear_voice_driver();
    return result;
}
