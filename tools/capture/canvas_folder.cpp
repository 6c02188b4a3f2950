// The canvas folder and its files.
#include "tools/capture/canvas_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/posix_names.h"
#include "show/show_clock.h"

std::string canvas_file_name(std::int32_t clock)
{
    char name[32];
    // %05d pads to five digits, so clock 40 gives canvas-00040.pgm. A larger clock just gets more
    // digits, and 32 bytes holds any int32.
    std::snprintf(name, sizeof name, "canvas-%05d.pgm", static_cast<int>(clock));
    return name;
}

bool is_canvas_name(const char* name)
{
    const std::size_t length = std::strlen(name);
    // A length above 10 demands at least one character between "canvas-" (7) and ".pgm" (4), so
    // canvas-.pgm is rejected.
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
    // An existing path passes mkdir through EEXIST, and stat then decides. Because stat follows
    // links, a link to a folder is accepted.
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

const char* kind_of(mode_t mode)
{
    // kind_of is reached only for non-regular files, so anything that is not a link, folder, FIFO
    // or socket is reported as a device.
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a device";
}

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
    std::string refused;
    // lstat does not follow links. The first canvas name that is not a regular file ends the scan
    // and refuses the folder even with force.
    while (const dirent* entry = readdir(folder)) {
        if (!is_canvas_name(entry->d_name)) {
            continue;
        }
        struct stat info {};
        const std::string path = dir + "/" + entry->d_name;
        if (lstat(path.c_str(), &info) != 0) {
            continue;  // gone meanwhile
        }
        if (!S_ISREG(info.st_mode)) {
            refused = path + " is " + kind_of(info.st_mode) +
                      ", not a canvas file; the capture writes canvases only as files of its own";
            break;
        }
        old.push_back(path);
    }
    closedir(folder);
    if (!refused.empty()) {
        return refused;
    }
    if (old.empty()) {
        return {};
    }
    if (!force) {
        return dir + " already holds " + std::to_string(old.size()) +
               " canvas files of an earlier capture; give --force to remove them first";
    }
    for (const std::string& path : old) {
        // A file already gone counts as removed.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            return "cannot remove " + path + ": " + std::strerror(errno);
        }
    }
    return {};
}

// Writes all of size bytes; false with errno set.
bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // write may take fewer bytes than asked, so the rest is written on the next pass. EINTR
    // retries without moving on.
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CanvasFiles::~CanvasFiles()
{
    if (!committed_) {
        remove_written();
    }
}

std::string CanvasFiles::prepare(bool force)
{
    struct stat info {};
    // This is recorded before prepare_canvas_folder may create the folder, so later rmdir calls
    // only touch a folder this object made.
    made_folder_ = lstat(dir_.c_str(), &info) != 0;
    if (std::string error = prepare_canvas_folder(dir_, force); !error.empty()) {
        return error;
    }
    std::string pattern = dir_ + "/.canvas-partial-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why partial_ is set from pattern afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        return "cannot write into " + dir_ + ": " + std::strerror(errno);
    }
    partial_ = pattern;
    return {};
}

std::string CanvasFiles::write(std::int32_t clock, const Canvas& canvas)
{
    const std::string name = canvas_file_name(clock);
    const int fd =
        open((partial_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_BINARY, 0666);
    bool written = fd >= 0 && write_all(fd, PGM_CANVAS_HEADER, sizeof PGM_CANVAS_HEADER - 1) &&
                   write_all(fd, canvas.data(), canvas.size());
    // errno is saved before close can change it. If open failed, it holds open's error.
    const int error = errno;
    if (fd >= 0) {
        // This is set whenever the file was opened, even if writing failed, so remove_written also
        // unlinks a partly written file.
        last_clock_ = clock;
        written = close(fd) == 0 && written;
    }
    if (!written) {
        return "cannot write " + dir_ + "/" + name + ": " + std::strerror(error != 0 ? error : errno);
    }
    return {};
}

std::string CanvasFiles::commit()
{
    // The canvases must have been written at every FRAME_CLOCK_STEP up to last_clock_. With
    // last_clock_ at three steps there are three renames, and a missing one fails the commit.
    for (std::int32_t clock = FRAME_CLOCK_STEP; clock <= last_clock_; clock += FRAME_CLOCK_STEP) {
        const std::string name = canvas_file_name(clock);
        const std::string target = dir_ + "/" + name;
        if (std::rename((partial_ + "/" + name).c_str(), target.c_str()) != 0) {
            const std::string error = "cannot write " + target + ": " + std::strerror(errno);
            // Only files already moved into dir_ are unlinked here. The rest stay in the hidden
            // folder for the destructor, since committed_ is still false.
            for (std::int32_t before = FRAME_CLOCK_STEP; before < clock; before += FRAME_CLOCK_STEP) {
                unlink((dir_ + "/" + canvas_file_name(before)).c_str());
            }
            return error;
        }
    }
    // By now the hidden folder is empty, so rmdir can remove it.
    rmdir(partial_.c_str());
    committed_ = true;
    return {};
}

void CanvasFiles::take_back()
{
    if (!committed_) {
        return;
    }
    for (std::int32_t clock = FRAME_CLOCK_STEP; clock <= last_clock_; clock += FRAME_CLOCK_STEP) {
        unlink((dir_ + "/" + canvas_file_name(clock)).c_str());
    }
    if (made_folder_) {
        rmdir(dir_.c_str());
    }
    // With last_clock_ at 0, the destructor's remove_written, which runs because committed_ is
    // false, unlinks nothing more.
    committed_ = false;
    last_clock_ = 0;
}

void CanvasFiles::remove_written()
{
    if (!partial_.empty()) {
        // The hidden folder is removed only once emptied, and dir_ only if this object made it and
        // it is empty.
        for (std::int32_t clock = FRAME_CLOCK_STEP; clock <= last_clock_; clock += FRAME_CLOCK_STEP) {
            unlink((partial_ + "/" + canvas_file_name(clock)).c_str());
        }
        rmdir(partial_.c_str());
    }
    if (made_folder_) {
        rmdir(dir_.c_str());
    }
}
