// The sound rendered ahead: a forked capture writing raw samples into a nameless file.
#include "tools/capture/sound_ahead.h"

#include <fcntl.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/stop_signals.h"
#include "output/wav_writer.h"

namespace {

constexpr std::chrono::seconds SOUND_AHEAD_LIMIT{300};

// Writes the samples to a descriptor in 64 KiB blocks.
class SoundFileSink : public CaptureSink {
public:
    explicit SoundFileSink(int fd) : fd_(fd) {}
    bool write_audio(std::span<const std::int16_t> samples) override
    {
        while (!samples.empty()) {
            const std::size_t count = std::min(samples.size(), (sizeof buffer_ - used_) / 2);
            pack_wav_samples(samples.first(count), buffer_ + used_);
            used_ += 2 * count;
            samples = samples.subspan(count);
            if (used_ == sizeof buffer_ && !flush()) {
                return false;
            }
        }
        return stop_signal() == 0;
    }
    bool write_frame(int /*index*/, std::int32_t /*clock*/, const Canvas* /*canvas*/) override
    {
        return stop_signal() == 0;
    }
    bool flush()
    {
        std::size_t done = 0;
        while (done < used_) {
            const ssize_t n = write(fd_, buffer_ + done, used_ - done);
            if (n < 0 && errno != EINTR) {
                return false;
            }
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        used_ = 0;
        return true;
    }

private:
    int fd_;
    std::uint8_t buffer_[1 << 16];
    std::size_t used_ = 0;
};

}  // namespace

int render_sound_ahead(const CaptureSettings& settings, std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vesperine-capture-sound.XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot make a file for the sound in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                std::strerror(errno);
        return -1;
    }
    // Nameless from now on: it goes with the last descriptor, whatever ends the capture.
    unlink(pattern.c_str());
    const pid_t child = fork();
    if (child == 0) {
#if defined(__linux__)
        // Should the capture be killed outright, the child goes with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        SoundFileSink sink(fd);
        const CaptureResult result = run_capture(settings, sink);
        _exit(result.complete && sink.flush() ? 0 : 1);
    }
    // The child renders no more than the show's sound, a second or two; the limit only keeps a stuck one
    // from holding the capture for ever.
    int status = 0;
    bool ended = false;
    bool late = false;
    const auto deadline = std::chrono::steady_clock::now() + SOUND_AHEAD_LIMIT;
    while (child > 0 && !ended) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            ended = done == child;
            break;
        }
        late = std::chrono::steady_clock::now() > deadline;
        if (stop_signal() != 0 || late) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(10000);
    }
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        const std::string folder = pattern.substr(0, pattern.rfind('/'));
        if (late) {
            error = "rendering the sound ahead of the pictures took over " +
                    std::to_string(SOUND_AHEAD_LIMIT.count()) + " s; stopped it";
        } else if (stop_signal() == 0) {
            error = "cannot render the sound ahead of the pictures into " + folder;
        }
        close(fd);
        return -1;
    }
    return fd;
}
