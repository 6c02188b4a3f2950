// vesperine-modrender end to end: generated songs of every tag, the real files, the demo's own module, and
// what it says about bad input and bad usage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/player/test_songs.h"
#include "tests/player/tool_runner.h"

namespace {

namespace fs = std::filesystem;

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Checks the WAV header (44100 Hz, mono, 16-bit PCM) and returns the number of samples.
std::size_t wav_samples(const std::vector<std::uint8_t>& wav)
{
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() < 44) return 0;
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 20) & 0xFFFF, 1u);  // PCM
    EXPECT_EQ(le32(wav, 20) >> 16, 1u);     // mono
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 32), 2u | 16u << 16);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    return (wav.size() - 44) / 2;
}

bool has_sound(const std::vector<std::uint8_t>& wav)
{
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        if (wav[i] != 0 || wav[i + 1] != 0) return true;
    }
    return false;
}

// Renders as the demo plays until the song loops back: one positions line per tick, 1075 samples per tick.
void expect_renders(const fs::path& module, const fs::path& scratch)
{
    const fs::path wav = scratch / (module.stem().string() + ".wav");
    const fs::path csv = scratch / (module.stem().string() + ".csv");
    const ToolRun run = run_modrender({"--demo", "--positions", csv.string(), module.string(), wav.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> bytes = read_file(wav);
    const std::size_t ticks = read_positions(csv).size();
    EXPECT_GT(ticks, 0u);
    EXPECT_EQ(wav_samples(bytes), ticks * 1075);
    EXPECT_TRUE(has_sound(bytes));
}

TEST(Modrender, RendersTheGeneratedSongsOfEveryTag)
{
    const ScratchFolder scratch("generated");
    std::vector<TestSong> songs = sequencing_songs();
    for (TestSong& song : tag_songs()) songs.push_back(std::move(song));
    for (const TestSong& song : songs) {
        SCOPED_TRACE(song.name);
        const fs::path module = scratch / (song.name + ".mod");
        write_file(module, song.module.build());
        expect_renders(module, scratch);
    }
}

TEST(Modrender, RendersTheRealFilesAndTheDemosModule)
{
    const ScratchFolder scratch("real");
    for (const fs::path& module :
         {fs::path(VESPERINE_TEST_MODULES) / "Strange.mod", fs::path(VESPERINE_TEST_MODULES) / "ode2ptk.mod",
          fs::path(VESPERINE_TEST_MODULES) / "flowerpower.mod",
          fs::path(VESPERINE_TEST_MODULES) / "malformed/load_mod_shift_base_finetune.mod",
          fs::path(VESPERINE_CONTENT_DIR) / "module.mod"}) {
        SCOPED_TRACE(module.string());
        expect_renders(module, scratch);
    }
}

TEST(Modrender, TheDefaultLengthEndsWhereTheSongLoopsBackOrHalts)
{
    const ScratchFolder scratch("default-length");
    struct Case {
        const char* name;
        ModuleBuilder module;
        std::size_t ticks;
    };
    std::vector<Case> cases;
    {
        ModuleBuilder m;  // one pattern at speed 6, then past the end
        m.row(0, 0, "C-2 01 ...");
        cases.push_back({"one pattern", m, 64 * 6});
    }
    {
        ModuleBuilder m;  // song length 0: the restart pattern, once
        m.order({0, 1});
        m.song_length = 0;
        m.restart = 1;
        m.row(1, 0, "C-2 01 F02");
        cases.push_back({"song length 0", m, 64 * 2});
    }
    {
        ModuleBuilder m;  // F00 on row 5: the halting tick is the last
        m.row(0, 0, "C-2 01 ...");
        m.row(0, 5, "--- .. F00");
        cases.push_back({"halt", m, 5 * 6 + 1});
    }
    {
        ModuleBuilder m;  // a jump back to a row already played, after a pattern loop that is not one
        m.order({0, 1});
        m.row(0, 0, "C-2 01 F01");
        m.row(0, 2, "--- .. E60");
        m.row(0, 4, "--- .. E61");
        m.row(1, 10, "--- .. B00");
        m.row(1, 11, "--- .. ...");
        cases.push_back({"jump back", m, 64 + 3 + 11});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path module = scratch / "song.mod";
        write_file(module, c.module.build());
        const ToolRun run = run_modrender({"--demo", "--positions", (scratch / "song.csv").string(),
                                           module.string(), (scratch / "song.wav").string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_positions(scratch / "song.csv").size(), c.ticks);
        EXPECT_EQ(wav_samples(read_file(scratch / "song.wav")), c.ticks * 1075);
    }
}

TEST(Modrender, SecondsGiveTheExactLength)
{
    const ScratchFolder scratch("seconds");
    const fs::path module = fs::path(VESPERINE_TEST_MODULES) / "Strange.mod";
    for (const auto& [seconds, samples] :
         {std::pair{"1.5", 66150u}, {"0.01", 441u}, {"40", 1764000u}, {"1.5s", 66150u}, {"0:40", 1764000u}}) {
        SCOPED_TRACE(seconds);
        const fs::path wav = scratch / "out.wav";
        const fs::path csv = scratch / "out.csv";
        const ToolRun run = run_modrender(
            {"--demo", "--seconds", seconds, "--positions", csv.string(), module.string(), wav.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(wav_samples(read_file(wav)), samples);
        EXPECT_EQ(read_positions(csv).size(),
                  (samples + 1074) / 1075);  // the ticks whose chunks start inside
        // One line says what was written.
        EXPECT_EQ(run.err.rfind("vesperine-modrender: wrote ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(std::to_string(samples) + " samples"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(Modrender, RefusesWhatIsNotAWholeModuleWithItsReason)
{
    const ScratchFolder scratch("refused");
    ModuleBuilder cut;
    std::vector<std::uint8_t> cut_file = cut.build();
    cut_file.resize(cut_file.size() - 1);
    write_file(scratch / "cut.mod", cut_file);
    write_file(scratch / "text.mod", std::vector<std::uint8_t>(2000, 'a'));
    write_file(scratch / "empty.mod", {});
    ModuleBuilder unknown;
    unknown.tag = "ABC\x01";
    write_file(scratch / "tag.mod", unknown.build());
    struct Case {
        fs::path module;
        const char* says;
    };
    const Case cases[] = {
        {fs::path(VESPERINE_TEST_MODULES) / "malformed/load_mod_no_null_terminator.mod",
         "is cut short: its header announces 1592390 bytes (92 patterns of 6 channels and the samples), the "
         "file "
         "has 1084"},
        {fs::path(VESPERINE_TEST_MODULES) / "malformed/load_mod_no_valid_orders.mod",
         "its order table names a pattern above 127"},
        {scratch / "cut.mod",
         "is cut short: its header announces 4108 bytes (1 pattern of 4 channels and the samples), the file "
         "has 4107"},
        {scratch / "text.mod", "is not a four-byte-tag module: its tag at byte 1080 reads \"aaaa\""},
        {scratch / "tag.mod", "reads \"ABC\\x01\""},
        {scratch / "empty.mod", "is not a module: 0 bytes, shorter than the 1084-byte module header"},
        {scratch / "missing.mod", "cannot open"},
        {scratch, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module.string());
        const fs::path wav = scratch / "out.wav";
        const ToolRun run = run_modrender({c.module.string(), wav.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(wav));
    }
}

TEST(Modrender, BadUsageIsOneLineAndStatus2)
{
    const ScratchFolder scratch("usage");
    const std::string module = (fs::path(VESPERINE_TEST_MODULES) / "Strange.mod").string();
    const std::string wav = (scratch / "out.wav").string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {module},
        {module, wav, "extra"},
        {"--seconds", "0", module, wav},
        {"--seconds", "-3", module, wav},
        {"--seconds", "abc", module, wav},
        {"--seconds", "3601", module, wav},
        {"--seconds", "nan", module, wav},
        {"--seconds", "1:60", module, wav},
        {"--seconds", "1", "--seconds", "2", module, wav},
        {module, wav, "--seconds"},
        {"--loud", module, wav},
        {"--separation", "101", module, wav},
        {"--separation", "-1", module, wav},
        {"--separation", "70.5", module, wav},
        {"--demo", "--separation", "70", module, wav},
        {"--loops", "0", module, wav},
        {"--loops", "101", module, wav},
        {module, wav, "--loops"},
    };
    for (const auto& args : cases) {
        const ToolRun run = run_modrender(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("\nTry 'vesperine-modrender --help' for more information.\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_FALSE(fs::exists(wav));
    }
    EXPECT_EQ(run_modrender({"--help"}).status, 0);
}

TEST(Modrender, AnOutputThatCannotBeWrittenLeavesNoFile)
{
    const ScratchFolder scratch("unwritable");
    const std::string module = (fs::path(VESPERINE_TEST_MODULES) / "Strange.mod").string();
    ToolRun run = run_modrender({module, (scratch / "no/such/folder/out.wav").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos);
    run = run_modrender(
        {"--positions", (scratch / "no/such.csv").string(), module, (scratch / "out.wav").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(scratch / "out.wav"));
    // A device that takes nothing (a node of the test's own, where the test may make one): the render fails
    // on its first buffer, the temporary file goes, and the device is neither removed nor renamed over.
    if (mknod((scratch / "full.csv").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) {
        run = run_modrender(
            {"--positions", (scratch / "full.csv").string(), module, (scratch / "out.wav").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(scratch / "out.wav"));
        EXPECT_EQ(fs::status(scratch / "full.csv").type(), fs::file_type::character);
        fs::remove(scratch / "full.csv");
    }
    // A failed render keeps an older file of the same name as it was.
    write_file(scratch / "old.wav", {1, 2, 3});
    run = run_modrender(
        {"--positions", (scratch / "no/such.csv").string(), module, (scratch / "old.wav").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(scratch / "old.wav"), (std::vector<std::uint8_t>{1, 2, 3}));
    // A folder as the output is named before any work.
    run = run_modrender({module, scratch.path().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Is a directory"), std::string::npos) << run.err;
    for (const auto& entry : fs::directory_iterator(scratch)) {
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
}

// Reads a pipe to its end on a thread of its own.
class PipeReader {
public:
    PipeReader()
    {
        EXPECT_EQ(pipe(ends_), 0);
        thread_ = std::thread([this] {
            char buffer[65536];
            for (ssize_t got; (got = read(ends_[0], buffer, sizeof buffer)) > 0;) bytes_.append(buffer, got);
        });
    }
    ~PipeReader()
    {
        bytes();
        close(ends_[0]);
    }
    int write_end() const { return ends_[1]; }
    // Everything written, once every writer has closed the pipe.
    const std::string& bytes()
    {
        if (ends_[1] >= 0) {
            close(ends_[1]);
            ends_[1] = -1;
        }
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }

private:
    int ends_[2] = {-1, -1};
    std::string bytes_;
    std::thread thread_;
};

// The song streams into a pipe, as to a player: the header needs no seek, exact when the length is known.
TEST(Modrender, StreamsIntoAPipeWithAHeaderThatNeedsNoSeek)
{
    const ScratchFolder scratch("pipe");
    const std::string module = (fs::path(VESPERINE_TEST_MODULES) / "Strange.mod").string();
    struct Case {
        std::vector<std::string> args;
        std::uint32_t data_bytes;  // in the header
        std::size_t samples;       // in the stream, both channels of a frame counted
    };
    const Case cases[] = {
        {{"--seconds", "2", module, "-"}, 4 * 88200u, 2 * 88200},  // stereo
        {{"--seconds", "2", module, "/dev/stdout"}, 4 * 88200u, 2 * 88200},
        {{"--demo", "--seconds", "2", module, "-"}, 2 * 88200u, 88200},                 // mono
        {{"--demo", "--tick-rate", "50", module, "-"}, 0x7FFFF000u, 23040 * 441 / 10},  // until it loops back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1] + (c.args[0] == "--seconds" ? " with --seconds" : ""));
        PipeReader reader;
        ToolOptions options;
        options.stdout_fd = reader.write_end();
        const ToolRun run = run_modrender(c.args, options);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string& bytes = reader.bytes();
        ASSERT_GE(bytes.size(), 44u);
        const std::vector<std::uint8_t> header(bytes.begin(), bytes.begin() + 44);
        EXPECT_EQ(std::memcmp(header.data(), "RIFF", 4), 0);
        EXPECT_EQ(le32(header, 40), c.data_bytes);
        EXPECT_EQ(le32(header, 4), c.data_bytes + 36);
        EXPECT_EQ(bytes.size(), 44 + 2 * c.samples);
    }

    // What sox and ffmpeg read from such a stream, through a pipe: every sample, without a complaint from
    // sox.
    std::string stream;
    {
        PipeReader reader;
        ToolOptions options;
        options.stdout_fd = reader.write_end();
        ASSERT_EQ(run_modrender({"--demo", "--tick-rate", "50", module, "-"}, options).status, 0);
        stream = reader.bytes();
    }
    struct Peer {
        std::string program;
        std::vector<std::string> args;
        std::string says;  // in its output
    };
    const std::string samples = std::to_string((stream.size() - 44) / 2);
    ASSERT_EQ(samples, "1016064") << "Strange.mod at 50 ticks a second lasts 23.04 s";
    const Peer peers[] = {
        {"sox", {"-t", "wav", "-", "-n", "stat"}, "Samples read:           " + samples},
        {"ffprobe", {"-v", "error", "-count_packets", "-show_entries", "stream=sample_rate", "-"}, "44100"},
        {"ffmpeg", {"-v", "error", "-i", "-", "-f", "s16le", (scratch / "raw.s16").string()}, ""},
    };
    for (const Peer& peer : peers) {
        if (!tool_installed(peer.program)) {
            ADD_FAILURE() << peer.program << " is needed; scripts/setup.sh installs it";
            continue;
        }
        SCOPED_TRACE(peer.program);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            for (std::size_t done = 0; done < stream.size();) {
                const ssize_t wrote = write(ends[1], stream.data() + done, stream.size() - done);
                if (wrote <= 0) break;
                done += static_cast<std::size_t>(wrote);
            }
            close(ends[1]);
        });
        ToolOptions options;
        options.stdin_fd = ends[0];
        const ToolRun run = run_tool(peer.program, peer.args, options);
        writer.join();
        close(ends[0]);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE((run.out + run.err).find(peer.says), std::string::npos) << run.out << run.err;
        if (peer.program == "sox") {
            EXPECT_EQ(run.err.find("WARN"), std::string::npos) << run.err;
        }
    }
    const std::vector<std::uint8_t> raw = read_file(scratch / "raw.s16");
    EXPECT_EQ(raw.size(), stream.size() - 44);
    EXPECT_TRUE(raw.size() == stream.size() - 44 &&
                std::memcmp(raw.data(), stream.data() + 44, raw.size()) == 0)
        << "ffmpeg decodes every sample";
}

TEST(Modrender, TwoRendersAreIdentical)
{
    const ScratchFolder scratch("twice");
    const std::string module = (fs::path(VESPERINE_TEST_MODULES) / "ode2ptk.mod").string();
    ASSERT_EQ(run_modrender({"--seconds", "20", module, (scratch / "a.wav").string()}).status, 0);
    ASSERT_EQ(run_modrender({"--seconds", "20", module, (scratch / "b.wav").string()}).status, 0);
    EXPECT_EQ(read_file(scratch / "a.wav"), read_file(scratch / "b.wav"));
}

// A WAV file as the renderer writes it: 44100 Hz, 16-bit PCM, one or two channels, the header's sizes exact.
struct Wav {
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved

    std::size_t frames() const
    {
        return channels == 0 ? 0 : samples.size() / static_cast<std::size_t>(channels);
    }
    std::int16_t at(std::size_t frame, int channel) const
    {
        return samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
    }
};

Wav read_wav(const fs::path& path)
{
    const std::vector<std::uint8_t> bytes = read_file(path);
    Wav wav;
    EXPECT_GE(bytes.size(), 44u);
    if (bytes.size() < 44) return wav;
    wav.channels = static_cast<int>(le32(bytes, 20) >> 16);
    EXPECT_EQ(le32(bytes, 20) & 0xFFFF, 1u);  // PCM
    EXPECT_EQ(le32(bytes, 24), 44100u);
    EXPECT_EQ(le32(bytes, 28), 44100u * 2 * static_cast<std::uint32_t>(wav.channels));
    EXPECT_EQ(le32(bytes, 32), 2u * static_cast<std::uint32_t>(wav.channels) | 16u << 16);
    EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
        wav.samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    return wav;
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

// --demo is the renderer's output as it was when the demo's way was the default, pinned on two real songs
// (one of them sets its tempo, which the demo does not follow).
TEST(Modrender, DemoIsTheDemosSoundByteForByte)
{
    const ScratchFolder scratch("demo");
    const struct {
        const char* file;
        std::size_t bytes;
        std::uint64_t digest;  // FNV-1a of the whole file
    } pinned[] = {
        {"Strange.mod", 2476844, 0x87b88bf1d4ed5bc4},
        {"ode2ptk.mod", 8875244, 0xd25a2d089df4fc28},
    };
    for (const auto& pin : pinned) {
        SCOPED_TRACE(pin.file);
        const fs::path wav = scratch / "demo.wav";
        const ToolRun run =
            run_modrender({"--demo", (fs::path(VESPERINE_TEST_MODULES) / pin.file).string(), wav.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::uint8_t> bytes = read_file(wav);
        EXPECT_EQ(bytes.size(), pin.bytes);
        EXPECT_EQ(fnv1a(bytes), pin.digest) << std::hex << "0x" << fnv1a(bytes);
    }
}

// One note at a time on one channel: Amiga panning puts channels 1 and 4 of every four on the left, 2 and 3
// on the right, and the separation shares each side out. The stereo mix is made of the same voices as the
// demo's mono mix: at the demo's tick rate, each side is that mix scaled by its share (all of it on the own
// side at 100, half on each at 0).
TEST(Modrender, AmigaPanningAndSeparation)
{
    const ScratchFolder scratch("panning");
    for (const int channels : {4, 8}) {
        for (int channel = 0; channel < channels; ++channel) {
            ModuleBuilder m;
            m.tag = channels == 4 ? "M.K." : "8CHN";
            m.channels = channels;
            m.sample(1, {4000, 0, 64, 1000, 3000});
            std::string row;
            for (int c = 0; c < channels; ++c)
                row += std::string(c == 0 ? "" : " | ") + (c == channel ? "C-2 01 ..." : "--- .. ...");
            m.row(0, 0, row);
            const fs::path module = scratch / "one.mod";
            write_file(module, m.build());
            const std::string seconds = "0.5";
            ASSERT_EQ(run_modrender(
                          {"--demo", "--seconds", seconds, module.string(), (scratch / "mono.wav").string()})
                          .status,
                      0);
            const Wav mono = read_wav(scratch / "mono.wav");
            ASSERT_EQ(mono.channels, 1);
            const bool left = channel % 4 == 0 || channel % 4 == 3;
            for (const int separation : {100, 70, 0, 33}) {
                SCOPED_TRACE(testing::Message() << channels << " channels, note on channel " << channel + 1
                                                << ", separation " << separation);
                const fs::path wav = scratch / "stereo.wav";
                const ToolRun run =
                    run_modrender({"--tick-rate", "41", "--separation", std::to_string(separation),
                                   "--seconds", seconds, module.string(), wav.string()});
                ASSERT_EQ(run.status, 0) << run.err;
                const Wav stereo = read_wav(wav);
                ASSERT_EQ(stereo.channels, 2);
                ASSERT_EQ(stereo.frames(), mono.frames());
                const int near = left ? 0 : 1;
                // The own side's share in 256ths, (100 + separation) / 200 to the nearest.
                const int share = ((100 + separation) * 256 + 100) / 200;
                bool sound = false;
                for (std::size_t j = 0; j < mono.frames(); ++j) {
                    const int a = mono.at(j, 0);
                    sound = sound || a != 0;
                    ASSERT_EQ(stereo.at(j, near), (a * share) >> 8) << "frame " << j;
                    ASSERT_EQ(stereo.at(j, 1 - near), (a * (256 - share)) >> 8) << "frame " << j;
                }
                EXPECT_TRUE(sound);
            }
        }
    }
}

// Every channel of a 32-channel module at once, on notes of different lengths and pitches, some looped: each
// side mixes more voices than one group of the mixer takes, and their stretches end at different samples. At
// separation 0 both sides are half the demo's mono mix of all of them, sample for sample.
TEST(Modrender, ManyVoicesOnEachSideMixAsTheMonoMix)
{
    const ScratchFolder scratch("many");
    ModuleBuilder m;
    m.tag = "32CH";
    m.channels = 32;
    // Quiet enough that the 32 voices together never clip: 32 x 128 x the gain of volume 4.
    m.sample(1, {4000, 0, 4, 1000, 3000});
    m.sample(2, {1500, 0, 4, 0, 0});
    std::string row;
    for (int c = 0; c < m.channels; ++c) {
        const int note = c * 5 % 21;
        row += std::string(c == 0 ? "" : " | ") + "CDEFGAB"[note % 7] + "-" + std::to_string(1 + note / 7) +
               (c % 3 == 0 ? " 02 ..." : " 01 ...");
    }
    m.row(0, 0, row);
    const fs::path module = scratch / "many.mod";
    write_file(module, m.build());
    const std::string seconds = "0.5";
    const fs::path mono_wav = scratch / "mono.wav";
    const fs::path stereo_wav = scratch / "stereo.wav";
    ASSERT_EQ(run_modrender({"--demo", "--seconds", seconds, module.string(), mono_wav.string()}).status, 0);
    const ToolRun run = run_modrender({"--tick-rate", "41", "--separation", "0", "--seconds", seconds,
                                       module.string(), stereo_wav.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav mono = read_wav(mono_wav);
    const Wav stereo = read_wav(stereo_wav);
    ASSERT_EQ(stereo.frames(), mono.frames());
    int loudest = 0;
    for (std::size_t j = 0; j < mono.frames(); ++j) {
        const int a = mono.at(j, 0);
        loudest = std::max(loudest, std::abs(a));
        ASSERT_EQ(stereo.at(j, 0), a >> 1) << "frame " << j;
        ASSERT_EQ(stereo.at(j, 1), a >> 1) << "frame " << j;
    }
    EXPECT_GT(loudest, 1000);
    EXPECT_LT(loudest, 32767);
}

TEST(Modrender, LoopsPlayTheSongThroughNTimes)
{
    const ScratchFolder scratch("loops");
    struct Case {
        const char* name;
        ModuleBuilder module;
        std::vector<std::string> options;
        std::size_t ticks;  // at tempo 125 a tick is 882 samples
    };
    std::vector<Case> cases;
    ModuleBuilder once;  // one pattern at speed 2, then back to the start
    once.row(0, 0, "C-2 01 F02");
    cases.push_back({"one loop", once, {"--loops", "1"}, 64 * 2});
    cases.push_back({"three loops", once, {"--loops", "3"}, 3 * 64 * 2});
    cases.push_back({"cut short by --seconds", once, {"--loops", "3", "--seconds", "2"}, 100});
    cases.push_back({"--seconds alone plays on", once, {"--seconds", "4"}, 200});
    ModuleBuilder back;  // at speed 1, a jump back to the start from row 10 of the second pattern
    back.order({0, 1});
    back.row(0, 0, "C-2 01 F01");
    back.row(1, 10, "--- .. B00");
    cases.push_back({"jump back", back, {"--loops", "3"}, 3 * (64 + 11)});
    ModuleBuilder halt;  // F00 on row 5 ends the song, whatever the loops
    halt.row(0, 0, "C-2 01 F02");
    halt.row(0, 5, "--- .. F00");
    cases.push_back({"halt", halt, {"--loops", "5"}, 5 * 2 + 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path module = scratch / "song.mod";
        write_file(module, c.module.build());
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--positions", (scratch / "song.csv").string(), module.string(),
                                 (scratch / "song.wav").string()});
        const ToolRun run = run_modrender(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_positions(scratch / "song.csv").size(), c.ticks);
        EXPECT_EQ(read_wav(scratch / "song.wav").frames(), c.ticks * 882);
    }
}

}  // namespace
