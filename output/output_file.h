// A tool's output file, written so that whatever the user names gets what it should: a new path or a regular
// file appears under its name only once complete, while a device, a pipe, a socket or the standard output is
// written as it is and never replaced, removed or created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

// One output, from open() through complete() to commit(), or to abandon(). Main thread; a path may be opened
// once per object at a time.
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
//
// Replacing a regular file makes a new file under its name: the old file's other hard links keep the old
// content, and the new file gets the old one's permission bits (not its owner, group or other attributes); a
// new path gets those of any new file (0666 less the umask). Nothing is synced to the disk before the rename:
// the name moves to the new file at once, and its bytes reach the disk when the system writes them out.
// What goes to a descriptor, a FIFO, a device or a socket cannot be taken back: abandon() and take_back()
// leave it as it is.
//
// On Windows: "-" is the standard output, switched to binary and never gone back into; NUL, CON, COM1 ..,
// LPT1 .. and \\.\ names (a named pipe) are written as they are; every other path as a file, through a
// temporary file beside it that replaces the old one in one step.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // abandons an output that was not committed

    // Opens path as above; false, with error() set, when it cannot be written. large_buffer: 1 MiB of
    // buffering, so that output goes out in a few large writes, and on Linux a pipe as large, where the
    // system allows, so that its reader wakes once for each of them.
    bool open(const std::string& path, bool large_buffer = true);
    // Claims size bytes of the disk at once for a file written under a temporary name, where the system can
    // (Linux), so that its blocks are placed before it is written. Replacing a file then need not wait for
    // the new one's blocks to be placed, as ext4 otherwise does. Writing less is no fault: completing trims
    // the file to what was written. Nothing for other outputs, or where the system cannot reserve.
    void reserve(std::uint64_t size);
    // Appends size bytes; false, with error() set, when they cannot be written.
    bool write(const void* data, std::size_t size);
    // True when write_at can go back: the temporary file of a new path or a regular file, and a descriptor
    // that is a regular file opened without append (`- > file`).
    bool seekable() const { return seekable_; }
    // Overwrites size bytes from offset (counted from the first byte this output wrote), which were written
    // before; only where seekable().
    bool write_at(std::uint64_t offset, const void* data, std::size_t size);
    // The open stream, for formatted output; a failure shows in complete() or commit().
    std::FILE* stream() const { return file_; }
    // Writes out what is buffered, so that a failure shows before the output is committed: false, with
    // error() set (and the output abandoned), when that or an earlier formatted write failed.
    bool flush();
    // Writes out what is buffered and closes, without giving a name yet: after it, commit() only renames.
    // False, with error() set (and the temporary removed), when anything on the way failed.
    bool complete();
    // Completes the output if it is not yet, and gives a file written under a temporary name its name. False,
    // with error() set (and the temporary removed), when anything on the way failed.
    bool commit();
    // After commit(): removes the file that commit() named, so that outputs committed together go together
    // (see commit_together). Nothing for an output written as it is.
    void take_back();
    // Closes without giving a name: a temporary file is removed; what went to a device, pipe or socket stays.
    void abandon();

    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }    // as given to open()
    const std::string& error() const { return error_; }  // "cannot write PATH: reason" after a failure

private:
    void begin(const std::string& path);  // abandons what was open and starts afresh for path
    bool fail(int error_number);
    bool open_stream(int fd, bool large_buffer);
    bool close_stream();

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the stream's large buffer (stdio ignores a size without a buffer)
    std::string path_;
    std::string target_path_;     // the name a temporary file gets
    std::string temp_path_;       // empty when written directly
    std::string committed_path_;  // the name commit() gave, until take_back()
    bool seekable_ = false;
    bool reserved_ = false;  // the temporary file holds reserved space, which completing trims
    bool completed_ = false;
    std::uint64_t start_offset_ = 0;  // where a descriptor stood at open(): this output's first byte
    std::string error_;
};

// Completes every output, then commits them in order: when one cannot be completed or committed, those named
// before it are taken back (a file one of them replaced is not brought back) and the rest abandoned, so that
// the outputs appear together or not at all (what went to a descriptor, FIFO, device or socket excepted).
// Null entries are skipped. An empty string, or the first failing output's error.
std::string commit_together(std::span<OutputFile* const> outputs);
inline std::string commit_together(std::initializer_list<OutputFile*> outputs)
{
    return commit_together(std::span<OutputFile* const>(outputs.begin(), outputs.size()));
}
