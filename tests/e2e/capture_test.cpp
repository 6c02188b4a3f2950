// The capture tool end to end: deterministic output of the whole show, the show's scenes in its canvases,
// injected keys, the encoded master, and the tool's handling of bad options and outputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/assets.h"
#include "content/pictures/picture_analysis.h"
#include "player/replay.h"
#include "player/song_position.h"
#include "show/scene_table.h"
#include "tests/support/run_tool.h"
#include "tests/support/scratch_folder.h"
#include "tools/capture/canvas_folder.h"

namespace {

const std::string CAPTURE = VESPERINE_CAPTURE_PATH;

// --- running the tool
// ----------------------------------------------------------------------------------------

// The words of text, split at spaces.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> list;
    std::istringstream in(text);
    for (std::string word; in >> word;) list.push_back(word);
    return list;
}

// Runs the capture with the arguments (file names of our own making, split at spaces) and env ("NAME=value"
// entries, split at spaces); returns its exit status, its stderr in `log`.
int run_capture(const std::string& args, std::string* log = nullptr, const std::string& env = "")
{
    ToolOptions options;
    options.env = words(env);
    const ToolRun run = run_tool(CAPTURE, words(args), options);
    if (log != nullptr) {
        *log = run.err;
    }
    return run.status;
}

std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A 320 x 200 binary PGM as the capture writes it; empty when the file is missing or malformed.
std::vector<std::uint8_t> read_canvas(const std::string& dir, std::int32_t clock)
{
    const std::vector<std::uint8_t> bytes = read_bytes(dir + "/" + canvas_file_name(clock));
    constexpr std::size_t HEADER_SIZE = sizeof PGM_CANVAS_HEADER - 1;
    if (bytes.size() != HEADER_SIZE + 64000 ||
        std::memcmp(bytes.data(), PGM_CANVAS_HEADER, HEADER_SIZE) != 0) {
        return {};
    }
    return {bytes.begin() + HEADER_SIZE, bytes.end()};
}

struct Summary {
    int frames = -1;
    long long samples = -1;
    int last_clock = -1;
    int position = -1;
};

Summary parse_summary(const std::string& log)
{
    Summary s;
    const std::size_t at = log.find("vesperine-capture: ");
    if (at != std::string::npos) {
        std::sscanf(
            log.c_str() + at,
            "vesperine-capture: %d video frame%*[^,], %lld samples, last frame at clock %d, position %d",
            &s.frames, &s.samples, &s.last_clock, &s.position);
    }
    return s;
}

// --- the song's own timeline, worked out from the player and the device's tick schedule
// ------------------------

constexpr std::int64_t SAMPLES_PER_TICK = 1075;

// The song position each frame of the capture shows, index clock / 2, up to the first frame past 1840: that
// of the tick whose chunk holds the sample heard in the middle of the frame's 40 ms, 882 (c + 1) for the
// frame at clock c.
const std::vector<SongPosition>& positions_by_frame()
{
    static std::vector<SongPosition> positions = [] {
        const std::span<const std::uint8_t> file = module_file();
        std::vector<std::uint8_t> image(file.begin(), file.end());
        image.resize(image.size() + MODULE_IMAGE_PADDING + 64, 0);
        std::vector<SongPosition> result{0};
        if (pt_load(image.data(), MODULE_IMAGE_SIZE) != 1) {
            return result;
        }
        std::int64_t ticks = 0;
        SongPosition position = pt_songpos();
        for (std::int64_t clock = 2; position <= 1840 && clock < 100000; clock += 2) {
            const std::int64_t heard_tick = 882 * (clock + 1) / SAMPLES_PER_TICK;
            while (ticks <= heard_tick) {
                pt_tick();
                position = pt_songpos();
                ++ticks;
            }
            result.push_back(position);
        }
        return result;
    }();
    return positions;
}

// Clocks of the rendered frames whose scene entry is `scene` (and, when given, whose overlay entry is
// `overlay`).
std::vector<std::int32_t> clocks_in(int scene, int overlay = -1)
{
    std::vector<std::int32_t> clocks;
    const std::vector<SongPosition>& positions = positions_by_frame();
    for (std::size_t i = 1; i < positions.size(); ++i) {
        if (lookup_scene(positions[i]) == scene && (overlay < 0 || lookup_overlay(positions[i]) == overlay)) {
            clocks.push_back(static_cast<std::int32_t>(2 * i));
        }
    }
    return clocks;
}

// --- picture measures
// ----------------------------------------------------------------------------------------

// Mean absolute difference between vertically neighbouring pixels: low for a blurred picture.
double vertical_roughness(const std::vector<std::uint8_t>& c)
{
    long sum = 0;
    for (int y = 0; y + 1 < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            sum += std::abs(c[(y + 1) * 320 + x] - c[y * 320 + x]);
        }
    }
    return static_cast<double>(sum) / (199 * 320);
}

double mean(const std::vector<std::uint8_t>& c)
{
    long sum = 0;
    for (std::uint8_t v : c) {
        sum += v;
    }
    return static_cast<double>(sum) / static_cast<double>(c.size());
}

double share_equal(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    int same = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        same += a[i] == b[i];
    }
    return static_cast<double>(same) / static_cast<double>(a.size());
}

// --- the whole show, captured once for the suite
// -------------------------------------------------------------

class WholeShow : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch.emplace("capture-whole-show");
        folder = scratch->str();
        std::string log;
        status = run_capture("--canvas " + folder + "/a --wav " + folder + "/a.wav", &log);
        summary = parse_summary(log);
    }
    static void TearDownTestSuite() { scratch.reset(); }

    static std::vector<std::uint8_t> canvas(std::int32_t clock) { return read_canvas(folder + "/a", clock); }

    static inline std::optional<ScratchFolder> scratch;
    static inline std::string folder;
    static inline int status = -1;
    static inline Summary summary;
};

TEST_F(WholeShow, EndsJustPastPosition1840AfterTheMusicsLength)
{
    ASSERT_EQ(status, 0);
    const std::vector<SongPosition>& positions = positions_by_frame();
    ASSERT_GT(positions.back(), 1840) << "the song must pass 1840";
    EXPECT_GE(summary.position, 1841);
    EXPECT_LE(summary.position, 1845);
    EXPECT_EQ(summary.position, positions.back());
    EXPECT_EQ(summary.last_clock, 2 * static_cast<int>(positions.size() - 1));
    EXPECT_EQ(summary.frames, summary.last_clock / 2 + 1);
    EXPECT_EQ(summary.samples, 1764LL * summary.frames);
    EXPECT_EQ(read_bytes(folder + "/a.wav").size(), 44 + 2 * 1764u * summary.frames);
    EXPECT_FALSE(canvas(summary.last_clock).empty());
    EXPECT_TRUE(canvas(summary.last_clock + 2).empty());
}

TEST_F(WholeShow, ASecondCaptureIsByteIdentical)
{
    ASSERT_EQ(status, 0);
    ASSERT_EQ(run_capture("--canvas " + folder + "/b --wav " + folder + "/b.wav"), 0);
    EXPECT_TRUE(read_bytes(folder + "/a.wav") == read_bytes(folder + "/b.wav"));
    int differing = 0;
    for (int clock = 2; clock <= summary.last_clock; clock += 2) {
        const std::vector<std::uint8_t> a = canvas(clock);
        ASSERT_FALSE(a.empty()) << clock;
        differing += a != read_canvas(folder + "/b", clock);
    }
    EXPECT_EQ(differing, 0);
    const std::vector<std::uint8_t> wav = read_bytes(folder + "/a.wav");
    long loud = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        loud += std::abs(static_cast<std::int16_t>(wav[i] | wav[i + 1] << 8)) > 256;
    }
    EXPECT_GT(loud, static_cast<long>(wav.size() / 2 / 4)) << "the sound is mostly not silent";
}

// Every roll frame carries black borders, white sprocket holes and the black gap exactly where the roll puts
// them for some row offset; the roll event's first frame starts at offset 0.
TEST_F(WholeShow, RollScenesShowTheFilmGate)
{
    auto offset_of = [](const std::vector<std::uint8_t>& c) {
        for (int offset = 0; offset < 200; ++offset) {
            bool fits = true;
            for (int i = 0; i < 200 && fits; ++i) {
                const int a = i + offset;
                const int r = a % 200;
                const bool hole = (a / 20) % 2 == 1;
                const bool narrow = a % 20 == 0 || a % 20 == 19;
                for (int x = 0; x < 320 && fits; ++x) {
                    const bool band = x >= 34 && x <= 285;
                    if (band) {
                        fits = (r >= 9 && r <= 191) || c[i * 320 + x] == 0;
                        continue;
                    }
                    const int side = x < 34 ? x : x - 286;
                    const bool white = hole && (narrow ? side >= 7 && side <= 26 : side >= 6 && side <= 27);
                    fits = c[i * 320 + x] == (white ? 255 : 0);
                }
            }
            if (fits) {
                return offset;
            }
        }
        return -1;
    };
    int checked = 0;
    for (int scene : {6, 7, 8, 23, 25, 27, 76}) {
        const std::vector<std::int32_t> clocks = clocks_in(scene);
        ASSERT_FALSE(clocks.empty()) << "scene " << scene;
        for (std::size_t i = 0; i < clocks.size(); i += 5) {
            EXPECT_GE(offset_of(canvas(clocks[i])), 0) << "scene " << scene << " clock " << clocks[i];
            ++checked;
        }
    }
    EXPECT_EQ(offset_of(canvas(clocks_in(76).front())), 0);
    EXPECT_GT(checked, 20);
}

TEST_F(WholeShow, BlurScenesAreSmootherThanTheScenesAroundThem)
{
    for (const auto& [blurred, before, after] : {std::array{57, 56, 58}, std::array{60, 59, 61}}) {
        double sharpest_blur = 0.0;
        for (std::int32_t clock : clocks_in(blurred)) {
            sharpest_blur = std::max(sharpest_blur, vertical_roughness(canvas(clock)));
        }
        for (int around : {before, after}) {
            const std::vector<std::int32_t> clocks = clocks_in(around);
            ASSERT_FALSE(clocks.empty());
            for (std::size_t i = 0; i < clocks.size(); i += 4) {
                EXPECT_GT(vertical_roughness(canvas(clocks[i])), 1.5 * sharpest_blur)
                    << "scene " << around << " clock " << clocks[i] << " against blur scene " << blurred;
            }
        }
    }
}

TEST_F(WholeShow, GlowBrightensMoreAndMoreFrom1600)
{
    std::vector<std::int32_t> clocks;
    for (int scene = 62; scene <= 75; ++scene) {
        const std::vector<std::int32_t> in = clocks_in(scene);
        clocks.insert(clocks.end(), in.begin(), in.end());
    }
    ASSERT_GT(clocks.size(), 100u);
    std::vector<std::uint8_t> previous_quarter;
    double previous = -1.0;
    const std::size_t quarter = clocks.size() / 4;
    for (int q = 0; q < 4; ++q) {
        double sum = 0.0;
        for (std::size_t i = q * quarter; i < (q + 1) * quarter; ++i) {
            sum += mean(canvas(clocks[i]));
        }
        const double quarter_mean = sum / static_cast<double>(quarter);
        EXPECT_GT(quarter_mean, previous + 5.0) << "quarter " << q;
        previous = quarter_mean;
    }
}

// A caption is stamped by OR: where the picture has a pixel, the canvas has at least those bits, at the
// overlay entry's place moved by the jitter (one column every other 32 clocks, one row at random).
TEST_F(WholeShow, CaptionsAppearWhereTheOverlayTablePutsThem)
{
    ASSERT_EQ(run_capture("--dump-assets " + folder + "/assets"), 0);
    const std::vector<std::uint8_t> strip = read_bytes(folder + "/assets/strip.tga");
    ASSERT_EQ(strip.size(), 18u + 207 * 337 + 26);
    struct Caption {
        int scene;
        int overlay;
    };
    for (const Caption& caption :
         {Caption{1, 1}, Caption{9, 4}, Caption{10, 5}, Caption{18, 8}, Caption{30, 17}}) {
        const OverlayEntry& entry = OverlayTable[caption.overlay];
        const std::vector<std::int32_t> clocks = clocks_in(caption.scene, caption.overlay);
        ASSERT_FALSE(clocks.empty()) << "overlay " << caption.overlay;
        for (std::size_t n = 0; n < clocks.size(); n += 7) {
            const std::int32_t clock = clocks[n];
            const std::vector<std::uint8_t> c = canvas(clock);
            const int jx = (clock >> 5) & 1;
            double best = 0.0;
            for (int jy = 0; jy <= 1; ++jy) {
                int set = 0;
                int covered = 0;
                for (int j = PictureRowTable[entry.picture]; j < PictureRowTable[entry.picture + 1]; ++j) {
                    for (int k = 0; k < 207; ++k) {
                        const std::uint8_t p = strip[18 + j * 207 + k];
                        if (p == 0) {
                            continue;
                        }
                        const int row = entry.y + jy + j - PictureRowTable[entry.picture];
                        const int at = row * 320 + entry.x + jx + k;
                        ++set;
                        covered += (c[at] & p) == p;
                    }
                }
                best = std::max(best, static_cast<double>(covered) / set);
            }
            EXPECT_GT(best, 0.97) << "picture " << entry.picture << " at clock " << clock;
        }
    }
}

// No half or quarter of the picture flashes more than three times in any one second, anywhere in the show.
TEST_F(WholeShow, NoHalfOrQuarterOfThePictureFlashesMoreThanThreeTimesASecond)
{
    constexpr int FRAMES_PER_SECOND = 25;
    std::vector<FlashCounter> counters(FlashAreas.size(), FlashCounter(FRAMES_PER_SECOND));
    int frames = 0;
    for (std::int32_t clock = 2;; clock += 2) {
        const std::vector<std::uint8_t> c = canvas(clock);
        if (c.empty()) {
            break;
        }
        for (std::size_t i = 0; i < FlashAreas.size(); ++i) {
            counters[i].add(area_luminance(std::span<const std::uint8_t, CANVAS_SIZE>(c.data(), CANVAS_SIZE),
                                           FlashAreas[i]));
        }
        ++frames;
    }
    ASSERT_EQ(frames + 1, summary.frames);  // every rendered frame, after the black start-up screen
    for (std::size_t i = 0; i < FlashAreas.size(); ++i) {
        EXPECT_LE(counters[i].most_transitions_in_a_second(), 2 * FLASH_LIMIT_PER_SECOND)
            << FlashAreas[i].name << ": " << counters[i].most_flashes_per_second()
            << " flashes in the second that ends at frame " << counters[i].frame_of_most();
    }
}

// --- injected keys
// -------------------------------------------------------------------------------------------

class Keys : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch.emplace("capture-keys");
        folder = scratch->str();
        reference_status = run_capture("--until 400 --canvas " + folder + "/reference");
    }
    static void TearDownTestSuite() { scratch.reset(); }

    static std::vector<std::uint8_t> reference(std::int32_t clock)
    {
        return read_canvas(folder + "/reference", clock);
    }

    static inline std::optional<ScratchFolder> scratch;
    static inline std::string folder;
    static inline int reference_status = -1;
};

TEST_F(Keys, F2BlursOneFrame)
{
    ASSERT_EQ(reference_status, 0);
    // Key names are read in any case.
    ASSERT_EQ(run_capture("--until 400 --key 201:F2 --canvas " + folder + "/f2"), 0);
    const std::string dir = folder + "/f2";
    EXPECT_EQ(read_canvas(dir, 200), reference(200));
    EXPECT_LT(vertical_roughness(read_canvas(dir, 202)), 0.5 * vertical_roughness(reference(202)));
    EXPECT_EQ(read_canvas(dir, 204), reference(204)) << "the blur lasts one frame";
}

// Going backwards from clock 300, the clip shows at clock 300 + 2k what it showed at 300 - 2k - 4 going
// forwards: compare the frames, which differ only in the film dust.
TEST_F(Keys, SpaceFlipsTheClip)
{
    ASSERT_EQ(reference_status, 0);
    ASSERT_EQ(run_capture("--until 400 --key 300:space --canvas " + folder + "/space"), 0);
    ASSERT_EQ(run_capture("--until 400 --key 300:space --key 300:space --canvas " + folder + "/twice"), 0);
    const std::string dir = folder + "/space";
    EXPECT_EQ(read_canvas(dir, 298), reference(298));
    for (int k = 0; k < 5; ++k) {
        const std::vector<std::uint8_t> flipped = read_canvas(dir, 300 + 2 * k);
        EXPECT_GT(share_equal(flipped, reference(300 - 2 * k - 4)), 0.99) << k;
        EXPECT_LT(share_equal(flipped, reference(300 + 2 * k)),
                  share_equal(flipped, reference(300 - 2 * k - 4)));
    }
    EXPECT_EQ(read_canvas(folder + "/twice", 340), reference(340)) << "two flips cancel";
}

TEST_F(Keys, EscapeAndMouseEndTheCaptureAtThatFrame)
{
    for (const char* name : {"escape", "mouse"}) {
        std::string log;
        const std::string dir = folder + "/" + name;
        ASSERT_EQ(
            run_capture(std::string("--key 301:") + name + " --wav " + dir + ".wav --canvas " + dir, &log),
            0);
        const Summary s = parse_summary(log);
        EXPECT_EQ(s.last_clock, 302) << name;
        EXPECT_EQ(s.frames, 152) << name;
        EXPECT_EQ(read_canvas(dir, 302), reference(302)) << name;
        EXPECT_TRUE(read_canvas(dir, 304).empty()) << name;
        EXPECT_EQ(read_bytes(dir + ".wav").size(), 44u + 2 * 1764 * 152) << name;
    }
}

// --- encoding
// ------------------------------------------------------------------------------------------------

TEST(Encoding, MasterDecodesToTheExactFramesAndSamplesAndTheMp4Is25Fps)
{
    const ScratchFolder scratch("capture");
    const std::string dir = scratch.str();
    ASSERT_EQ(run_capture("--until 100 --y4m " + dir + "/v.y4m --wav " + dir + "/s.wav --mkv " + dir +
                          "/m.mkv --mp4 " + dir + "/share.mp4 --scale 2"),
              0);
    const ToolRun decode = run_tool(
        "ffmpeg", {"-v", "error", "-i", dir + "/m.mkv", "-f", "rawvideo", "-pix_fmt", "gray",
                   dir + "/frames.gray", "-f", "s16le", "-ac", "1", "-ar", "44100", dir + "/samples.raw"});
    ASSERT_EQ(decode.status, 0) << decode.err;
    const std::vector<std::uint8_t> y4m = read_bytes(dir + "/v.y4m");
    const std::vector<std::uint8_t> frames = read_bytes(dir + "/frames.gray");
    const std::size_t header = std::string(y4m.begin(), y4m.end()).find('\n') + 1;
    constexpr std::size_t FRAME_BYTES = 640 * 480;
    ASSERT_EQ(frames.size(), 51 * FRAME_BYTES);
    ASSERT_EQ(y4m.size(), header + 51 * (6 + FRAME_BYTES));
    for (std::size_t f = 0; f < 51; ++f) {
        const auto* from_y4m = y4m.data() + header + f * (6 + FRAME_BYTES) + 6;
        EXPECT_EQ(std::memcmp(from_y4m, frames.data() + f * FRAME_BYTES, FRAME_BYTES), 0) << "frame " << f;
        // The presented screen: black bands, doubled pixels, odd lines at half the line above.
        int faults = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const int v = from_y4m[y * 640 + x];
                if (y < 40 || y >= 440) {
                    faults += v != 0;
                } else {
                    faults += v != from_y4m[y * 640 + (x ^ 1)];
                    faults += (y - 40) % 2 == 1 && v != from_y4m[(y - 1) * 640 + x] >> 1;
                }
            }
        }
        EXPECT_EQ(faults, 0) << "frame " << f;
    }
    const std::vector<std::uint8_t> wav = read_bytes(dir + "/s.wav");
    const std::vector<std::uint8_t> samples = read_bytes(dir + "/samples.raw");
    EXPECT_TRUE(std::vector<std::uint8_t>(wav.begin() + 44, wav.end()) == samples);

    const ToolRun probe_run = run_tool(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,width,height,r_frame_rate,duration",
                    "-of", "default=noprint_wrappers=1", dir + "/share.mp4"});
    ASSERT_EQ(probe_run.status, 0) << probe_run.err;
    const std::string& probe = probe_run.out;
    EXPECT_NE(probe.find("width=1280"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=960"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
}

TEST(Encoding, AnInterruptedEncodeLeavesNothingBehind)
{
    // The scratch folder is the outputs' folder and TMPDIR both: nothing may be left in it.
    const ScratchFolder scratch("capture");
    const std::string dir = scratch.str();
    // The canvases wait in a hidden folder of the canvas folder until the capture is complete.
    const auto rendering = [&] {
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(dir + "/canvases", ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->path().filename() == "canvas-00040.pgm") {
                return true;
            }
        }
        return false;
    };
    bool got_going = false;
    ToolOptions options;
    options.env = {"TMPDIR=" + dir};
    options.while_running = [&](pid_t pid) {
        // Interrupted once ffmpeg is at work: when a canvas of the rendering has appeared.
        for (int i = 0; i < 600 && !rendering(); ++i) {
            usleep(50000);
        }
        got_going = rendering();
        kill(pid, SIGINT);
    };
    const ToolRun run = run_tool(
        CAPTURE, {"--mkv", dir + "/show.mkv", "--mp4", dir + "/show.mp4", "--canvas", dir + "/canvases"},
        options);
    EXPECT_TRUE(got_going) << "the capture did not get going: " << run.err;
    EXPECT_EQ(run.signal, SIGINT) << "status " << run.status;
    EXPECT_NE(run.err.find("vesperine-capture: interrupted"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ffmpeg"), std::string::npos) << run.err;
    // No outputs, no temporaries, no canvases of the interrupted run.
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "something was left in " << dir;
}

// --- the tool itself
// -----------------------------------------------------------------------------------------

TEST(CaptureTool, BadOptionsGiveUsageAndStatus2)
{
    for (const char* args : {"--bogus", "--scale 7", "--scale 0", "--key 10", "--key 10:f5", "--key x:f1",
                             "--until -5", "--wav", "stray"}) {
        std::string log;
        EXPECT_EQ(run_capture(args, &log), 2) << args;
        EXPECT_NE(log.find("--help"), std::string::npos) << args;
    }
    std::string log;
    EXPECT_EQ(run_capture("--help", &log), 0);
}

TEST(CaptureTool, AnUnwritableOutputFailsWithStatus1AndLeavesNoFile)
{
    const ScratchFolder scratch("capture");
    const std::string dir = scratch.str();
    std::string log;
    EXPECT_EQ(run_capture("--until 20 --wav " + dir + "/missing/s.wav", &log), 1);
    EXPECT_NE(log.find("cannot write"), std::string::npos) << log;
    // A file in the way of the canvas folder.
    std::ofstream(dir + "/taken") << "x";
    EXPECT_EQ(run_capture("--until 20 --canvas " + dir + "/taken", &log), 1);
    // No ffmpeg: a clear message, and nothing written.
    EXPECT_EQ(run_capture("--until 20 --mkv " + dir + "/m.mkv", &log, "PATH=/nonexistent"), 1);
    EXPECT_NE(log.find("ffmpeg"), std::string::npos) << log;
    EXPECT_FALSE(exists(dir + "/m.mkv"));
}

TEST(CaptureTool, CanvasesOfAnEarlierCaptureAreRefusedUnlessForceRemovesThem)
{
    const ScratchFolder scratch("capture");
    const std::string dir = scratch.str();
    const std::string canvases = dir + "/cv";
    mkdir(canvases.c_str(), 0777);
    for (const char* name : {"canvas-00002.pgm", "canvas-09999.pgm", "canvas-mine.pgm", "notes.txt"}) {
        std::ofstream(canvases + "/" + name) << "old";
    }
    std::string log;
    EXPECT_EQ(run_capture("--until 10 --canvas " + canvases, &log), 1);
    EXPECT_NE(log.find("--force"), std::string::npos) << log;
    EXPECT_EQ(read_bytes(canvases + "/canvas-09999.pgm").size(), 3u);
    EXPECT_EQ(read_bytes(canvases + "/canvas-00002.pgm").size(), 3u);

    EXPECT_EQ(run_capture("--until 10 --canvas " + canvases + " --force", &log), 0) << log;
    EXPECT_FALSE(exists(canvases + "/canvas-09999.pgm"));
    EXPECT_FALSE(read_canvas(canvases, 2).empty());
    EXPECT_FALSE(read_canvas(canvases, 10).empty());
    // Only the capture's own names go.
    EXPECT_EQ(read_bytes(canvases + "/canvas-mine.pgm").size(), 3u);
    EXPECT_EQ(read_bytes(canvases + "/notes.txt").size(), 3u);
}

// The show's fingerprints, pinned in tests/e2e/fingerprints.txt (its header says how to read it and when they
// move): any build on any machine must play and draw exactly this.
struct PinnedRun {
    std::string args;    // the capture's arguments, split at spaces
    std::string output;  // what it prints on stdout
};

std::vector<PinnedRun> read_pinned_runs(const std::string& path)
{
    std::vector<PinnedRun> runs;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.starts_with("run ")) {
            runs.push_back({line.substr(4), ""});
        } else if (!runs.empty()) {
            runs.back().output += line + "\n";
        } else {
            ADD_FAILURE() << path << ": output before the first run: " << line;
        }
    }
    return runs;
}

TEST(CaptureTool, TheFingerprintOfTheShowIsPinned)
{
    const std::vector<PinnedRun> runs = read_pinned_runs(VESPERINE_FINGERPRINTS_PATH);
    ASSERT_FALSE(runs.empty()) << "no runs in " << VESPERINE_FINGERPRINTS_PATH;
    for (const PinnedRun& run : runs) {
        const ToolRun result = run_tool(CAPTURE, words(run.args));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, run.output) << run.args;
    }
}

// Outputs through a link, into a FIFO and to the standard output get the same bytes as plain files, and the
// link and the FIFO stay what they are.
TEST(CaptureTool, OutputsGoThroughLinksFifosAndTheStandardOutput)
{
    const ScratchFolder scratch("capture");
    const std::string dir = scratch.str();
    ASSERT_EQ(run_capture("--until 20 --wav " + dir + "/plain.wav --y4m " + dir + "/plain.y4m"), 0);
    const std::vector<std::uint8_t> wav = read_bytes(dir + "/plain.wav");
    const std::vector<std::uint8_t> y4m = read_bytes(dir + "/plain.y4m");
    ASSERT_EQ(wav.size(), 44u + 2 * 1764 * 11);

    std::filesystem::create_symlink("target.wav", dir + "/link.wav");
    ASSERT_EQ(mkfifo((dir + "/video.fifo").c_str(), 0600), 0);
    std::vector<std::uint8_t> from_fifo;
    std::thread reader([&] { from_fifo = read_bytes(dir + "/video.fifo"); });
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    ToolOptions options;
    options.stdout_fd = out[1];
    // The sound twice: through the link and down the pipe (small enough for the pipe to hold).
    const ToolRun link_run =
        run_tool(CAPTURE, {"--until", "20", "--wav", dir + "/link.wav", "--y4m", dir + "/video.fifo"});
    const ToolRun pipe_run = run_tool(CAPTURE, {"--until", "20", "--wav", "-"}, options);
    close(out[1]);
    std::vector<std::uint8_t> from_pipe;
    std::uint8_t buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        from_pipe.insert(from_pipe.end(), buffer, buffer + n);
    }
    close(out[0]);
    reader.join();
    EXPECT_EQ(link_run.status, 0) << link_run.err;
    EXPECT_EQ(pipe_run.status, 0) << pipe_run.err;

    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.wav"));
    EXPECT_TRUE(read_bytes(dir + "/target.wav") == wav);
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "/video.fifo"));
    EXPECT_TRUE(from_fifo == y4m);
    // Down a pipe the header cannot be filled in at the end: the streaming sizes, the same samples.
    ASSERT_EQ(from_pipe.size(), wav.size());
    EXPECT_EQ(std::memcmp(from_pipe.data(), "RIFF", 4), 0);
    EXPECT_TRUE(std::equal(from_pipe.begin() + 44, from_pipe.end(), wav.begin() + 44));
}

TEST(CaptureTool, DumpAssetsWritesTheEmbeddedContent)
{
    const ScratchFolder scratch("capture");
    const std::string dir = scratch.str();
    ASSERT_EQ(run_capture("--dump-assets " + dir), 0);
    const std::vector<std::uint8_t> module = read_bytes(dir + "/module.mod");
    ASSERT_EQ(module.size(), MODULE_IMAGE_SIZE);
    EXPECT_EQ(std::string(module.begin() + 1080, module.begin() + 1084), "M.K.");
    EXPECT_EQ(read_bytes(dir + "/texture.tga").size(), 65580u);
    EXPECT_EQ(read_bytes(dir + "/strip.tga").size(), 69803u);
    for (int clip = 0; clip < CLIP_COUNT; ++clip) {
        EXPECT_EQ(read_bytes(dir + "/clip" + std::to_string(clip) + ".bin").size(),
                  8000u * static_cast<unsigned>(ClipFrameCounts[clip]));
    }
}

}  // namespace
