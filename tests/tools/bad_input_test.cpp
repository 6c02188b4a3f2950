// The tools on bad input: missing, empty, truncated and garbage files, outputs that cannot be written and bad
// options. Each case runs the tool as a user would and checks its status, that it said what went wrong in one
// message naming the culprit, and that no output was left under the names asked for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;

// The status a case expects also decides the shape of stderr checked below: EXIT_BAD_INPUT must be
// one line, EXIT_USAGE a message followed by a pointer to --help.
constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;
// Shorter than the 300 s default of ToolOptions, so a tool that hangs on bad input fails its case
// sooner.
constexpr auto TOOL_TIME_LIMIT = std::chrono::seconds(120);

// ---------------------------------------------------------------------------------------------------------------
// Fixtures: module files written into a fresh folder for each test.

constexpr std::size_t MODULE_HEADER_BYTES = 1084;
// 1024 bytes, the one pattern each fixture module carries.
constexpr std::size_t PATTERN_BYTES = 4 * 64 * 4;  // four channels, 64 rows, four bytes a cell
// 1024 words once halved for the module's length field.
constexpr std::size_t SAMPLE_BYTES = 2048;

// The other formats' signatures, each in a file that is otherwise a module's worth of zeros.
std::vector<std::uint8_t> with_signature(std::size_t at, const std::string& signature)
{
    // A 4096-byte block of zeros; the signature must fit, so at plus its size is at most 4096,
    // e.g. "SCRM" at 44 fills bytes 44 to 47.
    std::vector<std::uint8_t> bytes(4096, 0);
    std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// A module of the 15-sample kind: 600-byte header (no tag), one pattern, one sample of 256 bytes.
std::vector<std::uint8_t> make_15_sample_module()
{
    // 600 + 1024 + 256 = 1880 bytes: 20 bytes of title, fifteen 30-byte sample records ending at
    // 470, bytes 470 and 471, then 128 order entries, all zero so the song plays pattern 0.
    std::vector<std::uint8_t> bytes(600 + PATTERN_BYTES + 256, 0);
    const std::string title = "old";
    std::copy(title.begin(), title.end(), bytes.begin());
    // Record 1 starts at byte 20 and its length sits at record bytes 22 and 23, big-endian in
    // words; 128 words are the 256 bytes of sample data appended after the pattern.
    bytes[20 + 23] = 128;  // sample 1: 128 words
    bytes[20 + 25] = 64;   // volume
    bytes[470] = 1;        // song length
    bytes[471] = 120;
    return bytes;
}

// A complete "M.K." module: one pattern with a note on each channel, one looped sample; plays for a few
// seconds.
std::vector<std::uint8_t> make_module()
{
    // 1084 + 1024 + 2048 = 4156 bytes: header, one pattern, the sample.
    std::vector<std::uint8_t> bytes(MODULE_HEADER_BYTES + PATTERN_BYTES + SAMPLE_BYTES, 0);
    const std::string title = "bad input fixture";
    std::copy(title.begin(), title.end(), bytes.begin());
    // Records are 30 bytes each from byte 20, so slot n begins at 20 + 30 × (n − 1).
    const std::size_t sample = 20;                 // slot 1
    // 2048 / 2 = 1024 words = 0x0400, so byte 42 gets 0x04 and byte 43 gets 0x00.
    bytes[sample + 22] = (SAMPLE_BYTES / 2) >> 8;  // length in words, big-endian
    bytes[sample + 23] = (SAMPLE_BYTES / 2) & 0xFF;
    bytes[sample + 25] = 64;  // volume
    // Byte 29 is the low byte of the loop length; the loop start at bytes 26 and 27 stays 0.
    bytes[sample + 29] = 16;  // loop of 16 words from word 0
    // Byte 950 follows the title and 31 records (20 + 31 × 30); the order entries from 952 stay
    // zero, so the one position plays pattern 0.
    bytes[950] = 1;           // song length
    // The tag fills bytes 1080 to 1083, which is why the header is 1084 bytes long.
    bytes[1080] = 'M';
    bytes[1081] = '.';
    bytes[1082] = 'K';
    bytes[1083] = '.';
    // Row 0 of pattern 0 holds the four channels' 4-byte cells side by side: byte 0 carries the
    // sample number's high half (0) and the top of the period, byte 1 the rest of the period, byte
    // 2's high nibble the sample number's low half (1); byte 3 stays 0.
    for (std::size_t channel = 0; channel < 4; ++channel) {
        const std::size_t cell = MODULE_HEADER_BYTES + channel * 4;
        bytes[cell + 0] = 0x01;  // period 428 = 0x1AC, sample 1
        bytes[cell + 1] = 0xAC;
        bytes[cell + 2] = 0x10;
    }
    // A ramp repeating every 16 bytes, so the sample is not all zeros: i = 17 gives 272 & 0xFF =
    // 16.
    for (std::size_t i = 0; i < SAMPLE_BYTES; ++i) {
        bytes[MODULE_HEADER_BYTES + PATTERN_BYTES + i] = static_cast<std::uint8_t>((i * 16) & 0xFF);
    }
    return bytes;
}

// ASSERT_TRUE in a void helper returns only from this function, so the caller goes on making the
// other fixtures after a failed write.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The fixture folder: {dir} in a case's arguments stands for it.
fs::path make_fixtures()
{
    std::string pattern = (fs::temp_directory_path() / "vesperine-bad-input-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    // EXPECT rather than ASSERT because this function returns a value; if mkdtemp fails, the
    // writes below fail and report through write_file.
    EXPECT_NE(made, nullptr);
    const fs::path dir = pattern;
    const std::vector<std::uint8_t> module = make_module();

    write_file(dir / "song.mod", module);
    write_file(dir / "empty.mod", {});
    // Cut inside the header, inside the pattern and inside the sample data.
    write_file(dir / "cut-header.mod", {module.begin(), module.begin() + 600});
    // The three cut files end at 600 bytes (inside the 1084-byte header), at 1184 (100 bytes into
    // the pattern) and at 4155 (one byte short of the sample).
    write_file(dir / "cut-pattern.mod", {module.begin(), module.begin() + MODULE_HEADER_BYTES + 100});
    write_file(dir / "cut-sample.mod", {module.begin(), module.end() - 1});
    std::vector<std::uint8_t> garbage(6000);
    // A fixed-seed linear congruential generator, so the garbage is the same bytes on every run;
    // only the top eight bits of each state are kept.
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : garbage) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    write_file(dir / "garbage.mod", garbage);
    const std::string text = "This is a text file, not a module.\n";
    write_file(dir / "text.mod", {text.begin(), text.end()});
    std::vector<std::uint8_t> unknown_tag = module;
    // Only the tag changes, so the file is otherwise the good module.
    std::copy_n("ABCD", 4, unknown_tag.begin() + 1080);
    write_file(dir / "unknown-tag.mod", unknown_tag);
    std::vector<std::uint8_t> bad_order = module;
    // Byte 952 is the first order entry, the one the song's single position plays.
    bad_order[952] = 200;  // an order entry past the 128 patterns a module can hold
    write_file(dir / "bad-order.mod", bad_order);
    write_file(dir / "song.xm", with_signature(0, "Extended Module: song"));
    write_file(dir / "song.s3m", with_signature(44, "SCRM"));
    write_file(dir / "song.it", with_signature(0, "IMPM"));
    write_file(dir / "song.mtm", with_signature(0, std::string("MTM\x10", 4)));
    // Its bytes 1080 to 1083 lie in zeroed pattern data, so it carries no four-byte tag.
    write_file(dir / "old.mod", make_15_sample_module());
    // A folder with a module's name serves both as a module that cannot be read and as an output
    // path that is a folder.
    fs::create_directory(dir / "folder.mod");
    // A plain file used as a folder in paths such as plain-file/out.wav, which therefore cannot be
    // made.
    write_file(dir / "plain-file", {'x'});
    return dir;
}

// ---------------------------------------------------------------------------------------------------------------
// Running a tool.

std::string substitute(std::string text, const fs::path& dir)
{
    const std::string key = "{dir}";
    // Resuming the search after the inserted text means a folder path that itself contains {dir}
    // is not replaced again. Example: "{dir}/out.wav" with /tmp/v-1 gives "/tmp/v-1/out.wav".
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), dir.string());
        at += dir.string().size();
    }
    return text;
}

// Splits on '\n' without keeping it; a final newline adds no empty line, so "a\nb\n" gives two
// lines and "" gives none.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------------------------
// The table.

enum class Tool { modrender, capture };

struct BadInputCase {
    // Also the gtest name of the case, so it must be unique and made only of letters, digits and
    // underscores.
    const char* name;
    Tool tool;
    std::vector<std::string> args;    // {dir} is the fixture folder
    int status;                       // EXIT_BAD_INPUT: one line on stderr; EXIT_USAGE: a line, then --help
    // An empty message is found at position 0 of any line, so such usage cases check only the
    // tool's prefix and the --help pointer.
    std::string message;              // to be found in the first line of stderr ({dir} substituted)
    std::vector<std::string> absent;  // paths that must not exist afterwards
    // Defaults to empty so most cases leave it out; entries go to ToolOptions::env, as
    // PATH=/nonexistent does so that no program is found through PATH.
    std::vector<std::string> env = {};
};

// gtest prints a failing case by its name.
void PrintTo(const BadInputCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string tool_path(Tool tool)
{
    switch (tool) {
        case Tool::modrender:
            return VESPERINE_MODRENDER;
        case Tool::capture:
            return VESPERINE_CAPTURE;
    }
    // Reached only for a value outside the enum; an empty path makes the fixture test below skip
    // the capture.
    return {};
}

const std::vector<BadInputCase>& bad_input_cases()
{
    // Built once, on the first call, and kept for the program's life; ValuesIn reads the cases
    // from it to make one test each.
    static const std::vector<BadInputCase> cases = {
        // vesperine-modrender: the module.
        {"ModrenderMissingModule",
         Tool::modrender,
         {"{dir}/no-such.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/no-such.mod",
         {"{dir}/out.wav"}},
        {"ModrenderFolderAsModule",
         Tool::modrender,
         {"{dir}/folder.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/folder.mod",
         {"{dir}/out.wav"}},
        {"ModrenderEmptyModule",
         Tool::modrender,
         {"{dir}/empty.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/empty.mod",
         {"{dir}/out.wav"}},
        {"ModrenderCutInHeader",
         Tool::modrender,
         {"{dir}/cut-header.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/cut-header.mod",
         {"{dir}/out.wav"}},
        {"ModrenderCutInPattern",
         Tool::modrender,
         {"{dir}/cut-pattern.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/cut-pattern.mod",
         {"{dir}/out.wav"}},
        {"ModrenderCutInSample",
         Tool::modrender,
         {"{dir}/cut-sample.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/cut-sample.mod",
         {"{dir}/out.wav"}},
        {"ModrenderGarbage",
         Tool::modrender,
         {"{dir}/garbage.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/garbage.mod",
         {"{dir}/out.wav"}},
        {"ModrenderText",
         Tool::modrender,
         {"{dir}/text.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/text.mod",
         {"{dir}/out.wav"}},
        {"ModrenderUnknownTag",
         Tool::modrender,
         {"{dir}/unknown-tag.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/unknown-tag.mod",
         {"{dir}/out.wav"}},
        {"ModrenderOrderPastPatterns",
         Tool::modrender,
         {"{dir}/bad-order.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/bad-order.mod",
         {"{dir}/out.wav"}},
        // vesperine-modrender: the module formats it does not read, named.
        {"ModrenderXm",
         Tool::modrender,
         {"{dir}/song.xm", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/song.xm' looks like an XM module; only four-byte-tag modules",
         {"{dir}/out.wav"}},
        {"ModrenderS3m",
         Tool::modrender,
         {"{dir}/song.s3m", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "looks like an S3M module",
         {"{dir}/out.wav"}},
        {"ModrenderIt",
         Tool::modrender,
         {"{dir}/song.it", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "looks like an IT module",
         {"{dir}/out.wav"}},
        {"ModrenderMtm",
         Tool::modrender,
         {"{dir}/song.mtm", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "looks like an MTM module",
         {"{dir}/out.wav"}},
        {"Modrender15Samples",
         Tool::modrender,
         {"{dir}/old.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "looks like a 15-sample module",
         {"{dir}/out.wav"}},
        // vesperine-modrender: the outputs. A failed render leaves neither the WAV nor the positions file.
        {"ModrenderOutputInMissingFolder",
         Tool::modrender,
         {"{dir}/song.mod", "{dir}/no-such/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/no-such/out.wav",
         {"{dir}/no-such"}},
        {"ModrenderOutputUnderAFile",
         Tool::modrender,
         {"{dir}/song.mod", "{dir}/plain-file/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/plain-file/out.wav",
         {}},
        {"ModrenderOutputIsAFolder",
         Tool::modrender,
         {"{dir}/song.mod", "{dir}/folder.mod"},
         EXIT_BAD_INPUT,
         "{dir}/folder.mod",
         {}},
        {"ModrenderPositionsUnwritable",
         Tool::modrender,
         {"--positions", "{dir}/no-such/ticks.csv", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/no-such/ticks.csv",
         {"{dir}/out.wav"}},
        {"ModrenderOutputUnwritableWithPositions",
         Tool::modrender,
         {"--positions", "{dir}/ticks.csv", "{dir}/song.mod", "{dir}/no-such/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/no-such/out.wav",
         {"{dir}/ticks.csv"}},
        {"ModrenderBadModuleWithPositions",
         Tool::modrender,
         {"--positions", "{dir}/ticks.csv", "{dir}/garbage.mod", "{dir}/out.wav"},
         EXIT_BAD_INPUT,
         "{dir}/garbage.mod",
         {"{dir}/ticks.csv", "{dir}/out.wav"}},
        // vesperine-modrender: the options.
        {"ModrenderNoArguments", Tool::modrender, {}, EXIT_USAGE, "", {}},
        {"ModrenderOneFile", Tool::modrender, {"{dir}/song.mod"}, EXIT_USAGE, "", {}},
        {"ModrenderThreeFiles",
         Tool::modrender,
         {"{dir}/song.mod", "{dir}/out.wav", "{dir}/more.wav"},
         EXIT_USAGE,
         "",
         {"{dir}/out.wav", "{dir}/more.wav"}},
        {"ModrenderUnknownOption",
         Tool::modrender,
         {"--loud", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "--loud",
         {"{dir}/out.wav"}},
        {"ModrenderSecondsMissing",
         Tool::modrender,
         {"{dir}/song.mod", "{dir}/out.wav", "--seconds"},
         EXIT_USAGE,
         "--seconds",
         {"{dir}/out.wav"}},
        {"ModrenderSecondsNotANumber",
         Tool::modrender,
         {"--seconds", "ten", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "ten",
         {"{dir}/out.wav"}},
        {"ModrenderSecondsNegative",
         Tool::modrender,
         {"--seconds", "-5", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "-5",
         {"{dir}/out.wav"}},
        {"ModrenderSecondsZero",
         Tool::modrender,
         {"--seconds", "0", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "0",
         {"{dir}/out.wav"}},
        {"ModrenderSecondsNotFinite",
         Tool::modrender,
         {"--seconds", "inf", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "inf",
         {"{dir}/out.wav"}},
        {"ModrenderSecondsTrailingText",
         Tool::modrender,
         {"--seconds", "5x", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "5x",
         {"{dir}/out.wav"}},
        {"ModrenderTickRateZero",
         Tool::modrender,
         {"--tick-rate", "0", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "--tick-rate takes a whole number from 1 to 1000, not '0'",
         {"{dir}/out.wav"}},
        {"ModrenderTickRateFraction",
         Tool::modrender,
         {"--tick-rate", "50.5", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "50.5",
         {"{dir}/out.wav"}},
        {"ModrenderVolumeAboveFullScale",
         Tool::modrender,
         {"--volume", "65", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "--volume takes a whole number from 0 to 64, not '65'",
         {"{dir}/out.wav"}},
        {"ModrenderVolumeNegative",
         Tool::modrender,
         {"--volume", "-1", "{dir}/song.mod", "{dir}/out.wav"},
         EXIT_USAGE,
         "-1",
         {"{dir}/out.wav"}},
        {"ModrenderBothOutputsOnStdout",
         Tool::modrender,
         {"--positions", "-", "{dir}/song.mod", "-"},
         EXIT_USAGE,
         "both go to the standard output",
         {}},
        {"ModrenderPositionsMissing",
         Tool::modrender,
         {"{dir}/song.mod", "{dir}/out.wav", "--positions"},
         EXIT_USAGE,
         "--positions",
         {"{dir}/out.wav"}},
        // vesperine-capture: the outputs. A capture that fails leaves none of the files asked for.
        {"CaptureWavInMissingFolder",
         Tool::capture,
         {"--wav", "{dir}/no-such/show.wav", "--until", "10"},
         EXIT_BAD_INPUT,
         "{dir}/no-such/show.wav",
         {"{dir}/no-such"}},
        {"CaptureWavUnderAFile",
         Tool::capture,
         {"--wav", "{dir}/plain-file/show.wav", "--until", "10"},
         EXIT_BAD_INPUT,
         "{dir}/plain-file/show.wav",
         {}},
        {"CaptureWavIsAFolder",
         Tool::capture,
         {"--wav", "{dir}/folder.mod", "--until", "10"},
         EXIT_BAD_INPUT,
         "{dir}/folder.mod",
         {}},
        {"CaptureY4mInMissingFolder",
         Tool::capture,
         {"--y4m", "{dir}/no-such/show.y4m", "--until", "10"},
         EXIT_BAD_INPUT,
         "{dir}/no-such/show.y4m",
         {"{dir}/no-such"}},
        {"CaptureCanvasIsAFile",
         Tool::capture,
         {"--canvas", "{dir}/plain-file", "--until", "10"},
         EXIT_BAD_INPUT,
         "{dir}/plain-file",
         {}},
        {"CaptureCanvasInMissingFolder",
         Tool::capture,
         {"--canvas", "{dir}/no-such/frames", "--until", "10"},
         EXIT_BAD_INPUT,
         "{dir}/no-such/frames",
         {"{dir}/no-such"}},
        {"CaptureDumpAssetsIntoAFile",
         Tool::capture,
         {"--dump-assets", "{dir}/plain-file"},
         EXIT_BAD_INPUT,
         "{dir}/plain-file",
         {}},
        {"CaptureSecondOutputUnwritable",
         Tool::capture,
         {"--wav", "{dir}/show.wav", "--y4m", "{dir}/no-such/show.y4m", "--until", "10"},
         EXIT_BAD_INPUT,
         "{dir}/no-such/show.y4m",
         {"{dir}/show.wav"}},
        {"CaptureCanvasWithUnwritableWav",
         Tool::capture,
         {"--canvas", "{dir}/frames", "--wav", "{dir}/no-such/show.wav", "--until", "10"},
         EXIT_BAD_INPUT,
         "{dir}/no-such/show.wav",
         {"{dir}/frames"}},
        {"CaptureMp4WithoutFfmpeg",
         Tool::capture,
         {"--mp4", "{dir}/show.mp4", "--until", "10"},
         EXIT_BAD_INPUT,
         "ffmpeg",
         {"{dir}/show.mp4"},
         {"PATH=/nonexistent"}},
        {"CaptureMkvWithoutFfmpeg",
         Tool::capture,
         {"--mkv", "{dir}/show.mkv", "--until", "10"},
         EXIT_BAD_INPUT,
         "ffmpeg",
         {"{dir}/show.mkv"},
         {"PATH=/nonexistent"}},
        // vesperine-capture: the options.
        {"CaptureUnknownOption", Tool::capture, {"--loud"}, EXIT_USAGE, "--loud", {}},
        {"CaptureUnexpectedArgument",
         Tool::capture,
         {"{dir}/show.wav"},
         EXIT_USAGE,
         "{dir}/show.wav",
         {"{dir}/show.wav"}},
        {"CaptureWavMissing", Tool::capture, {"--wav"}, EXIT_USAGE, "--wav", {}},
        {"CaptureScaleZero", Tool::capture, {"--scale", "0", "--until", "10"}, EXIT_USAGE, "--scale", {}},
        {"CaptureScaleSeven", Tool::capture, {"--scale", "7", "--until", "10"}, EXIT_USAGE, "--scale", {}},
        {"CaptureScaleNotANumber", Tool::capture, {"--scale", "big", "--until", "10"}, EXIT_USAGE, "big", {}},
        {"CaptureKeyWithoutName", Tool::capture, {"--key", "100", "--until", "10"}, EXIT_USAGE, "100", {}},
        {"CaptureKeyUnknownName",
         Tool::capture,
         {"--key", "100:enter", "--until", "10"},
         EXIT_USAGE,
         "100:enter",
         {}},
        {"CaptureKeyNegativeClock",
         Tool::capture,
         {"--key", "-5:escape", "--until", "10"},
         EXIT_USAGE,
         "-5:escape",
         {}},
        {"CaptureKeyNameNotAKey",
         Tool::capture,
         {"--key", "100:F9", "--wav", "{dir}/show.wav"},
         EXIT_USAGE,
         "no key is named 'F9'",
         {"{dir}/show.wav"}},
        {"CaptureNoOutput", Tool::capture, {"--until", "10"}, EXIT_USAGE, "nothing to write", {}},
        {"CaptureScaleWithoutMp4",
         Tool::capture,
         {"--scale", "2", "--wav", "{dir}/show.wav", "--until", "10"},
         EXIT_USAGE,
         "--scale",
         {"{dir}/show.wav"}},
        {"CaptureOutputBesideDumpAssets",
         Tool::capture,
         {"--dump-assets", "{dir}/assets", "--wav", "{dir}/show.wav"},
         EXIT_USAGE,
         "--dump-assets",
         {"{dir}/assets", "{dir}/show.wav"}},
        {"CaptureKeyBesideDumpAssets",
         Tool::capture,
         {"--key", "10:escape", "--dump-assets", "{dir}/assets"},
         EXIT_USAGE,
         "--dump-assets",
         {"{dir}/assets"}},
        {"CaptureTwoOutputsToStdout",
         Tool::capture,
         {"--fingerprint", "--wav", "-", "--until", "10"},
         EXIT_USAGE,
         "standard output",
         {}},
        {"CaptureForceWithoutCanvas",
         Tool::capture,
         {"--force", "--wav", "{dir}/show.wav", "--until", "10"},
         EXIT_USAGE,
         "--force",
         {"{dir}/show.wav"}},
        {"CaptureUntilNotANumber", Tool::capture, {"--until", "end"}, EXIT_USAGE, "end", {}},
        {"CaptureUntilNegative", Tool::capture, {"--until", "-1"}, EXIT_USAGE, "-1", {}},
        {"CaptureUntilPastTheClock",
         Tool::capture,
         {"--until", "99999999999"},
         EXIT_USAGE,
         "99999999999",
         {}},
    };
    return cases;
}

class BadInput : public testing::TestWithParam<BadInputCase> {
protected:
    // Each case gets a fresh fixture folder, so what one case leaves cannot mislead the next.
    void SetUp() override { dir_ = make_fixtures(); }
    void TearDown() override
    {
        std::error_code ignored;
        // Errors are ignored so a failed removal does not throw from TearDown.
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST_P(BadInput, FailsWithOneMessageAndLeavesNoOutput)
{
    const BadInputCase& c = GetParam();
    const std::string program = tool_path(c.tool);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        // Each argument gets {dir} replaced, so the tools see real paths under this case's folder.
        args.push_back(substitute(arg, dir_));
    }
    ToolOptions options;
    // The case's entries are set on top of the test's own environment.
    options.env = c.env;
    options.time_limit = TOOL_TIME_LIMIT;
    const ToolRun run = run_tool(program, args, options);

    EXPECT_EQ(run.status, c.status) << "stderr:\n" << run.err;
    const std::vector<std::string> lines = lines_of(run.err);
    // ASSERT stops the test here, since lines[0] is read below.
    ASSERT_FALSE(lines.empty()) << "nothing said on stderr";
    const std::string name = fs::path(program).filename().string();
    // rfind from position 0 can only match at the start, so this is a starts-with test: e.g.
    // "vesperine-modrender: " must open the first line.
    EXPECT_EQ(lines[0].rfind(name + ": ", 0), 0u) << "the message names the tool: " << lines[0];
    EXPECT_NE(lines[0].find(substitute(c.message, dir_)), std::string::npos)
        << "the message names the culprit '" << substitute(c.message, dir_) << "': " << lines[0];
    // Bad input means exactly one line of stderr; a usage error may print more, as long as --help
    // appears somewhere in it.
    if (c.status == EXIT_BAD_INPUT) {
        EXPECT_EQ(lines.size(), 1u) << "one message:\n" << run.err;
    } else {
        EXPECT_NE(run.err.find("--help"), std::string::npos) << "a pointer to --help follows the message:\n"
                                                             << run.err;
    }
    EXPECT_EQ(run.out, "") << "nothing on stdout";
    // Each listed path must be gone after the failure, such as an output asked for or a positions
    // file made before the error.
    for (const std::string& path : c.absent) {
        EXPECT_FALSE(fs::exists(substitute(path, dir_))) << substitute(path, dir_) << " was left behind";
    }
    // Nor any file beside the fixtures (a temporary left behind).
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string file = entry.path().filename().string();
        EXPECT_TRUE(file.starts_with("song.") || file.ends_with(".mod") || file == "plain-file")
            << "left behind: " << entry.path();
    }
}

// The lambda names each instance after its case, giving names like
// Tools/BadInput.FailsWithOneMessageAndLeavesNoOutput/ModrenderText.
INSTANTIATE_TEST_SUITE_P(Tools, BadInput, testing::ValuesIn(bad_input_cases()),
                         [](const testing::TestParamInfo<BadInputCase>& param) { return param.param.name; });

// The fixtures themselves are good: the module renders, and a short capture works, so the cases above fail
// for the reason given.
TEST(BadInputFixtures, TheGoodModuleRenders)
{
    // Made directly, without the BadInput fixture, and removed at the end of this test.
    const fs::path dir = make_fixtures();
    // The same good module the cases use, rendered for one second with positions, so a case's
    // failure comes from its own change to the input.
    const ToolRun run =
        run_tool(VESPERINE_MODRENDER, {(dir / "song.mod").string(), (dir / "out.wav").string(), "--seconds",
                                       "1", "--positions", (dir / "ticks.csv").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The WAV must exceed 44 + 2 × 40000 = 80,044 bytes, a 44-byte header and more than 80,000
    // bytes of sound for the one second asked.
    EXPECT_GT(fs::file_size(dir / "out.wav"), 44u + 2u * 40000u);
    // A non-empty positions file shows that --positions works with a good module.
    EXPECT_GT(fs::file_size(dir / "ticks.csv"), 0u);
    const std::string capture = tool_path(Tool::capture);
    if (!capture.empty()) {
        // The capture uses the same --until 10 as the capture cases, so their failures come from
        // the bad output or option, not the length.
        const ToolRun shot = run_tool(capture, {"--until", "10", "--wav", (dir / "show.wav").string()});
        EXPECT_EQ(shot.status, 0) << shot.err;
        EXPECT_TRUE(fs::exists(dir / "show.wav"));
    }
    // This form of remove_all throws on failure, unlike the error-code form in TearDown.
    fs::remove_all(dir);
}

}  // namespace
