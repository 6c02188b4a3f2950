// The encoding on Windows: this build starts no ffmpeg, so --mkv and --mp4 are refused with the command line
// (options.cpp), and these only say why, should anything call them.
#include "tools/capture/encoder.h"
#include "tools/capture/find_program.h"
#include "tools/capture/sound_ahead.h"

namespace {

constexpr char NEEDS_LINUX[] = "--mkv and --mp4 need the Linux build, which runs ffmpeg";

}  // namespace

std::string find_on_path(const char*)
{
    return {};
}

int render_sound_ahead(const CaptureSettings&, std::string& error)
{
    error = NEEDS_LINUX;
    return -1;
}

StreamEncoder::~StreamEncoder() = default;

bool StreamEncoder::start(const std::string&, const EncoderOutputs&, int)
{
    error_ = NEEDS_LINUX;
    return false;
}

bool StreamEncoder::write_frame(const Canvas*)
{
    error_ = NEEDS_LINUX;
    return false;
}

bool StreamEncoder::finish()
{
    error_ = NEEDS_LINUX;
    return false;
}

void StreamEncoder::abort() {}
