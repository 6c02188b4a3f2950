// The row sequence, tick by tick, against a peer: libxmp renders one tick per xmp_play_frame and reports the
// order and row it played. As the demo plays (--demo), its ticks are 20 ms and ours 24.4 ms, so the
// comparison is in ticks, not seconds; a tempo command (Fxx of 32 or more) changes only the length of the
// peer's ticks, never their sequence. By default we follow the tempo too, and the ticks' times are compared
// as well. libxmp runs in its ProTracker mode: its automatic guess takes some files for other trackers. The
// generated songs keep away from the ProTracker quirks that we do not share (a pattern delay and a break on
// one row, F00).
#include <gtest/gtest.h>
#include <xmp.h>

#include <fstream>
#include <set>
#include <sstream>

#ifdef VESPERINE_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

#include "tests/player/test_songs.h"
#include "tests/player/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using Timeline = std::vector<std::pair<int, int>>;

// libxmp's (order, row) for every tick of the song's first pass; with tick_samples, the samples of each tick,
// with tick_tempos, its tempo.
Timeline peer_timeline(const fs::path& module, std::vector<int>* tick_samples = nullptr,
                       std::vector<int>* tick_tempos = nullptr)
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
        if (tick_tempos != nullptr) tick_tempos->push_back(info.bpm);
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return timeline;
}

Timeline our_timeline(const fs::path& module, const fs::path& scratch, const std::string& tick_rate = "41")
{
    const fs::path csv = scratch / (module.stem().string() + ".csv");
    const ToolRun run = run_modrender({"--demo", "--tick-rate", tick_rate, "--positions", csv.string(),
                                       module.string(), (scratch / "out.wav").string()});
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

// As the demo plays at 50 ticks a second our ticks are 882 samples, as long as libxmp's at its default tempo:
// a song that sets only its speed starts every row at the same sample as there, and ends at the same sample.
// ("speeds" sets a tempo, which libxmp follows and --demo does not.)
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

// A song that sets its tempo on its own rows and together with its speed: 125 until row 8, then 80, 255
// (the highest), 32 (the lowest, ticks of 3445.3 samples) and 150, and back to 125 in the second pattern.
ModuleBuilder tempo_song()
{
    ModuleBuilder m;
    m.sample(1, {4000, 0, 48, 1000, 3000});
    m.order({0, 1, 0});
    m.row(0, 0, "C-2 01 ... | E-2 01 ... | G-2 01 ... | --- .. F04");
    m.row(0, 8, "D-2 01 ... | --- .. ... | --- .. ... | --- .. F50");
    m.row(0, 20, "--- .. ... | F-2 01 ... | --- .. FFF | --- .. F03");
    m.row(0, 33, "E-2 01 ... | --- .. F20 | --- .. ... | --- .. ...");
    m.row(0, 40, "--- .. ... | --- .. ... | --- .. ... | --- .. F96");
    m.row(1, 0, "C-3 01 ... | --- .. ... | --- .. ... | --- .. F02");
    m.row(1, 30, "--- .. ... | --- .. F7D | --- .. ... | --- .. ...");
    return m;
}

// Our ticks by default (the song's tempo followed), from the positions log: the row played and the sample the
// tick starts on; then the end of the first pass, the length of what was rendered.
struct OurTicks {
    Timeline timeline;
    std::vector<std::int64_t> starts;
    std::int64_t end = 0;
};

OurTicks our_ticks(const fs::path& module, const fs::path& scratch)
{
    const fs::path csv = scratch / "tempo.csv";
    const fs::path wav = scratch / "tempo.wav";
    const ToolRun run = run_modrender({"--positions", csv.string(), module.string(), wav.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    OurTicks ours;
    std::ifstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        long tick = 0, order = 0, row = 0, speed = 0;
        long long sample = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%ld,%ld,%ld,%ld,%lld", &tick, &order, &row, &speed, &sample), 5)
            << line;
        ours.timeline.emplace_back(order, row);
        ours.starts.push_back(sample);
    }
    ours.end = (static_cast<std::int64_t>(fs::file_size(wav)) - 44) / 4;  // 16-bit stereo frames
    return ours;
}

#ifdef VESPERINE_HAVE_OPENMPT
// libopenmpt's row starts as it renders the song's first pass, a sample at a time: (order, row) and sample.
std::vector<RowStart> openmpt_row_starts(const fs::path& module)
{
    std::vector<RowStart> starts;
    const std::vector<std::uint8_t> file = read_file(module);
    openmpt_module* mpt = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mpt == nullptr) {
        ADD_FAILURE() << "libopenmpt cannot load " << module;
        return starts;
    }
    const std::int64_t length =
        static_cast<std::int64_t>(openmpt_module_get_duration_seconds(mpt) * 44100.0 + 0.5);
    std::int16_t sample = 0;
    for (std::int64_t at = 0; at < length && openmpt_module_read_mono(mpt, 44100, 1, &sample) == 1; ++at) {
        const int order = openmpt_module_get_current_order(mpt);
        const int row = openmpt_module_get_current_row(mpt);
        if (starts.empty() || starts.back().order != order || starts.back().row != row) {
            starts.push_back({at, order, row});
        }
    }
    openmpt_module_destroy(mpt);
    return starts;
}
#endif

// Where the tempo is followed, our ticks are libxmp's, each with its tempo, and every tick starts on the
// sample of its exact time, 2.5 / tempo seconds after the one before. The peers cut each tick to whole
// samples and drop the fraction (1011 samples at tempo 109, not 1011.47), so their rows start up to a sample
// per tick before ours: ode2ptk.mod ends 38 samples (0.9 ms) after theirs.
TEST(PeerTimeline, TempoCommandsStartEveryTickAtItsExactTime)
{
    const ScratchFolder scratch("peer-tempo");
    std::vector<std::pair<std::string, fs::path>> modules;
    modules.emplace_back("tempo song", scratch / "tempo.mod");
    write_file(modules.back().second, tempo_song().build());
    for (const char* name : {"ode2ptk.mod", "Strange.mod"}) {
        modules.emplace_back(name, fs::path(VESPERINE_TEST_MODULES) / name);
    }
    for (const auto& [name, module] : modules) {
        SCOPED_TRACE(name);
        std::vector<int> peer_samples, peer_tempos;
        const Timeline peer = peer_timeline(module, &peer_samples, &peer_tempos);
        const OurTicks ours = our_ticks(module, scratch);
        ASSERT_TRUE(same_timeline(ours.timeline, peer));
        double exact = 0.0;  // samples; a tick at tempo T is 44100 x 2.5 / T
        for (std::size_t tick = 0; tick < peer.size(); ++tick) {
            ASSERT_NEAR(static_cast<double>(ours.starts[tick]), exact, 1.0) << "tick " << tick;
            ASSERT_LE(static_cast<double>(ours.starts[tick]), exact + 1e-6) << "tick " << tick;
            exact += 110250.0 / peer_tempos[tick];
        }
        EXPECT_NEAR(static_cast<double>(ours.end), exact, 1.0);

        // Row by row, the peers' starts: libxmp's from its ticks' lengths, libopenmpt's as it renders. Ours
        // are at most a sample per tick later.
        std::vector<RowStart> peer_rows = row_starts(peer, peer_samples);
        peer_rows.pop_back();                                      // the end, checked above
        std::vector<std::pair<RowStart, std::int64_t>> ours_rows;  // with the ticks before it
        for (std::size_t tick = 0; tick < ours.timeline.size(); ++tick) {
            if (tick == 0 || ours.timeline[tick] != ours.timeline[tick - 1]) {
                ours_rows.push_back(
                    {{ours.starts[tick], ours.timeline[tick].first, ours.timeline[tick].second},
                     static_cast<std::int64_t>(tick)});
            }
        }
        std::vector<std::pair<const char*, std::vector<RowStart>>> peers = {{"libxmp", peer_rows}};
#ifdef VESPERINE_HAVE_OPENMPT
        // libopenmpt plays the first tick of a row that sets a tempo at the old tempo in the generated song
        // (as the Amiga's timer, reloaded only when it runs out, would), though not in ode2ptk.mod, where it
        // agrees with libxmp to the sample.
        if (name != "tempo song") peers.emplace_back("libopenmpt", openmpt_row_starts(module));
#endif
        for (const auto& [peer_name, rows] : peers) {
            SCOPED_TRACE(peer_name);
            ASSERT_EQ(rows.size(), ours_rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const auto& [row, ticks_before] = ours_rows[i];
                ASSERT_EQ(std::make_pair(rows[i].order, rows[i].row), std::make_pair(row.order, row.row))
                    << "row start " << i;
                ASSERT_GE(row.sample, rows[i].sample) << "row start " << i;
                ASSERT_LE(row.sample - rows[i].sample, ticks_before) << "row start " << i;
            }
        }
    }
}

}  // namespace
