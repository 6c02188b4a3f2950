// The canvas folder and its files.
#include "tools/capture/canvas_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/output_file.h"
#include "show/show_clock.h"

std::string canvas_file_name(std::int32_t clock)
{
    char name[32];
    std::snprintf(name, sizeof name, "canvas-%05d.pgm", static_cast<int>(clock));
    return name;
}

bool is_canvas_name(const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length <= 10 || std::strncmp(name, "canvas-", 7) != 0 ||
        std::strcmp(name + length - 4, ".pgm") != 0) {
        return false;
    }
    for (std::size_t i = 7; i < length - 4; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

std::string prepare_folder(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat info {};
        if (stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return {};
        }
        return "cannot write into " + dir + ": not a folder";
    }
    return "cannot write into " + dir + ": " + std::strerror(errno);
}

namespace {

std::string prepare_canvas_folder(const std::string& dir, bool force)
{
    if (std::string error = prepare_folder(dir); !error.empty()) {
        return error;
    }
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) {
        return "cannot read " + dir + ": " + std::strerror(errno);
    }
    std::vector<std::string> old;
    while (const dirent* entry = readdir(folder)) {
        struct stat info {};
        const std::string path = dir + "/" + entry->d_name;
        if (is_canvas_name(entry->d_name) && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            old.push_back(path);
        }
    }
    closedir(folder);
    if (old.empty()) {
        return {};
    }
    if (!force) {
        return dir + " already holds " + std::to_string(old.size()) +
               " canvas files of an earlier capture; give --force to remove them first";
    }
    for (const std::string& path : old) {
        if (unlink(path.c_str()) != 0) {
            return "cannot remove " + path + ": " + std::strerror(errno);
        }
    }
    return {};
}

}  // namespace

std::string write_canvas_pgm(const std::string& dir, std::int32_t clock, const Canvas& canvas)
{
    OutputFile file;
    if (!file.open(dir + "/" + canvas_file_name(clock), false) ||
        !file.write(PGM_CANVAS_HEADER, sizeof PGM_CANVAS_HEADER - 1) ||
        !file.write(canvas.data(), canvas.size()) || !file.commit()) {
        return file.error();
    }
    return {};
}

CanvasFiles::~CanvasFiles()
{
    if (!kept_) {
        remove_written();
    }
}

std::string CanvasFiles::prepare(bool force)
{
    struct stat info {};
    made_folder_ = stat(dir_.c_str(), &info) != 0;
    return prepare_canvas_folder(dir_, force);
}

std::string CanvasFiles::write(std::int32_t clock, const Canvas& canvas)
{
    std::string error = write_canvas_pgm(dir_, clock, canvas);
    if (error.empty()) {
        last_clock_ = clock;
    }
    return error;
}

void CanvasFiles::remove_written()
{
    for (std::int32_t clock = FRAME_CLOCK_STEP; clock <= last_clock_; clock += FRAME_CLOCK_STEP) {
        unlink((dir_ + "/" + canvas_file_name(clock)).c_str());
    }
    if (made_folder_) {
        rmdir(dir_.c_str());
    }
}
