// The sound rendered ahead: a forked capture writing raw samples into a nameless file.
#include "tools/capture/sound_ahead.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/stop_signals.h"
#include "output/wav_writer.h"

namespace {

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
        SoundFileSink sink(fd);
        const CaptureResult result = run_capture(settings, sink);
        _exit(result.complete && sink.flush() ? 0 : 1);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            break;
        }
        if (stop_signal() != 0) {
            kill(child, SIGKILL);
        }
    }
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        if (stop_signal() == 0) {
            error =
                "cannot render the sound ahead of the pictures into " + pattern.substr(0, pattern.rfind('/'));
        }
        close(fd);
        return -1;
    }
    return fd;
}
