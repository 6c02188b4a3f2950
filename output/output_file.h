// A tool's output file, written so that whatever the user names gets what it should: a new path or a regular
// file appears under its name only once complete, while a device, a pipe, a socket or the standard output is
// written as it is and never replaced, removed or created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// One output, from open() to commit() or abandon(). Main thread; a path may be opened once per object at a
// time.
//
// What open(path) writes to:
//   "-", /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N   this process's descriptor, as it stands (its
//                                                               offset and append mode are the shell's)
//   a FIFO, a character or block device                         the path itself, opened for writing
//   a socket                                                    a stream connection to it
//   a new path, or a regular file                               ".NAME.partial-XXXXXX" in the file's folder,
//                                                               renamed to NAME by commit(); through symbolic
//                                                               links, NAME is the file at the end of them
//   a folder                                                    nothing: refused
// A regular file that is replaced keeps its permission bits; a new file gets those of any new file.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // abandons an output that was not committed

    // Opens path as above; false, with error() set, when it cannot be written. large_buffer: 1 MiB of
    // buffering, so that output goes out in a few large writes.
    bool open(const std::string& path, bool large_buffer = true);
    // Appends size bytes; false, with error() set, when they cannot be written.
    bool write(const void* data, std::size_t size);
    // True when write_at can go back: only for the temporary file of a new path or a regular file.
    bool seekable() const { return !temp_path_.empty(); }
    // Overwrites size bytes from offset, which were written before; only where seekable().
    bool write_at(std::uint64_t offset, const void* data, std::size_t size);
    // The open stream, for formatted output; a failure shows in commit().
    std::FILE* stream() const { return file_; }
    // Writes out what is buffered, so that a failure shows before the output is committed: false, with
    // error() set (and the output abandoned), when that or an earlier formatted write failed.
    bool flush();
    // Writes out what is buffered and closes; a file written under a temporary name gets its name. False,
    // with error() set (and the temporary removed), when anything on the way failed.
    bool commit();
    // Closes without giving a name: a temporary file is removed; what went to a device, pipe or socket stays.
    void abandon();

    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }    // as given to open()
    const std::string& error() const { return error_; }  // "cannot write PATH: reason" after a failure

private:
    bool fail(int error_number);
    bool open_stream(int fd, bool large_buffer);

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the stream's large buffer (stdio ignores a size without a buffer)
    std::string path_;
    std::string target_path_;  // the name a temporary file gets
    std::string temp_path_;    // empty when written directly
    std::string error_;
};
