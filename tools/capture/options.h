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
    bool quiet = false;  // no progress line, no summary
    bool keys_or_until = false;
    CaptureSettings settings;
};

// Reads the command line with the programs' shared manners (common/command_line.h). --help and --version
// print and exit with status 0; an option that is unknown, given twice (all but --key), lacks its value, has
// a bad value or does nothing in the company it is in is refused with a one-line reason and a pointer to
// --help on stderr, and status 2. Main thread.
CaptureOptions parse_capture_options(int argc, char* argv[]);
