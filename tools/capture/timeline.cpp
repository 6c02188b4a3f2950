// The capture's timeline: start-up as in the live show, then sound buffers and frames on one virtual clock.
#include "tools/capture/timeline.h"

#include <algorithm>
#include <cstring>

#include "show/frame.h"
#include "show/startup.h"
#include "sound/tick_schedule.h"

namespace {

static_assert(SAMPLES_PER_VIDEO_FRAME == SAMPLES_PER_CLOCK * FRAME_CLOCK_STEP);
static_assert(VIDEO_FRAMES_PER_SECOND * FRAME_CLOCK_STEP * SHOW_CLOCK_MS == 1000);

// Samples made but not yet handed on: less than one buffer beyond the sample heard in the middle of the next
// frame, half a frame past the last video frame's samples, plus the buffer being made.
constexpr int PENDING_CAPACITY = 2 * DEVICE_BUFFER_SAMPLES + SAMPLES_PER_VIDEO_FRAME;

struct Timeline {
    std::int16_t pending[PENDING_CAPACITY];
    int pending_count;
    std::int64_t produced;  // samples made by audio_callback so far
    std::int64_t written;   // samples handed to the sink so far
};
Timeline timeline;

// One buffer from the virtual device, through the same callback as the live device.
void produce_buffer()
{
    audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(timeline.pending + timeline.pending_count),
                   DEVICE_BUFFER_BYTES);
    timeline.pending_count += DEVICE_BUFFER_SAMPLES;
    timeline.produced += DEVICE_BUFFER_SAMPLES;
}

// Makes buffers while no more than `samples` have been made.
void produce_beyond(std::int64_t samples)
{
    while (timeline.produced <= samples) {
        produce_buffer();
    }
}

// Hands the sink the samples before `end`, as far as they have been made.
bool flush_audio(CaptureSink& sink, std::int64_t end)
{
    const auto count = static_cast<int>(std::min(timeline.produced, end) - timeline.written);
    if (count <= 0) {
        return true;
    }
    if (!sink.write_audio({timeline.pending, static_cast<std::size_t>(count)})) {
        return false;
    }
    timeline.pending_count -= count;
    std::memmove(timeline.pending, timeline.pending + count,
                 static_cast<std::size_t>(timeline.pending_count) * sizeof timeline.pending[0]);
    timeline.written += count;
    return true;
}

}  // namespace

CaptureResult run_capture(const CaptureSettings& settings, CaptureSink& sink)
{
    CaptureResult result{};
    prepare_show();
    audio_start_virtual();
    result.music_loaded = load_music() != 0;
    if (!result.music_loaded) {
        return result;
    }
    start_music();
    timeline.pending_count = 0;
    timeline.produced = 0;
    timeline.written = 0;

    // The start wait ends with the first buffer, whose first tick processes row 0.
    produce_buffer();
    result.music_started = music_has_started();
    if (!result.music_started) {
        return result;
    }

    int frames = 0;
    if (!sink.write_frame(frames++, 0, nullptr) ||
        !flush_audio(sink, std::int64_t{SAMPLES_PER_VIDEO_FRAME} * frames)) {
        return result;
    }
    std::vector<bool> delivered(settings.keys.size(), false);
    std::vector<SDL_Event> events;
    events.reserve(settings.keys.size());
    for (std::int32_t clock = FRAME_CLOCK_STEP; clock <= settings.until; clock += FRAME_CLOCK_STEP) {
        // The tick heard in the middle of this frame's time on screen must have been made.
        produce_beyond(frame_heard_sample(clock));
        const SongPosition position = frame_position(clock);
        events.clear();
        for (std::size_t i = 0; i < settings.keys.size(); ++i) {
            if (!delivered[i] && settings.keys[i].clock <= clock) {
                events.push_back(settings.keys[i].event);
                delivered[i] = true;
            }
        }
        const Canvas& output = render_frame(clock, position, events);
        if (!sink.write_frame(frames++, clock, &output) ||
            !flush_audio(sink, std::int64_t{SAMPLES_PER_VIDEO_FRAME} * frames)) {
            return result;
        }
        result.last_clock = clock;
        result.last_position = position;
        sink.report_progress(clock, position);
        if (show_state().quit) {
            result.show_quit = true;
            break;
        }
        if (clock > settings.until - FRAME_CLOCK_STEP) {
            break;  // the next clock would pass `until`, or overflow
        }
    }

    // The sound runs to the end of the last video frame.
    const std::int64_t total = std::int64_t{SAMPLES_PER_VIDEO_FRAME} * frames;
    produce_beyond(total - 1);
    if (!flush_audio(sink, total)) {
        return result;
    }
    result.complete = true;
    result.video_frames = frames;
    result.samples = timeline.written;
    return result;
}
