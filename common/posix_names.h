// The POSIX file calls the tools use, under their POSIX names on Windows too (mingw-w64's C library), with
// the nearest meaning there. Elsewhere it adds only O_BINARY, which POSIX does not need.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#ifndef O_BINARY
#define O_BINARY 0  // POSIX files have no text mode
#endif

#ifdef _WIN32
#include <direct.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <string>

#define O_CLOEXEC _O_NOINHERIT
// Windows' C library shows no symbolic links and no sockets among files.
#define S_ISLNK(mode) false
#define S_ISSOCK(mode) false

inline int lstat(const char* path, struct stat* info)
{
    return stat(path, info);
}

inline int mkdir(const char* path, int)  // no permission bits: the folder inherits its parent's rights
{
    return _mkdir(path);
}

// A new folder named after pattern, its last six characters (XXXXXX) made unique.
inline char* mkdtemp(char* pattern)
{
    for (int attempt = 0; attempt < 26; ++attempt) {
        std::string name = pattern;
        if (_mktemp_s(name.data(), name.size() + 1) != 0) {
            return nullptr;
        }
        if (_mkdir(name.c_str()) == 0) {
            std::memcpy(pattern, name.data(), name.size());
            return pattern;
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    errno = EEXIST;
    return nullptr;
}
#endif
