// The tools' promise about their outputs and stopping, run as a user runs them: every output appears
// complete under its name, or none does; an encoder that fails at any point, a stop signal at any stage, an
// output folder with a link in it, or an output that cannot take what is asked of it leaves nothing behind,
// and a stopped tool says "interrupted" once and ends by the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string CAPTURE = VESPERINE_CAPTURE;
const std::string MODRENDER = VESPERINE_MODRENDER;
const std::string MODULE = VESPERINE_TEST_MODULE;

// Everything in a folder, hidden names and the insides of folders included, sorted.
std::vector<std::string> everything_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_script(const fs::path& path, const std::string& text)
{
    std::ofstream(path) << "#!/bin/sh\n" << text;
    fs::permissions(path, fs::perms::owner_all);
}

// Polls until the condition holds (true) or a minute has passed (false).
template <typename Condition>
bool wait_until(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether a name starting with prefix is anywhere under the folder.
bool holds(const fs::path& folder, const std::string& prefix)
{
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->path().filename().string().starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// A stopped tool ends by the signal, and says "interrupted" and nothing else.
void expect_interrupted(const ToolRun& run, const std::string& program, int signal)
{
    EXPECT_EQ(run.signal, signal) << "status " << run.status << ": " << run.err;
    EXPECT_EQ(run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1), program + ": interrupted\n")
        << run.err;
    EXPECT_EQ(run.err.find("interrupted"), run.err.rfind("interrupted")) << run.err;
}

// A stand-in for ffmpeg on PATH, in a folder of its own (bin/); what it swallows and notes goes there too, so
// that the outputs' folder (out/, also TMPDIR) holds only what the capture leaves.
class FakeEncoder : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(bin());
        fs::create_directory(out());
    }
    fs::path bin() const { return scratch_ / "bin"; }
    fs::path out() const { return scratch_ / "out"; }
    void install(const std::string& script) { write_script(bin() / "ffmpeg", script); }

    ToolRun capture(const std::vector<std::string>& args, const ToolOptions& given = {}) const
    {
        ToolOptions options = given;
        const char* path = std::getenv("PATH");
        options.env.push_back("PATH=" + bin().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        options.env.push_back("TMPDIR=" + out().string());
        options.env.push_back("BIN=" + bin().string());
        return run_tool(CAPTURE, args, options);
    }
    std::vector<std::string> all_outputs() const
    {
        return {"--until",  "100",
                "--wav",    (out() / "s.wav").string(),
                "--y4m",    (out() / "v.y4m").string(),
                "--mkv",    (out() / "m.mkv").string(),
                "--canvas", (out() / "cv").string()};
    }

    ScratchFolder scratch_{"fake-encoder"};
};

// ffmpeg reads the picture from descriptor 3; it fails before reading, part way, or after reading it all.
TEST_F(FakeEncoder, AFailingEncoderLeavesNoOutputAtAll)
{
    struct Case {
        const char* when;
        const char* script;
    };
    const Case cases[] = {
        {"at the start", "echo 'fake: cannot start' >&2\nexit 1\n"},
        {"in the middle", "head -c 1000000 <&3 > \"$BIN/swallowed\"\necho 'fake: broke down' >&2\nexit 1\n"},
        {"at the end", "cat <&3 > \"$BIN/swallowed\"\necho 'fake: cannot finish' >&2\nexit 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        install(c.script);
        const ToolRun run = capture(all_outputs());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("ffmpeg could not encode the show"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("fake: "), std::string::npos) << run.err;
        EXPECT_EQ(everything_in(out()), std::vector<std::string>{});
    }
}

// Stopped at each stage: blocked on opening a FIFO nobody reads, rendering, and waiting for ffmpeg to finish.
TEST_F(FakeEncoder, AStopSignalAtAnyStageLeavesNothingAndEndsByTheSignal)
{
    // Reads everything, notes that it has (its process id, under its name only once written whole), and then
    // takes its time.
    install(
        "cat <&3 > \"$BIN/swallowed\"\necho $$ > \"$BIN/drained.tmp\"\nmv \"$BIN/drained.tmp\" "
        "\"$BIN/drained\"\nexec sleep 60\n");
    ASSERT_EQ(mkfifo((bin() / "nobody-reads").c_str(), 0600), 0);
    struct Stage {
        const char* name;
        std::vector<std::string> args;
        int signal;
        std::function<bool()> reached;
    };
    const std::vector<std::string> whole_show = {"--wav",    (out() / "s.wav").string(),
                                                 "--mkv",    (out() / "m.mkv").string(),
                                                 "--canvas", (out() / "cv").string()};
    std::vector<std::string> with_fifo = whole_show;
    with_fifo.insert(with_fifo.end(), {"--y4m", (bin() / "nobody-reads").string()});
    const Stage stages[] = {
        // The sound's file is made first, then the capture waits for a reader of the FIFO.
        {"opening a FIFO", with_fifo, SIGTERM,
         [&] {
             const bool waiting = holds(out(), ".s.wav.partial-");
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             return waiting;
         }},
        {"rendering", whole_show, SIGINT, [&] { return holds(out() / "cv", "canvas-"); }},
        {"finishing",
         {"--until", "100", "--wav", (out() / "s.wav").string(), "--mkv", (out() / "m.mkv").string()},
         SIGHUP,
         [&] { return fs::exists(bin() / "drained"); }},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        fs::remove(bin() / "drained");
        bool reached = false;
        ToolOptions options;
        options.while_running = [&](pid_t pid) {
            reached = wait_until(stage.reached);
            kill(pid, stage.signal);
        };
        const ToolRun run = capture(stage.args, options);
        EXPECT_TRUE(reached);
        expect_interrupted(run, "vesperine-capture", stage.signal);
        EXPECT_EQ(everything_in(out()), std::vector<std::string>{});
    }
    // The encoder went with the capture.
    const std::string drained = read_text(bin() / "drained");
    ASSERT_FALSE(drained.empty());
    EXPECT_NE(kill(std::stoi(drained), 0), 0) << "ffmpeg is still running";
}

// An MP4 is finished by going back into it: into a pipe it is refused before anything starts.
TEST_F(FakeEncoder, AnMp4IntoAPipeIsRefusedBeforeAnythingStarts)
{
    install("echo started > \"$BIN/started\"\n");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ToolOptions options;
    options.stdout_fd = ends[1];
    const ToolRun run =
        capture({"--until", "20", "--wav", (out() / "s.wav").string(), "--mp4", "-"}, options);
    close(ends[1]);
    close(ends[0]);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("--mp4 - needs a standard output that can seek back"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(bin() / "started"));
    EXPECT_EQ(everything_in(out()), std::vector<std::string>{});
}

// `- > file`: the header gets the exact sizes, as a file named on the command line does.
TEST(StandardOutput, AWavRedirectedToAFileGetsItsExactSizes)
{
    const ScratchFolder scratch("stdout-file");
    ASSERT_EQ(run_tool(CAPTURE, {"--until", "20", "--wav", (scratch / "named.wav").string()}).status, 0);
    const int fd = open((scratch / "redirected.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ToolOptions options;
    options.stdout_fd = fd;
    const ToolRun run = run_tool(CAPTURE, {"--until", "20", "--wav", "-"}, options);
    close(fd);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_text(scratch / "redirected.wav"), read_text(scratch / "named.wav"));
}

// The canvases go only into the folder given, as files of the capture's own: a link, a folder or a FIFO
// under a canvas name is refused, --force or not, and what it leads to is left alone.
TEST(CanvasFolder, ACanvasNameTakenByAnythingButAFileIsRefused)
{
    const ScratchFolder scratch("canvas-folder");
    const fs::path folder = scratch / "cv";
    std::ofstream(scratch / "elsewhere") << "precious";
    struct Case {
        const char* kind;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a symbolic link", [&](const fs::path& name) { fs::create_symlink(scratch / "elsewhere", name); }},
        {"a folder", [](const fs::path& name) { fs::create_directory(name); }},
        {"a FIFO", [](const fs::path& name) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(folder);
        fs::create_directory(folder);
        c.make(folder / "canvas-00002.pgm");
        for (const bool force : {false, true}) {
            std::vector<std::string> args = {"--until", "20", "--canvas", folder.string()};
            if (force) {
                args.push_back("--force");
            }
            const ToolRun run = run_tool(CAPTURE, args);
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find(std::string("canvas-00002.pgm is ") + c.kind), std::string::npos)
                << run.err;
            EXPECT_EQ(everything_in(folder), std::vector<std::string>{"canvas-00002.pgm"});
        }
    }
    EXPECT_EQ(read_text(scratch / "elsewhere"), "precious");
}

// Stopped part way, the renderer leaves neither its sound nor its positions, nor any partial file.
TEST(ModuleRenderer, AStopSignalLeavesNothingAndEndsByTheSignal)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const ScratchFolder scratch("modrender-stop");
        bool reached = false;
        ToolOptions options;
        options.while_running = [&](pid_t pid) {
            reached = wait_until([&] { return holds(scratch, ".out.wav.partial-"); });
            kill(pid, signal);
        };
        const ToolRun run = run_tool(MODRENDER,
                                     {"--seconds", "3600", "--positions", (scratch / "out.csv").string(),
                                      MODULE, (scratch / "out.wav").string()},
                                     options);
        EXPECT_TRUE(reached);
        expect_interrupted(run, "vesperine-modrender", signal);
        EXPECT_EQ(everything_in(scratch), std::vector<std::string>{});
    }
}

// A stop signal that the tool was started with ignored stays ignored, as in a background job of a script:
// here it comes while the renderer waits for a reader of its FIFO, and the render goes on to the end.
TEST(ModuleRenderer, ASignalIgnoredAtStartStaysIgnored)
{
    const ScratchFolder scratch("modrender-ignored");
    const fs::path fifo = scratch / "sound.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string heard;
    ToolOptions options;
    options.ignored_signals = {SIGHUP};
    options.while_running = [&](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, SIGHUP);
        heard = read_text(fifo);
    };
    const ToolRun run = run_tool(MODRENDER, {"--seconds", "1", MODULE, fifo.string()}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GE(heard.size(), 44u + 2 * 44100) << "a second of sound, whole";
}

}  // namespace
