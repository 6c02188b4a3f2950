// vesperine-capture: the show as a deterministic video, rendered by the show's own code on a virtual clock.
#include <csignal>
#include <cstdio>
#include <string>

#include "common/command_line.h"
#include "common/stop_signals.h"
#include "show/startup.h"
#include "tools/capture/dump_assets.h"
#include "tools/capture/options.h"
#include "tools/capture/outputs.h"
#include "tools/capture/progress_line.h"
#include "tools/capture/timeline.h"

// SDL 1.2's headers rename main on Windows, for an SDLmain that would send stdout and stderr into files; the
// capture starts at its own main, as everywhere.
#undef main

namespace {

constexpr char PROGRAM[] = "vesperine-capture";

// Says why the capture failed, unless a stop signal ended it: then the capture says "interrupted" instead.
int fail(ProgressLine& progress, const std::string& message)
{
    progress.end();
    if (stop_signal() == 0 && !message.empty()) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    }
    return 1;
}

// The one line on success: the video frames (frame 0 is the black screen before the music, every later one
// a rendered canvas), the samples, where the show stood at its last frame, what was written and how long it
// took.
void say_captured(const CaptureResult& result, const std::string& written, double elapsed)
{
    const int rendered = result.video_frames - 1;
    const std::string frames =
        count_of(result.video_frames, "video frame", "video frames") +
        (rendered == 0
             ? " (the black frame 0 only)"
             : " (the black frame 0 and " + count_of(rendered, "rendered frame", "rendered frames") + ")");
    std::fprintf(stderr, "%s: %s, %s, last frame at clock %d, position %d%s%s%s, in %.1f s\n", PROGRAM,
                 frames.c_str(), count_of(result.samples, "sample", "samples").c_str(), result.last_clock,
                 result.last_position, result.show_quit ? " (the show ended)" : "",
                 written.empty() ? "" : "; wrote ", written.c_str(), elapsed);
}

// The capture itself; every output it did not finish is removed on the way out.
int capture(const CaptureOptions& options)
{
    ProgressLine progress(options.settings.until, !options.quiet,
                          !options.mkv.empty() || !options.mp4.empty());
    CaptureOutputs outputs(options, progress);
    if (!outputs.open()) {
        return fail(progress, outputs.error());
    }
    const CaptureResult result = run_capture(options.settings, outputs);
    if (!result.music_loaded) {
        return fail(progress, MODULE_REFUSED_REASON);
    }
    if (!result.music_started) {
        return fail(progress, "the music did not start on the first sound buffer");
    }
    if (!result.complete || stop_signal() != 0) {
        return fail(progress, outputs.error());
    }
    if (!outputs.finish(result.video_frames)) {
        return fail(progress, outputs.error());
    }
    progress.end();
    if (!options.quiet) {
        say_captured(result, outputs.written(result.video_frames), progress.elapsed());
    }
    if (options.fingerprint) {
        std::printf("sound    %s  %lld samples\ncanvases %s  %d frames\n",
                    outputs.fingerprint().sound.finish_hex().c_str(), static_cast<long long>(result.samples),
                    outputs.fingerprint().canvases.finish_hex().c_str(), result.video_frames - 1);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const CaptureOptions options = parse_capture_options(argc, argv);
    install_stop_signals();
#ifdef SIGPIPE
    // A reader that goes away shows as a failed write, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const int status = options.dump_assets.empty()
                           ? capture(options)
                           : dump_assets(options.dump_assets, options.force, options.quiet);
    // Everything unfinished is gone; end as the signal would have ended the capture.
    end_interrupted(PROGRAM);
    return status;
}
