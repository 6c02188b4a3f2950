// The show's whole sound, rendered ahead of the pictures for the encoder, which reads it from a file.
#pragma once

#include <string>

#include "tools/capture/timeline.h"

// The show's whole sound, rendered by a child process running the capture with these settings (the show runs
// once per process), into a nameless file in TMPDIR (or /tmp): its descriptor at offset 0, or -1 with `error`
// set (empty when a stop signal ended it). About 15 MB for the whole show.
int render_sound_ahead(const CaptureSettings& settings, std::string& error);
