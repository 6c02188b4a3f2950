// What OutputFile needs of the system beyond the C library; output_file_posix.cpp and output_file_windows.cpp
// define it, with OutputFile::open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes size bytes at offset of file, whose buffer has just been flushed, and leaves the stream where it
// was. 0, or the error number.
int write_at_offset(std::FILE* file, std::uint64_t offset, const void* data, std::size_t size);

// Gives the file at from the name to, replacing any file of that name in one step. 0, or the error number.
int replace_file(const std::string& from, const std::string& to);

// Reserves size bytes of disk for file, a new file being written from its start; the file's size stays what
// was written. True when the space was reserved.
bool reserve_space(std::FILE* file, std::uint64_t size);

// Gives back whatever reserve_space reserved beyond what was written, the stream just flushed. 0, or the
// error number.
int release_unwritten_space(std::FILE* file);

// Gives a pipe that fd writes into room for bytes where the system allows, so that one large write wakes its
// reader once rather than once for every 64 KiB (Linux's default). Anything else is left as it is.
void widen_pipe(int fd, std::size_t bytes);
