// A tool's output file: a temporary file renamed into place for a new path or a regular file, direct writing
// for everything else. Where a path leads is the system's part: output_file_posix.cpp,
// output_file_windows.cpp.
#include "output/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/output_file_platform.h"

namespace {

// Writes a tool's output through a stdio stream over a descriptor that the platform's open()
// prepares, and keeps one error message, the first. An output runs open, then write, write_at or
// stream(), then complete, then commit; abandon, the destructor or any failure closes it without
// naming it. A temporary file's name stays in temp_path_ until commit renames it, and
// committed_path_ keeps the new name for take_back. commit_together completes several outputs
// before committing any of them.
constexpr std::size_t LARGE_BUFFER_BYTES = std::size_t{1} << 20;

}  // namespace

OutputFile::~OutputFile()
{
    abandon();
}

// Takes ownership of fd, closing it when fdopen fails. The large buffer is allocated once and kept
// for later opens, since begin and abandon never free it. setvbuf is called before any I/O on the
// stream, which stdio requires.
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
        widen_pipe(fd, LARGE_BUFFER_BYTES);
    }
    return true;
}

void OutputFile::reserve(std::uint64_t size)
{
    // Only a temporary file gets reserved space, and only once per open.
    if (file_ != nullptr && !temp_path_.empty() && !reserved_) {
        reserved_ = reserve_space(file_, size);
    }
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
    // Offsets count from start_offset_, so with a descriptor at 100 when opened, offset 8 lands on
    // byte 108.
    if (file_ == nullptr || !seekable_) {
        return fail(file_ == nullptr ? EBADF : ESPIPE);
    }
    offset += start_offset_;
    // The buffered bytes must reach the file first, since the platform call writes beneath the
    // stream and the bytes at offset must already be there.
    if (std::fflush(file_) != 0) {
        return fail(errno);
    }
    if (const int error = write_at_offset(file_, offset, data, size); error != 0) {
        return fail(error);
    }
    return true;
}

bool OutputFile::flush()
{
    if (file_ == nullptr) {
        // After a failure the output is closed and keeps its first error rather than getting
        // EBADF.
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
    // Cleared before fclose, so that fail, through abandon, does not close the stream a second
    // time.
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
    // completed_ makes a second call succeed, so commit works after commit_together has already
    // completed the output.
    if (file_ == nullptr) {
        return error_.empty() ? fail(EBADF) : false;
    }
    if (reserved_) {
        // A failed flush shows in close_stream.
        if (std::fflush(file_) == 0) {
            if (const int error = release_unwritten_space(file_); error != 0) {
                return fail(error);
            }
        }
        reserved_ = false;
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
    // A second commit finds no stream and fails with EBADF.
    completed_ = false;
    if (!temp_path_.empty()) {
        if (const int error = replace_file(temp_path_, target_path_); error != 0) {
            return fail(error);
        }
        temp_path_.clear();
        committed_path_ = target_path_;
    }
    return true;
}

void OutputFile::take_back()
{
    if (!committed_path_.empty()) {
        // For a direct output committed_path_ is empty, so nothing is removed.
        std::remove(committed_path_.c_str());
        committed_path_.clear();
    }
}

void OutputFile::abandon()
{
    completed_ = false;
    reserved_ = false;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_path_.empty()) {
        std::remove(temp_path_.c_str());
        temp_path_.clear();
    }
}

void OutputFile::begin(const std::string& path)
{
    abandon();
    path_ = path;
    target_path_.clear();
    committed_path_.clear();
    error_.clear();
    seekable_ = false;
    completed_ = false;
    start_offset_ = 0;
}

bool OutputFile::fail(int error_number)
{
    if (error_.empty()) {
        // Only the first failure sets the message, and a later failure keeps it.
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
        // After the first failure, the outputs that follow are not completed, only abandoned
        // below.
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
                // Abandoning an output that is already committed or has failed does nothing, since
                // it has no stream and no temporary file.
                output->abandon();
            }
        }
    }
    return error;
}
