// Plays the show's module through the show's own player and mixer and writes what a reviewer looks at: the
// song as a WAV file and its levels per order as text.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/music/song_analysis.h"

namespace {

constexpr const char* Usage =
    "usage: vesperine_music_report MODULE WAV REPORT\n"
    "Plays MODULE as the show does (41 ticks per second, master volume 64) from its first order through its\n"
    "last, writes the sound to WAV (44100 Hz, 16-bit mono) and the peak, clipping, DC offset and loudness "
    "of\n"
    "clipping and DC offset of every order to REPORT.\n";

// The show ends when the song reaches this position (order 18, row 41).
constexpr int SHOW_END_POSITION = 1841;

void put_u32(std::ofstream& out, std::uint32_t v)
{
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.write(bytes, 4);
}

void put_u16(std::ofstream& out, std::uint16_t v)
{
    const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(bytes, 2);
}

bool write_wav(const std::string& path, const std::vector<std::int16_t>& pcm)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    put_u32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, 44100);
    put_u32(out, 44100 * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out.write("data", 4);
    put_u32(out, data_bytes);
    for (std::int16_t sample : pcm) {
        put_u16(out, static_cast<std::uint16_t>(sample));
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(Usage, stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
        std::fprintf(stderr, "vesperine_music_report: cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        const music::SongAnalysis song = music::analyse_song(module, SHOW_END_POSITION);
        if (!write_wav(argv[2], song.pcm)) {
            std::fprintf(stderr, "vesperine_music_report: cannot write %s\n", argv[2]);
            return 1;
        }
        FILE* report = std::fopen(argv[3], "w");
        if (report == nullptr) {
            std::fprintf(stderr, "vesperine_music_report: cannot write %s\n", argv[3]);
            return 1;
        }
        std::fprintf(report, "order  seconds  loudness (LUFS)  RMS (dBFS)  peak    clipped   DC\n");
        for (const music::OrderLevels& order : song.orders) {
            std::fprintf(
                report, "%5d  %7.2f  %15.1f  %10.1f  %5d  %8.4f%%  %6.1f\n", order.order,
                static_cast<double>(order.samples) / 44100.0, order.loudness_lufs, order.rms_dbfs, order.peak,
                100.0 * static_cast<double>(order.clipped) / static_cast<double>(order.samples), order.dc);
        }
        std::fprintf(report, "\nwhole song: %.2f s, peak %d, clipped %.4f%% of samples, DC %.2f\n",
                     static_cast<double>(song.pcm.size()) / 44100.0, song.peak, 100.0 * song.clipped_share,
                     song.dc);
        std::fprintf(report, "show: position 0 to %d in %.2f s\n", SHOW_END_POSITION, song.seconds_to_end);
        std::fclose(report);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vesperine_music_report: %s\n", error.what());
        return 1;
    }
    return 0;
}
