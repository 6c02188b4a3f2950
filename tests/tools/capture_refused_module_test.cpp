// The capture's timeline with a module the player refuses: it says so and writes nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "assets/assets.h"
#include "tools/capture/timeline.h"

namespace {

// The four-byte format tag of a tracker module sits at byte 1080.
constexpr std::size_t MODULE_TAG_OFFSET = 1080;

class CountingSink : public CaptureSink {
public:
    bool write_audio(std::span<const std::int16_t> samples) override
    {
        samples_ += samples.size();
        return true;
    }
    bool write_frame(int /*index*/, std::int32_t /*clock*/, const Canvas* /*canvas*/) override
    {
        ++frames_;
        return true;
    }
    std::size_t samples_ = 0;
    int frames_ = 0;
};

TEST(CaptureTimeline, RefusedModuleEndsBeforeAnyFrameOrSample)
{
    std::uint8_t* const tag = module_image() + MODULE_TAG_OFFSET;
    char saved[4];
    std::memcpy(saved, tag, sizeof saved);
    std::memcpy(tag, "XXXX", 4);
    CountingSink sink;
    const CaptureResult result = run_capture(CaptureSettings{}, sink);
    std::memcpy(tag, saved, sizeof saved);
    EXPECT_FALSE(result.music_loaded);
    EXPECT_FALSE(result.music_started);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(sink.frames_, 0);
    EXPECT_EQ(sink.samples_, 0u);
}

}  // namespace
