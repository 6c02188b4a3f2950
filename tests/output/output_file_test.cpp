// The tools' output files: what each kind of path gets, and WAV headers on outputs that can and cannot seek.
// Every device, FIFO, socket and link here is the test's own, in its own folder.
#include "output/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "output/wav_writer.h"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
protected:
    // Each test gets a fresh folder of its own under the system's temporary directory, so it can
    // count exactly the names its outputs leave behind.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vesperine-output-XXXXXX").string();
        // mkdtemp fills in the six trailing X's of the pattern in place and creates the folder;
        // pattern.data() gives it the writable buffer it needs, and a failure stops the test
        // before dir_ is set.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload does not throw, so a folder that cannot be removed never fails a
        // test that has already run.
        fs::remove_all(dir_, ignored);
    }

    // The names in a folder, sorted.
    static std::vector<std::string> names_in(const fs::path& folder)
    {
        std::vector<std::string> names;
        // Hidden entries such as the ".partial-" temporaries are listed too, which lets tests see
        // a temporary file that has been left behind.
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        // directory_iterator gives no fixed order, so sorting lets the result be compared with a
        // literal sorted vector.
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string read_text(const fs::path& path)
    {
        // Binary mode returns the bytes unchanged; a file that cannot be opened reads as an empty
        // string.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

// Reads everything from fd until its other end closes, on a thread of its own.
class Drain {
public:
    // The thread starts reading at construction, so a writer that fills a pipe or socket buffer is
    // not left blocked; the loop ends when read returns 0 (end) or -1 (error).
    explicit Drain(int fd)
        : thread_([this, fd] {
              char buffer[65536];
              for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes_.append(buffer, got);
          })
    {
    }
    const std::string& bytes()
    {
        // Joining first guarantees the thread has finished appending, so bytes_ is complete; this
        // blocks until every writing end is closed.
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }
    ~Drain()
    {
        // A std::thread destroyed while still joinable calls std::terminate, so the destructor
        // joins even when an ASSERT has left the test early.
        if (thread_.joinable()) thread_.join();
    }

private:
    // bytes_ is declared before thread_, and members are constructed in declaration order, so the
    // string exists before the thread starts appending to it.
    std::string bytes_;
    std::thread thread_;
};

TEST_F(OutputFileTest, ANewFileAppearsOnlyWhenCommittedAndAnAbandonedOneLeavesNothing)
{
    const fs::path path = dir_ / "out.txt";
    OutputFile file;
    ASSERT_TRUE(file.open(path)) << file.error();
    EXPECT_TRUE(file.seekable());
    ASSERT_TRUE(file.write("hello", 5));
    // Until commit, the bytes go to a hidden temporary beside the target, so the target name does
    // not exist yet.
    EXPECT_FALSE(fs::exists(path));
    const std::vector<std::string> while_open = names_in(dir_);
    ASSERT_EQ(while_open.size(), 1u);
    EXPECT_TRUE(while_open[0].starts_with(".out.txt.partial-")) << while_open[0];
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(read_text(path), "hello");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"out.txt"});

    // Replacing it keeps its permission bits; abandoning the replacement keeps the old content.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The same OutputFile is reused: after a commit it can be opened again, here over a file that
    // already exists.
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("bye", 3));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read_text(path), "bye");
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("lost", 4));
    // abandon drops the temporary without renaming it, so the committed "bye" survives.
    file.abandon();
    EXPECT_EQ(read_text(path), "bye");
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"out.txt"});

    // The replacement is a new file under the name: another hard link to the old one keeps the old content.
    fs::create_hard_link(path, dir_ / "other-name.txt");
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read_text(path), "new");
    // The other link still reads "bye", so commit replaced the directory entry with a new file
    // rather than writing through the old one.
    EXPECT_EQ(read_text(dir_ / "other-name.txt"), "bye");
}

// Space reserved and not written is given back: the file is what was written, and holds no more of the disk
// than that, whether it is committed or completed at once.
TEST_F(OutputFileTest, ReservedSpaceNotWrittenIsGivenBack)
{
    // 8 << 20 bytes is 8 MiB, eight times the 1 MiB limit checked below.
    constexpr std::uint64_t reserved = std::uint64_t{8} << 20;
    for (const bool commit : {true, false}) {
        const fs::path path = dir_ / (commit ? "committed" : "completed");
        OutputFile file;
        ASSERT_TRUE(file.open(path));
        file.reserve(reserved);
        ASSERT_TRUE(file.write("hello", 5));
        // write_at overwrites byte 0 in place, turning "hello" into "Jello".
        ASSERT_TRUE(file.write_at(0, "J", 1));
        ASSERT_TRUE(commit ? file.commit() : file.complete()) << file.error();
        // Only in the complete() branch: commit() must still succeed after complete().
        if (!commit) {
            ASSERT_TRUE(file.commit()) << file.error();
        }
        EXPECT_EQ(read_text(path), "Jello");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // st_blocks counts 512-byte units; staying under 1 MiB shows that most of the 8 MiB
        // reservation was released.
        EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, std::uint64_t{1} << 20) << path;
    }
}

// Outputs committed together appear together or not at all: when one cannot take its name (here a folder
// has taken it meanwhile), the one named before it goes again and the one after it is never named.
TEST_F(OutputFileTest, OutputsCommittedTogetherAppearTogetherOrNotAtAll)
{
    OutputFile first, second, third;
    ASSERT_TRUE(first.open(dir_ / "first"));
    ASSERT_TRUE(second.open(dir_ / "second"));
    ASSERT_TRUE(third.open(dir_ / "third"));
    for (OutputFile* file : {&first, &second, &third}) {
        ASSERT_TRUE(file->write("x", 1));
    }
    // A non-empty folder now sits at "second", so a temporary cannot be renamed onto that name.
    fs::create_directories(dir_ / "second" / "in the way");
    const std::string error = commit_together({&first, &second, &third});
    EXPECT_NE(error.find("cannot write " + (dir_ / "second").string()), std::string::npos) << error;
    // "first" has been removed again and "third" was never named; only the folder remains.
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"second"});

    fs::remove_all(dir_ / "second");
    // Each output is opened again before the second attempt.
    ASSERT_TRUE(first.open(dir_ / "first"));
    ASSERT_TRUE(second.open(dir_ / "second"));
    ASSERT_TRUE(third.open(dir_ / "third"));
    // The null entry is skipped, and an empty error string means that every output was named.
    EXPECT_EQ(commit_together({&first, nullptr, &second, &third}), "");
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(OutputFileTest, ALinkIsFollowedToTheFileItNamesWhichIsWrittenInItsOwnFolder)
{
    fs::create_directory(dir_ / "elsewhere");
    // The link's relative target is resolved from dir_, the folder the link lies in.
    fs::create_directory_symlink("elsewhere", dir_ / "via");
    // A chain of two links, the second relative to the folder it lies in, to a file that does not exist yet.
    fs::create_symlink("via/second.wav", dir_ / "first.wav");
    fs::create_symlink("target.wav", dir_ / "elsewhere" / "second.wav");
    OutputFile file;
    ASSERT_TRUE(file.open(dir_ / "first.wav")) << file.error();
    ASSERT_TRUE(file.write("data", 4));
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"elsewhere", "first.wav", "via"}))
        << "the temporary file is beside the target";
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_TRUE(fs::is_symlink(dir_ / "first.wav"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "elsewhere" / "second.wav"));
    // Both links are left in place, and the data ends up in the file the chain names, created
    // because it did not exist.
    EXPECT_EQ(read_text(dir_ / "elsewhere" / "target.wav"), "data");

    // Two links that name each other must make open fail with the loop error.
    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    EXPECT_FALSE(file.open(dir_ / "loop-a"));
    EXPECT_NE(file.error().find("Too many levels of symbolic links"), std::string::npos) << file.error();
}

TEST_F(OutputFileTest, AFifoIsWrittenDirectlyAndStaysAFifo)
{
    const fs::path fifo = dir_ / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("pipe.wav", dir_ / "link.wav");
    // O_NONBLOCK lets the read end open before any writer exists; the fcntl call that follows
    // clears it so that Drain's reads block.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETFL, 0);
    const int own_writer = open(fifo.c_str(), O_WRONLY);  // so that the reader sees no end between opens
    ASSERT_GE(own_writer, 0);
    OutputFile file;
    ASSERT_TRUE(file.open(dir_ / "link.wav")) << file.error();
    // The pipe has room for the whole stream buffer, where the system lets a pipe grow that large.
    std::ifstream max_size_file("/proc/sys/fs/pipe-max-size");
    long max_size = 0;
    // The check is made only when the system allows a 1 MiB pipe, since F_GETPIPE_SZ can report no
    // more than that limit.
    if (max_size_file >> max_size && max_size >= (1 << 20)) {
        EXPECT_GE(fcntl(reader, F_GETPIPE_SZ), 1 << 20);
    }
    Drain drain(reader);
    EXPECT_FALSE(file.seekable());
    // A FIFO cannot seek, so a positioned write must fail.
    EXPECT_FALSE(file.write_at(0, "x", 1));
    ASSERT_TRUE(file.open(dir_ / "link.wav")) << "an output can be opened again after a failure";
    const std::string payload(300000, 'p');  // more than a pipe holds
    ASSERT_TRUE(file.write(payload.data(), payload.size()));
    // 300000 bytes exceed the pipe's capacity, so the write completes only because Drain is
    // already reading.
    ASSERT_TRUE(file.commit()) << file.error();
    close(own_writer);
    // The first open wrote nothing, so the reader got exactly the payload once the writers closed.
    EXPECT_EQ(drain.bytes(), payload);
    close(reader);
    // The FIFO is still a FIFO: no regular file has replaced it through the link.
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.wav"));
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"link.wav", "pipe.wav"}));
}

TEST_F(OutputFileTest, ADeviceIsWrittenDirectly)
{
    // A pseudo-terminal is a character device of the test's own making.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // grantpt and unlockpt must both succeed before the terminal side named by ptsname can be
    // opened.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    // The terminal side is kept open for the whole test, so the device persists while OutputFile
    // opens and closes it.
    const int keep_open = open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(keep_open, 0);
    termios raw{};
    tcgetattr(keep_open, &raw);
    // cfmakeraw turns off output processing such as turning "\n" into "\r\n", so the 14 bytes
    // written arrive as 14.
    cfmakeraw(&raw);
    tcsetattr(keep_open, TCSANOW, &raw);
    fs::create_symlink(device, dir_ / "terminal.txt");

    OutputFile file;
    ASSERT_TRUE(file.open(dir_ / "terminal.txt")) << file.error();
    EXPECT_FALSE(file.seekable());
    ASSERT_TRUE(file.write("to the device\n", 14));
    ASSERT_TRUE(file.commit()) << file.error();
    char got[64] = {};
    std::size_t have = 0;
    // The master may return the text in pieces, so reads continue until all 14 bytes have arrived.
    while (have < 14) {
        const ssize_t n = read(master, got + have, sizeof got - have);
        ASSERT_GT(n, 0);
        have += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(std::string(got, have), "to the device\n");
    EXPECT_EQ(fs::status(device).type(), fs::file_type::character);
    EXPECT_TRUE(fs::is_symlink(dir_ / "terminal.txt"));
    close(keep_open);
    close(master);
}

TEST_F(OutputFileTest, ASocketIsConnectedTo)
{
    const fs::path path = dir_ / "socket";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address was zeroed, and copying at most size - 1 bytes keeps sun_path terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a backlog of 1, the connection made by open can complete before accept is called, which
    // comes only afterwards.
    ASSERT_EQ(listen(listener, 1), 0);
    OutputFile file;
    ASSERT_TRUE(file.open(path)) << file.error();
    const int connection = accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    Drain drain(connection);
    ASSERT_TRUE(file.write("over the socket", 15));
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(drain.bytes(), "over the socket");
    // The socket file itself is left as a socket, not replaced by a regular file.
    EXPECT_EQ(fs::status(path).type(), fs::file_type::socket);
    close(connection);
    close(listener);
}

TEST_F(OutputFileTest, ADescriptorNameWritesIntoThatDescriptor)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Drain drain(ends[0]);
    // Both names refer to the same write end; two writes of "ab" give "abab".
    for (const std::string& name :
         {"/dev/fd/" + std::to_string(ends[1]), "/proc/self/fd/" + std::to_string(ends[1])}) {
        OutputFile file;
        ASSERT_TRUE(file.open(name)) << file.error();
        ASSERT_TRUE(file.write("ab", 2));
        ASSERT_TRUE(file.commit()) << file.error();
    }
    // Drain sees the end only after this last write end has been closed.
    close(ends[1]);
    EXPECT_EQ(drain.bytes(), "abab");
    close(ends[0]);
}

TEST_F(OutputFileTest, WhatCannotBeWrittenIsNamedInTheError)
{
    OutputFile file;
    EXPECT_FALSE(file.open(dir_));
    // The error text is "cannot write", the path, and the system's message.
    EXPECT_EQ(file.error(), "cannot write " + dir_.string() + ": Is a directory");
    EXPECT_FALSE(file.open(dir_ / "no-such" / "out.wav"));
    EXPECT_EQ(file.error(),
              "cannot write " + (dir_ / "no-such" / "out.wav").string() + ": No such file or directory");
    // Descriptor 999 is not open in the test, so the failure comes from the system as a bad
    // descriptor.
    EXPECT_FALSE(file.open("/dev/fd/999"));
    EXPECT_NE(file.error().find("Bad file descriptor"), std::string::npos) << file.error();
    // None of the failed opens leaves a temporary file behind.
    EXPECT_TRUE(names_in(dir_).empty());
}

// --- WAV headers

std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    // The value is assembled low byte first; the top byte is widened to uint32_t before the 24-bit
    // shift, so a byte of 128 or more does not overflow int. For example, bytes 0x44 0xAC 0 0 give
    // 44100.
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

// Six samples make 12 data bytes. They include zero, both signs of one and both extremes; 258 is
// 0x0102, which shows the byte order.
const std::vector<std::int16_t> SAMPLES = {0, 1, -1, 32767, -32768, 258};

TEST_F(OutputFileTest, AWavFileGetsItsSizesAndLittleEndianSamples)
{
    WavWriter wav;
    ASSERT_TRUE(wav.open(dir_ / "a.wav"));
    ASSERT_TRUE(wav.write(SAMPLES));
    // Writing the first two samples again gives 8 samples, which is 16 data bytes.
    ASSERT_TRUE(wav.write(std::span(SAMPLES).first(2)));
    ASSERT_TRUE(wav.finish()) << wav.error();
    const std::string bytes = read_text(dir_ / "a.wav");
    ASSERT_EQ(bytes.size(), 44u + 16u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size is the file size less 8: 36 bytes of header after the size field, plus the
    // data.
    EXPECT_EQ(le32(bytes, 4), 36u + 16u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 24), 44100u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 16u);
    // Each sample is stored low byte first: -1 is FF FF, 32767 is FF 7F, and 258 is 02 01.
    EXPECT_EQ(bytes.substr(44, 12), std::string("\x00\x00\x01\x00\xFF\xFF\xFF\x7F\x00\x80\x02\x01", 12));
}

TEST_F(OutputFileTest, AWavStreamGetsAHeaderThatNeedsNoSeek)
{
    struct Case {
        const char* name;
        std::optional<std::uint64_t> length;
        std::uint32_t data_bytes;
    };
    // With the length given, the header says 12 bytes; without it, the header carries
    // WAV_STREAM_DATA_BYTES, since a pipe cannot be gone back into.
    const Case cases[] = {{"length given", SAMPLES.size(), 12u},
                          {"length unknown", {}, WAV_STREAM_DATA_BYTES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        Drain drain(ends[0]);
        WavWriter wav;
        ASSERT_TRUE(wav.open("/dev/fd/" + std::to_string(ends[1]), c.length)) << wav.error();
        ASSERT_TRUE(wav.write(SAMPLES));
        ASSERT_TRUE(wav.finish()) << wav.error();
        close(ends[1]);
        const std::string bytes = drain.bytes();
        close(ends[0]);
        ASSERT_EQ(bytes.size(), 44u + 12u);
        EXPECT_EQ(le32(bytes, 40), c.data_bytes);
        EXPECT_EQ(le32(bytes, 4), c.data_bytes + 36u);
    }
}

// The standard output redirected to a file (`- > out.wav`) can be gone back into: the header gets the real
// sizes, at the offset the shell left the file at. Opened for appending (`>>`), it cannot.
TEST_F(OutputFileTest, AWavIntoADescriptorOnARegularFileGetsItsExactSizes)
{
    struct Case {
        int flags;
        std::uint32_t data_bytes;
    };
    // O_TRUNC leaves the descriptor seekable, so the header gets 12. With O_APPEND every write
    // lands at the end, so the header keeps the stream value.
    for (const Case& c : {Case{O_WRONLY | O_CREAT | O_TRUNC, 12u}, Case{O_WRONLY | O_CREAT | O_APPEND, 0u}}) {
        const fs::path path = dir_ / "out.wav";
        const int fd = open(path.c_str(), c.flags, 0600);
        ASSERT_GE(fd, 0);
        // These two bytes move the offset to 2, so the header is expected there, not at 0.
        ASSERT_EQ(write(fd, "ab", 2), 2);
        WavWriter wav;
        ASSERT_TRUE(wav.open("/dev/fd/" + std::to_string(fd))) << wav.error();
        ASSERT_TRUE(wav.write(SAMPLES));
        ASSERT_TRUE(wav.finish()) << wav.error();
        close(fd);
        const std::string bytes = read_text(path).substr(2);
        fs::remove(path);
        ASSERT_EQ(bytes.size(), 44u + 12u);
        EXPECT_EQ(le32(bytes, 40), c.data_bytes == 0 ? WAV_STREAM_DATA_BYTES : c.data_bytes) << c.flags;
    }
}

TEST_F(OutputFileTest, AWavOfAnotherLengthThanPromisedFails)
{
    WavWriter wav;
    ASSERT_TRUE(wav.open(dir_ / "short.wav", 100));
    ASSERT_TRUE(wav.write(SAMPLES));
    // 6 samples were written where 100 were promised, so finish fails.
    EXPECT_FALSE(wav.finish());
    EXPECT_NE(wav.error().find("6 samples written where the header says 100"), std::string::npos)
        << wav.error();
    // The failed output is never named, and its temporary file is gone as well.
    EXPECT_FALSE(fs::exists(dir_ / "short.wav"));
    EXPECT_TRUE(names_in(dir_).empty());
}

}  // namespace
