// Plays a synthesised looped sample through the real SDL audio path (the sound made ahead, the device's
// callback copying it), with SDL's disk audio driver writing the device's output to a file, and checks every
// written sample against the mixer run on a virtual device.
//
// Usage: sound_disk_audio_check [--help]. Exit status 0 when the samples match, 1 when they do not or when
// the audio path cannot be run, 2 for an unknown argument.
#include <SDL.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sound/sdl/sdl_device.h"
#include "sound/sound_queue.h"
#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"

namespace {

constexpr std::int32_t LOOP_LENGTH = 64;
constexpr std::int64_t BUFFERS_WANTED = 8;

struct Song {
    std::array<std::int8_t, LOOP_LENGTH + 1>
        sample{};  // one readable byte after the loop, 0 as after an image
    std::atomic<std::int64_t> ticks{0};
};

Song song;

// A saw wave whose first byte is not 0, so the first output sample is not silent.
void build_sample()
{
    for (std::int32_t i = 0; i < LOOP_LENGTH; ++i) {
        song.sample[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(100 - i * 3);
    }
}

// Two voices on the looped sample, the second one's volume stepping every tick, as a player's tick would.
void tick()
{
    const std::int64_t k = song.ticks.fetch_add(1, std::memory_order_relaxed);
    const VoiceDriver& driver = *installed_voice_driver();
    if (k == 0) {
        driver.select_voice(0);
        driver.play_sample(1);
        driver.set_volume(64);
        driver.set_period(428);
        driver.set_sample_offset(0);
        driver.select_voice(1);
        driver.play_sample(1);
        driver.set_period(143);
        driver.set_sample_offset(0);
    }
    driver.select_voice(1);
    driver.set_volume(static_cast<std::int32_t>(k % 65));
}

void load()
{
    song.ticks = 0;
    const VoiceDriver& driver = *installed_voice_driver();
    driver.define_sample(1, song.sample.data(), LOOP_LENGTH, 0, LOOP_LENGTH, 1);
    driver.set_channel_count(4);
    set_tick_function(tick);
}

std::vector<std::int16_t> read_samples(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(low | (high << 8));
    }
    return samples;
}

// The written stream as mono: SDL converts the device's mono to the driver's channel count, which for the
// disk driver is usually two, each frame holding the sample twice.
std::vector<std::int16_t> to_mono(const std::vector<std::int16_t>& written)
{
    bool stereo = written.size() % 2 == 0;
    for (std::size_t i = 0; stereo && i < written.size(); i += 2) {
        stereo = written[i] == written[i + 1];
    }
    if (!stereo) {
        return written;
    }
    std::vector<std::int16_t> mono(written.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = written[2 * i];
    }
    return mono;
}

// What SDL makes of a sample when it converts the device's mono to the driver's channels by way of 32-bit
// float: in at 1 / 32768, out at 32767, rounded to nearest. Samples of size 16369 and more can move one step
// toward 0.
std::int16_t through_float(std::int16_t sample)
{
    const float in = static_cast<float>(sample) * (1.0f / 32768.0f);
    return static_cast<std::int16_t>(std::nearbyint(in * 32767.0f));
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "sound_disk_audio_check: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0;
        std::fprintf(help ? stdout : stderr,
                     "usage: sound_disk_audio_check\n"
                     "Plays a looped sample through SDL's disk audio driver and checks the written samples\n"
                     "against the mixer's own output. Exit status 0 when they match.\n");
        return help ? 0 : 2;
    }
    build_sample();
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("vesperine-disk-audio-" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);  // milliseconds between buffers: quicker than the real pace

    // The real path: the device opened by audio_start, SDL's audio thread calling audio_callback.
    if (SDL_Init(SDL_INIT_AUDIO) < 0) {
        return fail(std::string("SDL's audio could not be initialised: ") + SDL_GetError());
    }
    if (audio_start() != 1) {
        SDL_Quit();
        return fail("SDL's disk audio device could not be opened");
    }
    load();
    playback_start(41);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The sound is made a second ahead; what counts is what the device has taken from it.
    while (sound_queue_pulled() < BUFFERS_WANTED * DEVICE_BUFFER_SAMPLES &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reset_audio_device();
    SDL_Quit();
    const std::vector<std::int16_t> written = to_mono(read_samples(path));
    std::filesystem::remove(path);

    // SDL may write silence before the first buffer it pulls; the song's first sample is not 0.
    std::size_t first = 0;
    while (first < written.size() && written[first] == 0) {
        ++first;
    }
    const std::size_t played = written.size() - first;
    if (played < static_cast<std::size_t>(BUFFERS_WANTED * DEVICE_BUFFER_SAMPLES)) {
        return fail("only " + std::to_string(played) + " samples were written");
    }

    // The reference: the same song on a virtual device.
    clear_voice_driver();
    audio_start_virtual();
    load();
    playback_start(41);
    std::vector<std::int16_t> expected((played / DEVICE_BUFFER_SAMPLES + 1) * DEVICE_BUFFER_SAMPLES);
    for (std::size_t offset = 0; offset < expected.size(); offset += DEVICE_BUFFER_SAMPLES) {
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(expected.data() + offset),
                       DEVICE_BUFFER_BYTES);
    }
    std::size_t converted = 0;
    for (std::size_t i = 0; i < played; ++i) {
        const std::int16_t got = written[first + i];
        const std::int16_t want = expected[i];
        if (got != want && got != through_float(want)) {
            return fail("sample " + std::to_string(i) + " written as " + std::to_string(got) + ", mixed as " +
                        std::to_string(want));
        }
        converted += got != want ? 1 : 0;
    }
    std::printf(
        "sound_disk_audio_check: %zu samples written through SDL match the mixer (%zu moved by one "
        "step in SDL's float conversion)\n",
        played, converted);
    return 0;
}
