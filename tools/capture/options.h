// The capture's command line: what to write, and how far to run the show.
#pragma once

#include <string>

#include "tools/capture/timeline.h"

struct CaptureOptions {
    std::string wav, y4m, canvas, mkv, mp4, dump_assets;  // empty: not asked for
    int scale = 1;
    bool scale_given = false;
    bool force = false;
    bool fingerprint = false;
    bool keys_or_until = false;
    CaptureSettings settings;
};

// Reads the command line. --help prints the help and exits with status 0; an option that is unknown, lacks
// its value, has a bad value or does nothing in the company it is in is refused with a one-line reason on
// stderr and status 2. Main thread.
CaptureOptions parse_capture_options(int argc, char* argv[]);
