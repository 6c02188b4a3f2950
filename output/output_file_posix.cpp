// A tool's output file, POSIX: where a path leads (descriptors, links, devices, FIFOs, sockets, files), and
// the temporary file beside a regular one.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "output/output_file.h"
#include "output/output_file_platform.h"

namespace {

constexpr int MAX_LINK_HOPS = 40;  // as the kernel's own limit on links followed in one lookup

// The descriptor a path names: "-", and the names that stand for this process's descriptors.
std::optional<int> named_descriptor(const std::string& path)
{
    if (path == "-" || path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    const std::string own_fd_folder = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                          std::string_view(own_fd_folder)}) {
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) {
            int fd = -1;
            const char* first = path.data() + folder.size();
            const char* last = path.data() + path.size();
            const auto [end, error] = std::from_chars(first, last, fd);
            if (error == std::errc() && end == last && fd >= 0) {
                return fd;
            }
        }
    }
    return std::nullopt;
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the symbolic links from path lead: a descriptor, or the name at their end (which need not exist).
struct LinkEnd {
    std::optional<int> descriptor;
    std::string path;
    int error = 0;  // ELOOP, or what reading a link said
};

LinkEnd follow_links(std::string path)
{
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        if (const std::optional<int> fd = named_descriptor(path)) {
            return {fd, path, 0};
        }
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return {std::nullopt, path, 0};  // a name to create, or the file itself
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return {std::nullopt, path, errno};
        }
        target.resize(static_cast<std::size_t>(length));
        path = !target.empty() && target[0] == '/' ? target : folder_of(path) + target;
    }
    return {std::nullopt, path, ELOOP};
}

int connect_socket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// The permission bits a new file gets: 0666 less the process's umask.
mode_t new_file_mode()
{
#ifdef __EMSCRIPTEN__
    // Under node the C library keeps a umask of its own (all bits set), not the process's: node knows it
    // (18 is 022, for a program without node around it).
    const mode_t mask =
        static_cast<mode_t>(EM_ASM_INT({ return typeof process != 'undefined' ? process.umask() : 18; }));
#else
    const mode_t mask = umask(0);
    umask(mask);
#endif
    return 0666 & ~mask;
}

}  // namespace

bool OutputFile::open(const std::string& path, bool large_buffer)
{
    begin(path);
    if (path.empty()) {
        return fail(ENOENT);
    }
    const LinkEnd end = follow_links(path);
    if (end.error != 0) {
        return fail(end.error);
    }
    if (end.descriptor) {
        const int fd = fcntl(*end.descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) {
            return fail(errno);
        }
        // A regular file opened without append (`- > file`) can be gone back into, from where it stands.
        struct stat info {};
        const int flags = fcntl(fd, F_GETFL);
        const off_t at = lseek(fd, 0, SEEK_CUR);
        seekable_ = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flags >= 0 && (flags & O_APPEND) == 0 &&
                    at >= 0;
        start_offset_ = seekable_ ? static_cast<std::uint64_t>(at) : 0;
        return open_stream(fd, large_buffer);
    }
    struct stat info {};
    const bool exists = stat(end.path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        return fail(EISDIR);
    }
    if (exists && S_ISSOCK(info.st_mode)) {
        const int fd = connect_socket(end.path);
        return fd >= 0 ? open_stream(fd, large_buffer) : fail(errno);
    }
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a FIFO: written in place, and never created should it vanish meanwhile.
        const int fd = ::open(end.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return fd >= 0 ? open_stream(fd, large_buffer) : fail(errno);
    }

    const std::string folder = folder_of(end.path);
    const std::string name = end.path.substr(folder.size());
    if (name.empty()) {
        return fail(EISDIR);
    }
    temp_path_ = folder + "." + name + ".partial-XXXXXX";
    const int fd = mkostemp(temp_path_.data(), O_CLOEXEC);
    if (fd < 0) {
        const int saved = errno;
        temp_path_.clear();
        return fail(saved);
    }
    target_path_ = end.path;
    seekable_ = true;
    // mkostemp makes the file private: give it the bits of the file it replaces, or of any new file.
    if (fchmod(fd, exists ? (info.st_mode & 07777) : new_file_mode()) != 0) {
        const int saved = errno;
        close(fd);
        return fail(saved);
    }
    return open_stream(fd, large_buffer);
}

int write_at_offset(std::FILE* file, std::uint64_t offset, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote =
            pwrite(fileno(file), bytes + done, size - done, static_cast<off_t>(offset + done));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

int replace_file(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool reserve_space(std::FILE* file, std::uint64_t size)
{
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // Past the end of the file, which keeps its size: a file system without the call, or without the room,
    // is written as if nothing had been asked.
    return size <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           fallocate(fileno(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0;
#else
    (void)file;
    (void)size;
    return false;
#endif
}

int release_unwritten_space(std::FILE* file)
{
    // Cutting a file to its own size frees the blocks reserved past its end.
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || ftruncate(fileno(file), info.st_size) != 0) {
        return errno;
    }
    return 0;
}

void widen_pipe(int fd, std::size_t bytes)
{
#if defined(F_SETPIPE_SZ)
    // A system that refuses (a limit on the pipes' memory) keeps the pipe as it was, which works as well.
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && bytes <= static_cast<std::size_t>(INT_MAX)) {
        fcntl(fd, F_SETPIPE_SZ, static_cast<int>(bytes));
    }
#else
    (void)fd;
    (void)bytes;
#endif
}
