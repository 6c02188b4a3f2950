// Finding a program on PATH.
#include "tools/capture/find_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

std::string find_on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    std::string folders = path;
    std::size_t start = 0;
    // The `<=` lets the entry after the last colon be tried. For "/bin:", the loop tries "/bin"
    // and then the empty entry. Setting start past the end stops the loop.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        // An empty entry, from "::" or a leading or trailing colon, stands for the current folder,
        // as a shell takes it.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        std::string candidate = folder + "/" + name;
        struct stat info {};
        // stat follows symbolic links, so a link to an executable regular file is found. Folders
        // are skipped.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}
