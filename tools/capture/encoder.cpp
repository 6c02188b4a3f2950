// Encoding with ffmpeg as the show renders: three pipes and a poll loop, the outputs renamed into place at
// the end.
#include "tools/capture/encoder.h"

#include <fcntl.h>
#include <poll.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/stop_signals.h"

namespace {

// What ffmpeg's descriptors are in the child.
constexpr int CHILD_VIDEO_FD = 3;
constexpr int CHILD_SOUND_FD = 4;
constexpr int CHILD_PROGRESS_FD = 5;
constexpr int CHILD_MKV_FD = 6;
constexpr int CHILD_MP4_FD = 7;
// Descriptors are moved above this first, so that moving them into place cannot overwrite one another.
constexpr int CHILD_SPARE_FD = 20;

constexpr int POLL_MILLISECONDS = 200;
// ffmpeg that neither takes a byte nor says anything for this long is taken for stuck, and stopped: it
// reports its progress twice a second while it works, and the longest step seen, the end of an enlarged
// MP4 with its index moved to the front, takes a few seconds.
constexpr auto SILENCE_LIMIT = std::chrono::seconds(60);
// How long ffmpeg may take to exit once it has closed its pipes.
constexpr auto EXIT_LIMIT = std::chrono::seconds(10);
constexpr std::size_t MESSAGE_TAIL_BYTES = 2000;
constexpr std::size_t MAX_PROGRESS_LINE = 256;

void set_nonblocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The last lines of ffmpeg's messages, for the user.
std::string last_lines(const std::string& text, int count)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '\n') {
        --end;
    }
    std::size_t start = end;
    for (int lines = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && ++lines == count) {
            break;
        }
    }
    return text.substr(start, end - start);
}

}  // namespace

StreamEncoder::~StreamEncoder()
{
    abort();
}

bool StreamEncoder::stopped() const
{
    return stop_signal() != 0;
}

bool StreamEncoder::start(const std::string& ffmpeg, const EncoderOutputs& outputs, int sound_fd)
{
    ffmpeg_ = ffmpeg;
    outputs_ = outputs;
    // ffmpeg writes each output through a descriptor of ours onto a file that gets its name at the end; the
    // muxer is named, since the descriptor's name says nothing of the format.
    if (!outputs.mkv.empty() && !mkv_.open(outputs.mkv, false)) {
        return fail(mkv_.error());
    }
    if (!outputs.mp4.empty() && !mp4_.open(outputs.mp4, false)) {
        return fail(mp4_.error());
    }
    std::vector<std::string> args = {ffmpeg,
                                     "-nostdin",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-nostats",
                                     "-progress",
                                     "pipe:" + std::to_string(CHILD_PROGRESS_FD),
                                     "-y",
                                     "-f",
                                     "yuv4mpegpipe",
                                     "-i",
                                     "pipe:" + std::to_string(CHILD_VIDEO_FD),
                                     "-f",
                                     "s16le",
                                     "-ar",
                                     "44100",
                                     "-ac",
                                     "1",
                                     "-i",
                                     "pipe:" + std::to_string(CHILD_SOUND_FD)};
    if (mkv_.is_open()) {
        args.insert(args.end(),
                    {"-map", "0:v:0", "-map", "1:a:0", "-c:v", "ffv1", "-level", "3", "-pix_fmt", "gray",
                     "-c:a", "flac", "-f", "matroska", "/dev/fd/" + std::to_string(CHILD_MKV_FD)});
    }
    if (mp4_.is_open()) {
        // x264's "veryfast" makes the whole show at --scale 3 in about half the time of its default, at much
        // the same size, since the enlarged pixels are easy to predict. A fixed number of threads: x264 gives
        // the same stream for the same frames only with the same number, which by default follows the cores.
        const std::string factor = std::to_string(outputs.scale);
        args.insert(args.end(), {"-map",
                                 "0:v:0",
                                 "-map",
                                 "1:a:0",
                                 "-vf",
                                 "scale=iw*" + factor + ":ih*" + factor + ":flags=neighbor,format=yuv420p",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "veryfast",
                                 "-threads",
                                 "4",
                                 "-crf",
                                 "16",
                                 "-r",
                                 "25",
                                 "-c:a",
                                 "aac",
                                 "-b:a",
                                 "192k",
                                 "-movflags",
                                 "+faststart",
                                 "-f",
                                 "mp4",
                                 "/dev/fd/" + std::to_string(CHILD_MP4_FD)});
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // Every descriptor of ours is closed on exec; the child's are moved into place after the fork.
    int video[2] = {-1, -1}, progress[2] = {-1, -1}, messages[2] = {-1, -1};
    int null_fd = -1;
    const auto close_ours = [&] {
        for (int* fd :
             {&video[0], &video[1], &progress[0], &progress[1], &messages[0], &messages[1], &null_fd}) {
            close_fd(*fd);
        }
    };
    if (pipe2(video, O_CLOEXEC) != 0 || pipe2(progress, O_CLOEXEC) != 0 || pipe2(messages, O_CLOEXEC) != 0 ||
        (null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) {
        const int error = errno;
        close_ours();
        return fail(std::string("cannot start ") + ffmpeg + ": " + std::strerror(error));
    }
    const int mkv_fd = mkv_.is_open() ? fileno(mkv_.stream()) : -1;
    const int mp4_fd = mp4_.is_open() ? fileno(mp4_.stream()) : -1;
    const pid_t parent = getpid();
    child_ = fork();
    if (child_ == 0) {
        // Its own process group: a Ctrl-C on the terminal reaches the capture, which stops ffmpeg itself.
        setpgid(0, 0);
#if defined(__linux__)
        // Should the capture be killed outright, ffmpeg goes with it rather than finish the files.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
#else
        static_cast<void>(parent);
#endif
        const int sources[] = {null_fd,  messages[1], messages[1], video[0],
                               sound_fd, progress[1], mkv_fd,      mp4_fd};
        int spare[std::size(sources)];
        for (std::size_t i = 0; i < std::size(sources); ++i) {
            spare[i] = sources[i] < 0 ? -1 : fcntl(sources[i], F_DUPFD_CLOEXEC, CHILD_SPARE_FD);
            if (sources[i] >= 0 && spare[i] < 0) {
                _exit(127);
            }
        }
        for (std::size_t i = 0; i < std::size(sources); ++i) {
            if (spare[i] >= 0 && dup2(spare[i], static_cast<int>(i)) < 0) {
                _exit(127);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    const int fork_error = errno;
    for (int* fd : {&null_fd, &video[0], &progress[1], &messages[1]}) {
        close_fd(*fd);
    }
    video_fd_ = video[1];
    progress_fd_ = progress[0];
    messages_fd_ = messages[0];
    if (child_ < 0) {
        return fail(std::string("cannot start ") + ffmpeg + ": " + std::strerror(fork_error));
    }
    last_sign_of_life_ = std::chrono::steady_clock::now();
    for (int fd : {video_fd_, progress_fd_, messages_fd_}) {
        set_nonblocking(fd);
    }
    // Larger pipes, so that ffmpeg and the capture wait on each other less often; the default size works too.
    fcntl(video_fd_, F_SETPIPE_SZ, 1 << 20);
    frame_.reserve(sizeof Y4M_FRAME_HEADER - 1 + SCREEN_LUMA_BYTES);
    // The stream header goes out with the first frame.
    frame_.assign(Y4M_STREAM_HEADER, Y4M_STREAM_HEADER + sizeof Y4M_STREAM_HEADER - 1);
    frame_written_ = 0;
    return pump(true, 0);
}

bool StreamEncoder::write_frame(const Canvas* canvas)
{
    if (child_ < 0) {
        return false;
    }
    constexpr std::size_t HEADER_BYTES = sizeof Y4M_FRAME_HEADER - 1;
    frame_.resize(HEADER_BYTES + SCREEN_LUMA_BYTES);
    std::memcpy(frame_.data(), Y4M_FRAME_HEADER, HEADER_BYTES);
    screen_luma(canvas, frame_.data() + HEADER_BYTES);
    frame_written_ = 0;
    return pump(true, 0);
}

bool StreamEncoder::finish()
{
    if (child_ < 0) {
        return false;
    }
    if (!pump(true, 0)) {
        return false;
    }
    close_fd(video_fd_);
    // What is left of ffmpeg's reports, up to its end.
    while (progress_fd_ >= 0 || messages_fd_ >= 0) {
        if (!pump(false, POLL_MILLISECONDS)) {
            return false;
        }
    }
    int status = 0;
    if (!wait_for_child(&status)) {
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return fail(ffmpeg_failure(status));
    }
    if (mkv_.is_open() && !mkv_.complete()) {
        return fail(mkv_.error());
    }
    if (mp4_.is_open() && !mp4_.complete()) {
        return fail(mp4_.error());
    }
    return true;
}

bool StreamEncoder::wait_for_child(int* status)
{
    int ignored = 0;
    const auto deadline = std::chrono::steady_clock::now() + EXIT_LIMIT;
    for (;;) {
        const pid_t done = waitpid(child_, status != nullptr ? status : &ignored, WNOHANG);
        if (done == child_) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return fail("lost track of " + ffmpeg_);
        }
        if (stopped()) {
            abort();
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return fail("ffmpeg did not exit after closing its output; stopped it");
        }
        usleep(10000);
    }
    child_ = -1;
    return true;
}

std::string StreamEncoder::ffmpeg_failure(int status) const
{
    std::string what = "ffmpeg could not encode the show";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        return what + ": cannot run " + ffmpeg_;
    }
    if (const std::string last = last_lines(messages_, 3); !last.empty()) {
        what += "; it said:\n" + last;
    }
    return what;
}

void StreamEncoder::abort()
{
    if (child_ > 0) {
        kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }
    for (int* fd : {&video_fd_, &progress_fd_, &messages_fd_}) {
        close_fd(*fd);
    }
    mkv_.abandon();
    mp4_.abandon();
}

bool StreamEncoder::fail(const std::string& message)
{
    if (error_.empty()) {
        error_ = message;
    }
    abort();
    return false;
}

void StreamEncoder::close_fd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

bool StreamEncoder::silent_too_long() const
{
    return std::chrono::steady_clock::now() - last_sign_of_life_ > SILENCE_LIMIT;
}

std::string StreamEncoder::silence_failure() const
{
    return "ffmpeg took no input and said nothing for " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(SILENCE_LIMIT).count()) +
           " s; stopped it";
}

// Moves the frame to ffmpeg and reads its reports: until the frame is all with ffmpeg (until_video_written),
// or for one round of at most timeout_ms.
bool StreamEncoder::pump(bool until_video_written, int timeout_ms)
{
    auto last_report = std::chrono::steady_clock::now();
    for (;;) {
        if (stopped()) {
            abort();
            return false;
        }
        const bool video_left = video_fd_ >= 0 && frame_written_ < frame_.size();
        if (until_video_written && !video_left) {
            return true;
        }
        pollfd fds[3] = {
            {video_left ? video_fd_ : -1, POLLOUT, 0},
            {progress_fd_, POLLIN, 0},
            {messages_fd_, POLLIN, 0},
        };
        const int ready = poll(fds, 3, until_video_written ? POLL_MILLISECONDS : timeout_ms);
        if (ready < 0 && errno != EINTR) {
            return fail(std::string("cannot feed ffmpeg: ") + std::strerror(errno));
        }
        if (ready > 0) {
            // A pipe whose reader has gone: ffmpeg stopped.
            if (fds[0].revents & (POLLERR | POLLHUP)) {
                return fail_after_child_stopped();
            }
            if (fds[0].revents & POLLOUT) {
                const ssize_t n =
                    write(video_fd_, frame_.data() + frame_written_, frame_.size() - frame_written_);
                if (n > 0) {
                    frame_written_ += static_cast<std::size_t>(n);
                    last_sign_of_life_ = std::chrono::steady_clock::now();
                } else if (errno == EPIPE) {
                    return fail_after_child_stopped();
                } else if (errno != EAGAIN && errno != EINTR) {
                    return fail(std::string("cannot feed ffmpeg: ") + std::strerror(errno));
                }
            }
            if (fds[1].revents & (POLLIN | POLLHUP)) {
                if (read_progress() && on_progress_) {
                    on_progress_();
                    last_report = std::chrono::steady_clock::now();
                }
            }
            if (fds[2].revents & (POLLIN | POLLHUP)) {
                read_messages();
            }
        }
        if (silent_too_long()) {
            return fail(silence_failure());
        }
        if (on_progress_ && std::chrono::steady_clock::now() - last_report > std::chrono::milliseconds(500)) {
            on_progress_();
            last_report = std::chrono::steady_clock::now();
        }
        if (!until_video_written) {
            return true;
        }
    }
}

// ffmpeg stopped before its inputs ended: what it said last, once it has exited.
bool StreamEncoder::fail_after_child_stopped()
{
    close_fd(video_fd_);
    close_fd(progress_fd_);
    while (messages_fd_ >= 0) {
        if (stopped()) {
            abort();
            return false;
        }
        pollfd fd = {messages_fd_, POLLIN, 0};
        if (poll(&fd, 1, POLL_MILLISECONDS) > 0) {
            read_messages();
        }
        if (silent_too_long()) {
            return fail(silence_failure());
        }
    }
    int status = 0;
    return wait_for_child(&status) && fail(ffmpeg_failure(status));
}

// Reads ffmpeg's progress reports (key=value lines, each report ending in progress=...); true when a report
// ended.
bool StreamEncoder::read_progress()
{
    char buffer[4096];
    const ssize_t n = read(progress_fd_, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close_fd(progress_fd_);
        return false;
    }
    if (n > 0) {
        last_sign_of_life_ = std::chrono::steady_clock::now();
    }
    bool report_ended = false;
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
            // The lines read are short key=value pairs; a longer one is cut.
            if (progress_line_.size() < MAX_PROGRESS_LINE) {
                progress_line_ += buffer[i];
            }
            continue;
        }
        if (progress_line_.rfind("frame=", 0) == 0) {
            frames_encoded_ = std::atoll(progress_line_.c_str() + 6);
        } else if (progress_line_.rfind("speed=", 0) == 0) {
            speed_ = std::atof(progress_line_.c_str() + 6);
        } else if (progress_line_.rfind("progress=", 0) == 0) {
            report_ended = true;
        }
        progress_line_.clear();
    }
    return report_ended;
}

void StreamEncoder::read_messages()
{
    char buffer[4096];
    const ssize_t n = read(messages_fd_, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close_fd(messages_fd_);
        return;
    }
    if (n > 0) {
        last_sign_of_life_ = std::chrono::steady_clock::now();
        messages_.append(buffer, static_cast<std::size_t>(n));
        if (messages_.size() > 2 * MESSAGE_TAIL_BYTES) {
            messages_.erase(0, messages_.size() - MESSAGE_TAIL_BYTES);
        }
    }
}
