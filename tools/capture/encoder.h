// Encoding the captured video and sound with ffmpeg: a lossless master and an upscaled copy for sharing.
#pragma once

#include <string>

enum class Encoding {
    MASTER_MKV,  // FFV1 grey + FLAC in Matroska: every frame and sample exact, native size
    SHARE_MP4,   // H.264 + AAC in MP4, 25 fps, enlarged by the scale with nearest-neighbour pixels
};

// The path of an executable called `name` in a folder of PATH, or an empty string when there is none.
std::string find_on_path(const char* name);

// Runs ffmpeg (no shell: the names go to it as arguments) on a Y4M and a WAV file and writes `output`, which
// appears only when ffmpeg has succeeded. Returns an empty string, or what went wrong. Main thread.
std::string encode_with_ffmpeg(const std::string& ffmpeg, const std::string& y4m, const std::string& wav,
                               Encoding encoding, int scale, const std::string& output);
