// Holds back the libraries' start-up lines on stderr, and passes on the show's own.
#include "show/live/library_messages.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char OWN_PREFIX[] = "vesperine:";

struct Held {
    std::FILE* file = nullptr;  // the temporary file that stands in for stderr
    int saved_stderr = -1;      // a duplicate of the real stderr
};
Held held;

}  // namespace

void hold_library_messages()
{
#if defined(_WIN32)
    // SDL's drivers on Windows say nothing at start-up, and tmpfile() there makes its file in the root of
    // the drive, which a program must not write to.
    return;
#endif
    if (held.file != nullptr) {
        return;
    }
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        return;
    }
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(fileno(file), STDERR_FILENO) < 0) {
        if (saved >= 0) {
            close(saved);
        }
        std::fclose(file);
        return;
    }
    held.file = file;
    held.saved_stderr = saved;
}

void release_library_messages(bool pass_on)
{
    if (held.file == nullptr) {
        return;
    }
    std::fflush(stderr);
    dup2(held.saved_stderr, STDERR_FILENO);
    close(held.saved_stderr);
    std::rewind(held.file);
    // Lines longer than the buffer come in pieces; a piece keeps the choice made for its line's start.
    char line[512];
    bool at_line_start = true;
    bool pass_line = pass_on;
    while (std::fgets(line, sizeof line, held.file) != nullptr) {
        if (at_line_start) {
            pass_line = pass_on || std::strncmp(line, OWN_PREFIX, sizeof OWN_PREFIX - 1) == 0;
        }
        if (pass_line) {
            std::fputs(line, stderr);
        }
        at_line_start = std::strchr(line, '\n') != nullptr;
    }
    std::fclose(held.file);
    held = Held{};
}
