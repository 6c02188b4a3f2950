// Encoding with ffmpeg: one child process per output, its file renamed into place when ffmpeg succeeds.
#include "tools/capture/encoder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "tools/capture/media_files.h"

std::string find_on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        std::string candidate = folder + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string encode_with_ffmpeg(const std::string& ffmpeg, const std::string& y4m, const std::string& wav,
                               Encoding encoding, int scale, const std::string& output)
{
    // ffmpeg overwrites a temporary file of our making beside the output; the muxer is named explicitly since
    // that file's name has no extension to go by.
    PendingFile target;
    if (!target.open(output, false)) {
        return target.error();
    }
    std::vector<std::string> args = {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                     "-i",   y4m,        "-i",           wav,         "-map",  "0:v:0",
                                     "-map", "1:a:0"};
    if (encoding == Encoding::MASTER_MKV) {
        args.insert(args.end(),
                    {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "gray", "-c:a", "flac", "-f", "matroska"});
    } else {
        const std::string factor = std::to_string(scale);
        args.insert(args.end(),
                    {"-vf", "scale=iw*" + factor + ":ih*" + factor + ":flags=neighbor,format=yuv420p", "-c:v",
                     "libx264", "-preset", "medium", "-crf", "16", "-r", "25", "-c:a", "aac", "-b:a", "192k",
                     "-movflags", "+faststart", "-f", "mp4"});
    }
    args.push_back(target.temp_path());

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return "cannot start " + ffmpeg;
    }
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return "lost track of " + ffmpeg;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "ffmpeg could not encode " + output +
               (WIFEXITED(status) && WEXITSTATUS(status) == 127 ? std::string(": cannot run ") + ffmpeg
                                                                : std::string());
    }
    // ffmpeg wrote through its own descriptor; closing ours and renaming puts its file in place.
    if (!target.commit()) {
        return target.error();
    }
    return {};
}
