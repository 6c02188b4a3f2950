// Two things the C++ library linked into the programs takes from glibc, which the glibc of the oldest system
// the release runs on (2.31) lacks: the libstdc++ of the compiler was built against a newer one. Defined
// here, the programs' own copies serve both old and new systems.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

// glibc 2.32 sets this while a process has a single thread, and libstdc++ then skips atomic operations on
// shared counts; never set, it keeps them atomic, which is right with any number of threads.
char __libc_single_threaded = 0;

// glibc 2.36; std::random_device may ask for it, and getrandom (glibc 2.25) gives the same.
uint32_t arc4random(void)
{
    uint32_t value = 0;
    size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = getrandom((char*)&value + got, sizeof value - got, 0);
        if (n > 0) {
            got += (size_t)n;
        } else if (n < 0 && errno != EINTR) {
            abort();
        }
    }
    return value;
}
