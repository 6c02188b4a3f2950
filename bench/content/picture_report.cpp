// The pictures' half of the content report: plays the whole show through the capture's timeline in memory
// and reports what a viewer's eyes meet: how often each half and quarter of the picture flashes, how well
// every showing of a caption stands out from the ground around its letters, how a text reader reads the
// caption pictures, and a contact sheet of the show.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "content/pictures/captions.h"
#include "content/pictures/image_files.h"
#include "content/pictures/picture_analysis.h"
#include "content/pictures/review_sheet.h"
#include "maths/maths.h"
#include "show/frame.h"
#include "show/scene_table.h"
#include "tools/capture/timeline.h"

namespace {

// Names this program in messages and in write_file's errors.
const char* const PROGRAM = "content_picture_report";

// A caption frame below this contrast with the ground around its letters counts as hard to read.
constexpr double CAPTION_CONTRAST_GOAL = 3.0;
// One frame of the show every this many frames goes on the contact sheet: one every two seconds.
constexpr int SHEET_EVERY = 2 * VIDEO_FRAMES_PER_SECOND;

// Each clock tick is 0.02 s; for example, clock 150 is 3.0 s.
double seconds(std::int32_t clock)
{
    return clock * 0.02;
}

// The canvas rows where the rows of the frame just rendered are seen: through the roll when it ran.
std::array<int, CANVAS_HEIGHT> rows_seen(std::int32_t clock)
{
    // Reads the settings of the frame rendered last, so this must run right after that frame and
    // before the next.
    const FrameSettings& settings = last_frame_settings();
    // Without a roll every row is seen where it was drawn.
    if (settings.roll == 0) {
        return rows_as_they_are();
    }
    // As the frame computes the roll's position.
    const float t =
        (settings.events & EVENT_MARK_ROLL) != 0
            ? static_cast<float>(maths_pow(static_cast<double>(clock - show_state().roll_mark), 1.7))
            : static_cast<float>(clock);
    const double level = settings.level;
    // The argument must match the one the frame uses, or the rows measured would not be the rows
    // shown.
    return rows_through_the_roll(
        static_cast<float>(static_cast<double>(t) * level * 0.015 + static_cast<double>(40000.0f)));
}

// One stretch of frames that show the same overlay entry.
struct Showing {
    // The overlay table entry and the caption picture shown during the stretch.
    int overlay;
    int picture;
    std::int32_t first_clock;
    std::int32_t last_clock;
    // contrasts and ring_luminances get one entry per frame of the stretch, in the same order.
    std::vector<double> contrasts;
    std::vector<double> ring_luminances;
    Canvas hardest;  // the frame of the lowest contrast, as seen
    // The row mapping of the hardest frame, so the caption sheet can cut the caption out where it
    // was seen. hardest_x and hardest_y are the caption's corner in that frame, offsets included.
    std::array<int, CANVAS_HEIGHT> hardest_rows;
    int hardest_x = 0;
    int hardest_y = 0;
};

// A frame for the contact sheet, with its show clock.
struct SheetFrame {
    std::int32_t clock;
    Canvas canvas;
};

// Collects the report while the capture plays the show. write_frame stores the latest canvas, and
// report_progress measures the caption on whatever canvas was stored last, so captions are
// measured only after a frame with a canvas.
class ReportSink : public CaptureSink {
public:
    ReportSink()
    {
        // One flash counter per area in FlashAreas, each built with the video frame rate.
        flash_.reserve(FlashAreas.size());
        for (std::size_t i = 0; i < FlashAreas.size(); ++i) {
            flash_.emplace_back(VIDEO_FRAMES_PER_SECOND);
        }
        // Builds one mask per caption picture from its rows of the strip. For example, picture 0
        // covers rows 0..32, so it is 33 rows high.
        for (int p = 0; p < PICTURE_COUNT; ++p) {
            const std::uint8_t* first = picture_strip_pixels() + PictureRowTable[p] * PICTURE_STRIP_WIDTH;
            const int height = PictureRowTable[p + 1] - PictureRowTable[p];
            masks_[static_cast<std::size_t>(p)] = make_caption_mask(
                {first, static_cast<std::size_t>(height * PICTURE_STRIP_WIDTH)}, PICTURE_STRIP_WIDTH, height);
        }
    }

    // Audio is not needed for the pictures; it is dropped and success is reported.
    bool write_audio(std::span<const std::int16_t>) override { return true; }

    bool write_frame(int index, std::int32_t clock, const Canvas* canvas) override
    {
        // Stored even when null, so report_progress skips the frames that have no canvas.
        canvas_ = canvas;
        if (canvas == nullptr) {
            return true;
        }
        for (std::size_t i = 0; i < FlashAreas.size(); ++i) {
            flash_[i].add(area_luminance(*canvas, FlashAreas[i]));
        }
        // Every SHEET_EVERY-th frame index, starting with 0, is copied for the contact sheet.
        if (index % SHEET_EVERY == 0) {
            sheet_frames_.push_back({clock, *canvas});
        }
        return true;
    }

    void report_progress(std::int32_t clock, SongPosition position) override
    {
        // Positions whose overlay entry has no picture are not captions and are skipped.
        const int overlay = lookup_overlay(position);
        const OverlayEntry& entry = OverlayTable[overlay];
        if (entry.picture == NO_PICTURE || canvas_ == nullptr) {
            return;
        }
        // A new showing starts at the first caption, at a change of overlay, or when the clock is
        // not exactly one FRAME_CLOCK_STEP after the previous frame. A gap therefore splits one
        // overlay into two showings.
        if (showings_.empty() || showings_.back().overlay != overlay ||
            showings_.back().last_clock != clock - FRAME_CLOCK_STEP) {
            showings_.push_back({overlay, entry.picture, clock, clock, {}, {}, {}, {}, 0, 0});
        }
        Showing& showing = showings_.back();
        showing.last_clock = clock;
        // The picture hops down a row at random: take the row at which its letters are brightest.
        const std::array<int, CANVAS_HEIGHT> rows = rows_seen(clock);
        // The horizontal offset is bit 5 of the clock: clocks 0..31 give 0, 32..63 give 1, and so
        // on.
        const int jx = (clock >> 5) & 1;
        const CaptionMask& mask = masks_[static_cast<std::size_t>(entry.picture)];
        CaptionLuminance best{};
        int best_jy = 0;
        // Both vertical offsets are tried, and the one with the brighter letters is kept. On a tie
        // jy 0 stays, because only a strictly brighter reading replaces it.
        for (int jy = 0; jy <= 1; ++jy) {
            const CaptionLuminance seen = caption_luminance(*canvas_, mask, entry.x + jx, entry.y + jy, rows);
            if (jy == 0 || seen.letters > best.letters) {
                best = seen;
                best_jy = jy;
            }
        }
        // Compared before this frame's contrast is pushed, and by strict <, so among equal lows
        // the first frame stays the hardest.
        if (showing.contrasts.empty() ||
            best.contrast() < *std::min_element(showing.contrasts.begin(), showing.contrasts.end())) {
            showing.hardest = *canvas_;
            showing.hardest_rows = rows;
            showing.hardest_x = entry.x + jx;
            showing.hardest_y = entry.y + best_jy;
        }
        showing.contrasts.push_back(best.contrast());
        showing.ring_luminances.push_back(best.ring);
    }

    const std::vector<FlashCounter>& flash() const { return flash_; }
    const std::vector<Showing>& showings() const { return showings_; }
    const std::vector<SheetFrame>& sheet_frames() const { return sheet_frames_; }

private:
    const Canvas* canvas_ = nullptr;
    std::vector<FlashCounter> flash_;
    std::array<CaptionMask, PICTURE_COUNT> masks_;
    std::vector<Showing> showings_;
    std::vector<SheetFrame> sheet_frames_;
};

// Takes the upper of the two middle values for an even count; for example, {1,2,3,4} gives 3. An
// empty vector gives 0.
double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a program without a shell and returns its standard output; empty when it cannot run or fails.
std::string run_program(const std::vector<std::string>& argv)
{
    int pipe_ends[2];
    // The child writes its standard output into pipe_ends[1], and the parent reads it from
    // pipe_ends[0].
    if (pipe(pipe_ends) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return {};
    }
    if (child == 0) {
        // The child makes the pipe its stdout and closes both original ends. If execvp returns,
        // the program could not run, so it leaves with 127. _exit skips flushing the stdio buffers
        // copied from the parent.
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must close its own write end, or read would never see end of file after the child
    // exits.
    close(pipe_ends[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Output counts only when the child exited normally with status 0. A failure and a program
    // that prints nothing both come back empty.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string{};
}

// 1 minus the edit distance over the longer length: 1 for the same text.
double similarity(const std::string& a, const std::string& b)
{
    // A one-row Levenshtein table: after step i, row[j] is the edit distance between a's first i
    // characters and b's first j. diagonal keeps the previous row's row[j - 1]. For example, "CAT"
    // against "CUT" is distance 1 over length 3, giving 0.667.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    const std::size_t longest = std::max(a.size(), b.size());
    // Two empty strings count as the same text.
    return longest == 0 ? 1.0 : 1.0 - static_cast<double>(row[b.size()]) / static_cast<double>(longest);
}

std::string trimmed(const std::string& text)
{
    // Strips the spaces and newlines around the reader's output; text that is all whitespace
    // becomes empty.
    const std::size_t first = text.find_first_not_of(" \n\t\f");
    const std::size_t last = text.find_last_not_of(" \n\t\f");
    return first == std::string::npos ? std::string{} : text.substr(first, last - first + 1);
}

// A caption picture as a text reader wants it: dark letters on white, three times the size, with a margin.
std::vector<std::uint8_t> reader_image(int picture, int& width, int& height)
{
    constexpr int SCALE = 3;
    constexpr int MARGIN = 20;
    const int rows = PictureRowTable[picture + 1] - PictureRowTable[picture];
    // For example, picture 0 (33 rows) becomes 207 * 3 + 40 = 661 wide and 33 * 3 + 40 = 139 high.
    // The margin stays white from the fill with 255.
    width = PICTURE_STRIP_WIDTH * SCALE + 2 * MARGIN;
    height = rows * SCALE + 2 * MARGIN;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 255);
    for (int y = 0; y < rows * SCALE; ++y) {
        for (int x = 0; x < PICTURE_STRIP_WIDTH * SCALE; ++x) {
            // Each strip pixel is repeated in a 3 x 3 block by dividing by SCALE, then inverted so
            // bright letters turn dark on white.
            const std::uint8_t v =
                picture_strip_pixels()[(PictureRowTable[picture] + y / SCALE) * PICTURE_STRIP_WIDTH +
                                       x / SCALE];
            pixels[static_cast<std::size_t>((y + MARGIN) * width + x + MARGIN)] =
                static_cast<std::uint8_t>(255 - v);
        }
    }
    return pixels;
}

// The pictures that the overlay table shows, in the order of their first showing.
std::vector<int> shown_pictures(const std::vector<Showing>& showings)
{
    // Pictures shown more than once are listed once, at their first showing.
    std::vector<int> pictures;
    for (const Showing& s : showings) {
        if (std::find(pictures.begin(), pictures.end(), s.picture) == pictures.end()) {
            pictures.push_back(s.picture);
        }
    }
    return pictures;
}

// The contact sheet: one frame every two seconds at half size (2 x 2 pixels averaged), each under its time in
// seconds.
bool write_contact_sheet(const std::vector<SheetFrame>& frames, const std::string& path)
{
    // Each cell averages 2 x 2 blocks, so it reads the top-left 320 x 200 pixels of each canvas.
    // The sheet is 4 + 8 * 164 = 1316 pixels wide, with one row of cells per eight frames, on a
    // ground of 60.
    constexpr int CELL_W = 160, CELL_H = 100, GAP = 4, LABEL = 14, COLUMNS = 8;
    const int count = static_cast<int>(frames.size());
    const int rows = (count + COLUMNS - 1) / COLUMNS;
    Sheet sheet(GAP + COLUMNS * (CELL_W + GAP), rows * (LABEL + CELL_H + GAP) + GAP, 60);
    for (int i = 0; i < count; ++i) {
        const Canvas& canvas = frames[static_cast<std::size_t>(i)].canvas;
        const int left = GAP + (i % COLUMNS) * (CELL_W + GAP);
        const int top = GAP + (i / COLUMNS) * (LABEL + CELL_H + GAP);
        // The label is the frame's time in whole seconds, truncated.
        draw_number(sheet, left, top, static_cast<int>(seconds(frames[static_cast<std::size_t>(i)].clock)),
                    2);
        for (int y = 0; y < CELL_H; ++y) {
            for (int x = 0; x < CELL_W; ++x) {
                int sum = 0;
                // k walks the block: k & 1 gives the x step and k >> 1 the y step.
                for (int k = 0; k < 4; ++k) {
                    sum +=
                        canvas[static_cast<std::size_t>((2 * y + (k >> 1)) * CANVAS_WIDTH + 2 * x + (k & 1))];
                }
                sheet.set(left + x, top + LABEL + y, static_cast<std::uint8_t>(sum / 4));
            }
        }
    }
    return write_file(PROGRAM, path, make_pgm(sheet.width, sheet.height, sheet.pixels));
}

// The caption sheet: for every showing, its picture's place in the frame of the lowest contrast, twice the
// size, under the showing's number.
bool write_caption_sheet(const std::vector<Showing>& showings, const std::string& path)
{
    constexpr int SCALE = 2, GAP = 6, LABEL = 14, MARGIN = 4;
    // The cells are (207 + 8) * 2 = 430 wide. They are as tall as the tallest picture, 38 rows,
    // gives with its margin: (38 + 8) * 2 = 92.
    constexpr int CELL_W = (PICTURE_STRIP_WIDTH + 2 * MARGIN) * SCALE;
    constexpr int COLUMNS = 3;
    int tallest = 0;
    for (int p = 0; p < PICTURE_COUNT; ++p) {
        tallest = std::max(tallest, PictureRowTable[p + 1] - PictureRowTable[p]);
    }
    const int cell_h = (tallest + 2 * MARGIN) * SCALE;
    const int count = static_cast<int>(showings.size());
    const int rows = (count + COLUMNS - 1) / COLUMNS;
    Sheet sheet(GAP + COLUMNS * (CELL_W + GAP), rows * (LABEL + cell_h + GAP) + GAP, 60);
    for (int i = 0; i < count; ++i) {
        const Showing& s = showings[static_cast<std::size_t>(i)];
        const int left = GAP + (i % COLUMNS) * (CELL_W + GAP);
        const int top = GAP + (i / COLUMNS) * (LABEL + cell_h + GAP);
        // Cells are numbered by showing, in the order the showings happened.
        draw_number(sheet, left, top, i, 2);
        const int height = PictureRowTable[s.picture + 1] - PictureRowTable[s.picture] + 2 * MARGIN;
        for (int y = 0; y < height * SCALE; ++y) {
            for (int x = 0; x < CELL_W; ++x) {
                const int cx = s.hardest_x - MARGIN + x / SCALE;
                // Sheet rows go through hardest_rows, so the cell shows where the caption's rows
                // were seen in that frame, not where they were drawn. Anything off the canvas is
                // painted 0.
                const int placed = s.hardest_y - MARGIN + y / SCALE;
                const int cy = placed >= 0 && placed < CANVAS_HEIGHT
                                   ? s.hardest_rows[static_cast<std::size_t>(placed)]
                                   : -1;
                const std::uint8_t v = cx >= 0 && cx < CANVAS_WIDTH && cy >= 0
                                           ? s.hardest[static_cast<std::size_t>(cy * CANVAS_WIDTH + cx)]
                                           : 0;
                sheet.set(left + x, top + LABEL + y, v);
            }
        }
    }
    return write_file(PROGRAM, path, make_pgm(sheet.width, sheet.height, sheet.pixels));
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the output folder, is accepted. --help prints to stdout and returns 0;
    // a wrong count prints to stderr and returns 2.
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(
            argc == 2 ? stdout : stderr,
            "usage: %s OUTPUT_FOLDER\n"
            "Plays the whole show in memory and reports on its pictures: the flashes of each half and\n"
            "quarter of the picture, the contrast of every caption showing against the ground around\n"
            "its letters, and the captions as tesseract reads them (when installed). Writes into\n"
            "OUTPUT_FOLDER a contact sheet of the show, show-sheet.pgm (a frame every two seconds), and\n"
            "caption-sheet.pgm, every caption showing at its lowest contrast.\n",
            PROGRAM);
        return argc == 2 ? 0 : 2;
    }
    const std::string folder = argv[1];

    ReportSink sink;
    // Plays the show with default options, feeding every frame and position to the sink; a show
    // cut short gives no report.
    const CaptureResult result = run_capture({}, sink);
    if (!result.complete) {
        std::fprintf(stderr, "%s: the show did not play to its end\n", PROGRAM);
        return 1;
    }

    std::printf("Flashing: the most flashes in any one second (limit %d), at 25 frames a second\n",
                FLASH_LIMIT_PER_SECOND);
    double worst = 0.0;
    for (std::size_t i = 0; i < FlashAreas.size(); ++i) {
        const FlashCounter& counter = sink.flash()[i];
        // The frame at which the worst second ends, turned into seconds. It shows 0 when the area
        // never changed.
        const double ends = counter.frame_of_most() / static_cast<double>(VIDEO_FRAMES_PER_SECOND);
        std::printf("  %-21s %4.1f  (the second ending at %6.2f s)\n", FlashAreas[i].name,
                    counter.most_flashes_per_second(),
                    counter.most_transitions_in_a_second() > 0 ? ends : 0.0);
        worst = std::max(worst, counter.most_flashes_per_second());
    }
    std::printf("  worst                 %4.1f  %s\n\n", worst,
                worst <= FLASH_LIMIT_PER_SECOND ? "within the limit" : "ABOVE THE LIMIT");

    std::printf("Captions: contrast of the letters with a ring of %d pixels around them (goal %.0f:1)\n",
                CaptionMask::RING_WIDTH, CAPTION_CONTRAST_GOAL);
    std::printf("  %-7s %-24s %-15s %6s %7s %7s %6s %6s\n", "picture", "words", "seconds", "frames", "median",
                "lowest", "below", "ring");
    int frames = 0;
    int below = 0;
    // Every showing holds at least one contrast, since it is created inside report_progress just
    // before its first push, so min_element always has an element. The sums give the share of all
    // caption frames below the goal.
    for (const Showing& s : sink.showings()) {
        const int n = static_cast<int>(s.contrasts.size());
        const int low = static_cast<int>(std::count_if(s.contrasts.begin(), s.contrasts.end(),
                                                       [](double c) { return c < CAPTION_CONTRAST_GOAL; }));
        frames += n;
        below += low;
        char span[32];
        std::snprintf(span, sizeof span, "%.1f-%.1f", seconds(s.first_clock), seconds(s.last_clock));
        std::printf("  %-7d %-24s %-15s %6d %6.1f:1 %5.1f:1 %6d %6.3f\n", s.picture, CaptionTexts[s.picture],
                    span, n, median(s.contrasts), *std::min_element(s.contrasts.begin(), s.contrasts.end()),
                    low, median(s.ring_luminances));
    }
    std::printf("  caption frames below %.0f:1: %d of %d (%.1f %%, goal at most 5 %%)\n\n",
                CAPTION_CONTRAST_GOAL, below, frames, frames > 0 ? 100.0 * below / frames : 0.0);

    std::printf("Captions as tesseract reads the pictures\n");
    double total = 0.0;
    int read = 0;
    // Each shown picture is written to a temporary PGM, read by tesseract as a single line of text
    // (--psm 7), and removed. The first empty result ends the loop, since it is taken to mean the
    // reader did not run.
    for (int p : shown_pictures(sink.showings())) {
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> image = reader_image(p, width, height);
        const std::string path = folder + "/caption-" + std::to_string(p) + ".pgm";
        if (!write_file(PROGRAM, path, make_pgm(width, height, image))) {
            return 1;
        }
        const std::string text = trimmed(run_program({"tesseract", path, "-", "--psm", "7"}));
        std::remove(path.c_str());
        if (text.empty()) {
            std::printf("  (tesseract did not run)\n");
            break;
        }
        // Compared with the caption's intended text; 1.00 is an exact reading.
        const double s = similarity(text, CaptionTexts[p]);
        std::printf("  %-2d %-24s read \"%s\"  %.2f\n", p, CaptionTexts[p], text.c_str(), s);
        total += s;
        ++read;
    }
    if (read > 0) {
        std::printf("  mean similarity %.3f\n", total / read);
    }
    std::printf("\nThe words in the order shown:\n ");
    // Back-to-back showings of one picture are printed once; a change of picture adds " /".
    int last = -1;
    for (const Showing& s : sink.showings()) {
        if (s.picture != last) {
            std::printf("%s %s", last < 0 ? "" : " /", CaptionTexts[s.picture]);
        }
        last = s.picture;
    }
    std::printf("\n");

    // The sheets come last, after everything is printed; failing to write either one ends with
    // status 1.
    const std::string sheet = folder + "/show-sheet.pgm";
    if (!write_contact_sheet(sink.sheet_frames(), sheet)) {
        return 1;
    }
    const std::string captions = folder + "/caption-sheet.pgm";
    if (!write_caption_sheet(sink.showings(), captions)) {
        return 1;
    }
    return 0;
}
