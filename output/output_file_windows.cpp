// A tool's output file, Windows: the standard output and the devices (NUL, CON, \\.\ names such as a named
// pipe) written as they are, a new path or a regular file through a temporary file beside it.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/ascii_case.h"
#include "output/output_file.h"
#include "output/output_file_platform.h"

namespace {

std::size_t name_start(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\:");
    return separator == std::string::npos ? 0 : separator + 1;
}

// A device rather than a file: a \\.\ name, or one of the names Windows keeps for devices in every folder
// (NUL, CON, COM1 ..., with or without an extension).
bool names_device(const std::string& path)
{
    if (path.starts_with("\\\\.\\") || path.starts_with("//./")) {
        return true;
    }
    std::string_view name = std::string_view(path).substr(name_start(path));
    name = name.substr(0, name.find('.'));
    for (const std::string_view device : {"nul", "con", "prn", "aux", "conout$"}) {
        if (same_ignoring_case(name, device)) {
            return true;
        }
    }
    if (name.size() == 4 &&
        (same_ignoring_case(name.substr(0, 3), "com") || same_ignoring_case(name.substr(0, 3), "lpt")) &&
        name[3] >= '1' && name[3] <= '9') {
        return true;
    }
    return false;
}

}  // namespace

bool OutputFile::open(const std::string& path, bool large_buffer)
{
    begin(path);
    if (path.empty()) {
        return fail(ENOENT);
    }
    if (path == "-") {
        const int fd = _dup(_fileno(stdout));
        if (fd < 0) {
            return fail(errno);
        }
        _setmode(fd, _O_BINARY);  // no CR before each LF byte of a sound or a picture
        return open_stream(fd, large_buffer);
    }
    if (names_device(path)) {
        const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
        return fd >= 0 ? open_stream(fd, large_buffer) : fail(errno);
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(EISDIR);
    }
    const std::size_t start = name_start(path);
    if (start == path.size()) {
        return fail(EISDIR);
    }
    temp_path_ = path.substr(0, start) + "." + path.substr(start) + ".partial-XXXXXX";
    const int fd = mkstemp(temp_path_.data());  // binary, private to this process until renamed
    if (fd < 0) {
        const int saved = errno;
        temp_path_.clear();
        return fail(saved);
    }
    target_path_ = path;
    seekable_ = true;
    return open_stream(fd, large_buffer);
}

int write_at_offset(std::FILE* file, std::uint64_t offset, const void* data, std::size_t size)
{
    const long long end = _ftelli64(file);
    if (end < 0 || _fseeki64(file, static_cast<long long>(offset), SEEK_SET) != 0) {
        return errno;
    }
    const bool wrote = std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
    const int error = wrote ? 0 : (errno != 0 ? errno : EIO);
    if (_fseeki64(file, end, SEEK_SET) != 0 && error == 0) {
        return errno;
    }
    return error;
}

int replace_file(const std::string& from, const std::string& to)
{
    // rename() refuses a name that exists; this replaces it in one step.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

bool reserve_space(std::FILE*, std::uint64_t)
{
    return false;
}

int release_unwritten_space(std::FILE*)
{
    return 0;
}

void widen_pipe(int, std::size_t) {}
