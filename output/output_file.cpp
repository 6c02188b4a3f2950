// A tool's output file: a temporary file renamed into place for a new path or a regular file, direct writing
// for everything else.
#include "output/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr std::size_t LARGE_BUFFER_BYTES = std::size_t{1} << 20;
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
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile()
{
    abandon();
}

bool OutputFile::open(const std::string& path, bool large_buffer)
{
    abandon();
    path_ = path;
    target_path_.clear();
    committed_path_.clear();
    error_.clear();
    seekable_ = false;
    completed_ = false;
    start_offset_ = 0;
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

bool OutputFile::open_stream(int fd, bool large_buffer)
{
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int saved = errno;
        close(fd);
        return fail(saved);
    }
    if (large_buffer) {
        if (!buffer_) {
            // Left uninitialised, as make_unique_for_overwrite would, which the web build's library lacks.
            buffer_.reset(new char[LARGE_BUFFER_BYTES]);
        }
        std::setvbuf(file_, buffer_.get(), _IOFBF, LARGE_BUFFER_BYTES);
    }
    return true;
}

bool OutputFile::write(const void* data, std::size_t size)
{
    if (file_ == nullptr) {
        return fail(EBADF);
    }
    if (std::fwrite(data, 1, size, file_) != size) {
        return fail(errno != 0 ? errno : EIO);
    }
    return true;
}

bool OutputFile::write_at(std::uint64_t offset, const void* data, std::size_t size)
{
    if (file_ == nullptr || !seekable_) {
        return fail(file_ == nullptr ? EBADF : ESPIPE);
    }
    offset += start_offset_;
    if (std::fflush(file_) != 0) {
        return fail(errno);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote =
            pwrite(fileno(file_), bytes + done, size - done, static_cast<off_t>(offset + done));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool OutputFile::flush()
{
    if (file_ == nullptr) {
        return error_.empty() ? fail(EBADF) : false;
    }
    const bool stream_failed = std::ferror(file_) != 0;
    errno = 0;
    if (std::fflush(file_) != 0 || stream_failed) {
        return fail(errno != 0 ? errno : EIO);
    }
    return true;
}

bool OutputFile::close_stream()
{
    std::FILE* file = file_;
    file_ = nullptr;
    const bool stream_failed = std::ferror(file) != 0;  // a formatted write through stream() failed
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (!closed || stream_failed) {
        return fail(!closed && errno != 0 ? errno : EIO);
    }
    return true;
}

bool OutputFile::complete()
{
    if (completed_) {
        return true;
    }
    if (file_ == nullptr) {
        return error_.empty() ? fail(EBADF) : false;
    }
    if (!close_stream()) {
        return false;
    }
    completed_ = true;
    return true;
}

bool OutputFile::commit()
{
    if (!complete()) {
        return false;
    }
    completed_ = false;
    if (!temp_path_.empty()) {
        if (std::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
            return fail(errno);
        }
        temp_path_.clear();
        committed_path_ = target_path_;
    }
    return true;
}

void OutputFile::take_back()
{
    if (!committed_path_.empty()) {
        unlink(committed_path_.c_str());
        committed_path_.clear();
    }
}

void OutputFile::abandon()
{
    completed_ = false;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

bool OutputFile::fail(int error_number)
{
    if (error_.empty()) {
        const std::string name = path_ == "-" ? std::string("standard output") : path_;
        error_ = "cannot write " + name + ": " + std::strerror(error_number);
    }
    abandon();
    return false;
}

std::string commit_together(std::span<OutputFile* const> outputs)
{
    std::string error;
    for (OutputFile* output : outputs) {
        if (output != nullptr && error.empty() && !output->complete()) {
            error = output->error();
        }
    }
    for (auto it = outputs.begin(); it != outputs.end() && error.empty(); ++it) {
        if (*it != nullptr && !(*it)->commit()) {
            error = (*it)->error();
            for (auto before = outputs.begin(); before != it; ++before) {
                if (*before != nullptr) {
                    (*before)->take_back();
                }
            }
        }
    }
    if (!error.empty()) {
        for (OutputFile* output : outputs) {
            if (output != nullptr) {
                output->abandon();
            }
        }
    }
    return error;
}
