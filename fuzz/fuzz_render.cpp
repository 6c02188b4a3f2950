// Fuzz target: any bytes as a module, rendered through the module renderer's own path: the song's tempo or a
// fixed tick rate, mono or stereo at any separation, any number of loops, for a few seconds.
//
// Input: six bytes of settings, then the module:
//   u8 flags: bit 0 the song's tempo (else a fixed tick rate), bit 1 stereo, bit 2 the loops end the render
//   u8 separation (% 101), u8 tick rate (1 + r, with a fixed rate), u8 loops (1 + l % 3),
//   u8 master volume (% 65), u8 seconds (1 + s % 8)
// Beyond the sanitizers it checks what the renderer promises: the sink gets whole frames, exactly the frames
// the result counts and no more than the seconds asked for; a separation of 0 gives both sides the same
// samples; every progress report and every line of the positions log comes in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "render/render.h"

namespace {

constexpr std::size_t SETTINGS_BYTES = 6;
// The loader's contract: the byte after the image's end is readable. Exactly that one zero byte follows the
// copy, so that AddressSanitizer catches a read any further.
constexpr std::size_t IMAGE_TAIL = 1;

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_render: %s\n", what);
        std::abort();
    }
}

class CheckingSink : public SampleSink {
public:
    CheckingSink(std::int32_t channels, bool same_sides) : channels_(channels), same_sides_(same_sides) {}

    bool write(const std::int16_t* samples, std::size_t count) override
    {
        require(count > 0 && count % static_cast<std::size_t>(channels_) == 0,
                "the sink got part of a frame");
        if (same_sides_) {
            for (std::size_t i = 0; i < count; i += 2) {
                require(samples[i] == samples[i + 1], "separation 0 gave the sides different samples");
            }
        }
        frames += count / static_cast<std::size_t>(channels_);
        return true;
    }

    std::uint64_t frames = 0;

private:
    std::int32_t channels_;
    bool same_sides_;
};

struct Progress {
    std::uint64_t samples;
};
Progress progress;

void check_progress(std::uint64_t samples, std::int32_t, std::int32_t)
{
    require(samples > progress.samples, "the progress went back");
    progress.samples = samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const std::uint8_t flags = in.take_u8();
    const std::int32_t separation = in.take_u8() % (RENDER_MAX_SEPARATION + 1);
    const std::int32_t tick_rate = 1 + in.take_u8();
    const std::int32_t loops = 1 + in.take_u8() % 3;
    const std::int32_t master_volume = in.take_u8() % (RENDER_MASTER_VOLUME + 1);
    const std::int32_t seconds = 1 + in.take_u8() % 8;

    RenderSettings settings;
    settings.tick_rate = (flags & 1) != 0 ? RENDER_FOLLOW_TEMPO : tick_rate;
    settings.separation = (flags & 2) != 0 ? separation : RENDER_MONO;
    settings.loops_bound = (flags & 4) != 0;
    settings.loops = loops;
    settings.master_volume = master_volume;
    settings.seconds = seconds;
    settings.progress = check_progress;
    char* log = nullptr;
    std::size_t log_size = 0;
    settings.positions = open_memstream(&log, &log_size);
    require(settings.positions != nullptr, "no memory for the positions log");
    progress = {};

    const std::size_t module_size = size > SETTINGS_BYTES ? size - SETTINGS_BYTES : 0;
    // Value-initialised: the copy is followed by IMAGE_TAIL zero bytes.
    const auto image = std::make_unique<std::uint8_t[]>(module_size + IMAGE_TAIL);
    if (module_size != 0) {
        std::memcpy(image.get(), data + SETTINGS_BYTES, module_size);
    }
    const std::int32_t channels = settings.separation == RENDER_MONO ? 1 : 2;
    CheckingSink sink(channels, settings.separation == 0);
    const RenderResult result = render_module(image.get(), module_size, settings, sink);
    std::fclose(settings.positions);

    require(result.end != RenderEnd::sink_failed, "a sink that never fails failed");
    require(sink.frames == result.samples, "the sink got other frames than the result counts");
    require(result.samples <= render_samples_for(seconds), "the render ran past its length");
    if (result.end == RenderEnd::refused) {
        require(result.samples == 0 && log_size == 0, "a refused module was rendered");
    }
    // The positions log: one line a tick, its first field the tick's index, counting up from 0.
    std::uint32_t tick = 0;
    for (const char* line = log; line < log + log_size;) {
        char* end = nullptr;
        require(std::strtoul(line, &end, 10) == tick++ && *end == ',', "the positions log is out of order");
        const char* next = static_cast<const char*>(std::memchr(line, '\n', log_size - (line - log)));
        require(next != nullptr, "the positions log ends inside a line");
        line = next + 1;
    }
    std::free(log);
    return 0;
}
