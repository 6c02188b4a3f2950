// The row sequence, tick by tick, against a peer: libxmp renders one tick per xmp_play_frame and reports the
// order and row it played. Its ticks are 20 ms and ours 24.4 ms, so the comparison is in ticks, not seconds;
// a tempo command (Fxx of 32 or more) changes only the length of the peer's ticks, never their sequence.
// libxmp runs in its ProTracker mode: its automatic guess takes some files for other trackers.
// The generated songs keep away from the ProTracker quirks that we do not share (a pattern delay and a break
// on one row, F00).
#include <gtest/gtest.h>
#include <xmp.h>

#include <sstream>

#include "tests/player/test_songs.h"
#include "tests/player/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using Timeline = std::vector<std::pair<int, int>>;

// libxmp's (order, row) for every tick of the song's first pass; with tick_samples, the samples of each tick.
Timeline peer_timeline(const fs::path& module, std::vector<int>* tick_samples = nullptr)
{
    Timeline timeline;
    xmp_context context = xmp_create_context();
    if (xmp_load_module(context, const_cast<char*>(module.c_str())) != 0) {
        ADD_FAILURE() << "libxmp cannot load " << module;
        xmp_free_context(context);
        return timeline;
    }
    xmp_start_player(context, 44100, XMP_FORMAT_MONO);
    xmp_set_player(context, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
    xmp_frame_info info{};
    constexpr int TICK_LIMIT = 600 * 50;
    for (int tick = 0; tick < TICK_LIMIT; ++tick) {
        xmp_play_frame(context);
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0) break;
        timeline.emplace_back(info.pos, info.row);
        if (tick_samples != nullptr) tick_samples->push_back(info.buffer_size / 2);  // 16-bit mono
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return timeline;
}

Timeline our_timeline(const fs::path& module, const fs::path& scratch, const std::string& tick_rate = "41")
{
    const fs::path csv = scratch / (module.stem().string() + ".csv");
    const ToolRun run = run_modrender({"--tick-rate", tick_rate, "--positions", csv.string(), module.string(),
                                       (scratch / "out.wav").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return read_positions(csv);
}

// Equal timelines, or a message naming the first tick where they part, with its neighbours.
::testing::AssertionResult same_timeline(const Timeline& ours, const Timeline& peer)
{
    const std::size_t common = std::min(ours.size(), peer.size());
    std::size_t tick = 0;
    while (tick < common && ours[tick] == peer[tick]) ++tick;
    if (tick == common && ours.size() == peer.size()) return ::testing::AssertionSuccess();
    std::ostringstream message;
    message << "ours has " << ours.size() << " ticks, libxmp " << peer.size() << "; they part at tick "
            << tick << ":\n";
    for (std::size_t t = tick < 3 ? 0 : tick - 3; t < tick + 4 && t < std::max(ours.size(), peer.size());
         ++t) {
        message << "  tick " << t << "  ours ";
        if (t < ours.size()) message << ours[t].first << "/" << ours[t].second;
        message << "  libxmp ";
        if (t < peer.size()) message << peer[t].first << "/" << peer[t].second;
        message << "\n";
    }
    return ::testing::AssertionFailure() << message.str();
}

TEST(PeerTimeline, GeneratedSongsWithJumpsBreaksLoopsAndDelays)
{
    const ScratchFolder scratch("peer-generated");
    for (const TestSong& song : sequencing_songs()) {
        SCOPED_TRACE(song.name);
        const fs::path module = scratch / (song.name + ".mod");
        write_file(module, song.module.build());
        const Timeline peer = peer_timeline(module);
        EXPECT_GT(peer.size(), 64u);
        EXPECT_TRUE(same_timeline(our_timeline(module, scratch), peer));
    }
}

TEST(PeerTimeline, RealFilesOverTheirWholeFirstPass)
{
    const ScratchFolder scratch("peer-real");
    for (const char* name : {"Strange.mod", "ode2ptk.mod", "flowerpower.mod"}) {
        SCOPED_TRACE(name);
        const fs::path module = fs::path(VESPERINE_TEST_MODULES) / name;
        EXPECT_TRUE(same_timeline(our_timeline(module, scratch), peer_timeline(module)));
    }
}

// A row's start in samples from the song's start, with its order and row.
struct RowStart {
    std::int64_t sample;
    int order;
    int row;
    bool operator==(const RowStart&) const = default;
};

std::vector<RowStart> row_starts(const Timeline& timeline, const std::vector<int>& tick_samples)
{
    std::vector<RowStart> starts;
    std::int64_t sample = 0;
    for (std::size_t tick = 0; tick < timeline.size(); ++tick) {
        if (tick == 0 || timeline[tick] != timeline[tick - 1]) {
            starts.push_back({sample, timeline[tick].first, timeline[tick].second});
        }
        sample += tick_samples[tick];
    }
    starts.push_back({sample, -1, -1});  // the end of the first pass
    return starts;
}

// At 50 ticks a second our ticks are 882 samples, as long as libxmp's at its default tempo: a song that sets
// only its speed starts every row at the same sample as there, and ends at the same sample. ("speeds" sets a
// tempo, which libxmp follows and we do not.)
TEST(PeerTimeline, AtFiftyTicksASecondSpeedOnlySongsKeepThePeersTime)
{
    const ScratchFolder scratch("peer-fifty");
    std::vector<std::pair<std::string, fs::path>> modules;
    for (const TestSong& song : sequencing_songs()) {
        if (song.name == "speeds") continue;
        modules.emplace_back(song.name, scratch / (song.name + ".mod"));
        write_file(modules.back().second, song.module.build());
    }
    modules.emplace_back("Strange.mod", fs::path(VESPERINE_TEST_MODULES) / "Strange.mod");
    for (const auto& [name, module] : modules) {
        SCOPED_TRACE(name);
        std::vector<int> peer_samples;
        const Timeline peer = peer_timeline(module, &peer_samples);
        const Timeline ours = our_timeline(module, scratch, "50");
        const std::vector<RowStart> expected = row_starts(peer, peer_samples);
        // Our ticks' length, from what the renderer wrote: whole ticks of the first pass.
        ASSERT_FALSE(ours.empty());
        const std::vector<std::uint8_t> wav = read_file(scratch / "out.wav");
        const auto samples = static_cast<std::int64_t>(wav.size() - 44) / 2;
        const auto tick_samples = static_cast<int>(samples / static_cast<std::int64_t>(ours.size()));
        EXPECT_EQ(samples, static_cast<std::int64_t>(tick_samples) * static_cast<std::int64_t>(ours.size()));
        const std::vector<RowStart> got = row_starts(ours, std::vector<int>(ours.size(), tick_samples));
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], expected[i])
                << "row start " << i << ": ours at sample " << got[i].sample << " order " << got[i].order
                << " row " << got[i].row << ", libxmp at " << expected[i].sample << " order "
                << expected[i].order << " row " << expected[i].row;
        }
    }
}

}  // namespace
