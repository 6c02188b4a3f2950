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
#include "output/output_file.h"
#include "output/wav_writer.h"
#include "show/show_end.h"

namespace {

// Printed on stdout with exit status 0 for --help or -h, and on stderr with status 2 for any other
// argument count.
constexpr const char* Usage =
    "usage: vesperine_music_report MODULE WAV REPORT\n"
    "Plays MODULE as the show does (41 ticks per second, master volume 64) from its first order through its\n"
    "last, and writes the sound to WAV (44100 Hz, 16-bit mono) and the loudness, peak, clipping and DC\n"
    "offset of every order to REPORT.\n";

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
    // The whole file is read as bytes. A file that cannot be opened leaves the stream failed and
    // is reported below, while an empty file passes here and is refused by analyse_song as shorter
    // than a module header.
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
        std::fprintf(stderr, "vesperine_music_report: cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        // The song is measured up to the first position past the show's end, where the show stops.
        const music::SongAnalysis song = music::analyse_song(module, SHOW_END_POSITION + 1);
        WavWriter wav;
        // The WAV is sized up front to the rendered sample count. The chain stops at the first
        // step that fails and reports that writer's error.
        if (!wav.open(argv[2], song.pcm.size()) || !wav.write(song.pcm) || !wav.finish()) {
            std::fprintf(stderr, "vesperine_music_report: %s\n", wav.error().c_str());
            return 1;
        }
        OutputFile report_file;
        if (!report_file.open(argv[3], false)) {
            std::fprintf(stderr, "vesperine_music_report: %s\n", report_file.error().c_str());
            return 1;
        }
        std::FILE* report = report_file.stream();
        std::fprintf(report, "order  seconds  loudness (LUFS)  RMS (dBFS)  peak    clipped   DC\n");
        for (const music::OrderLevels& order : song.orders) {
            // Seconds are samples over 44100. The clipped share cannot divide by zero, since
            // analyse_song keeps only orders with at least one sample.
            std::fprintf(
                report, "%5d  %7.2f  %15.1f  %10.1f  %5d  %8.4f%%  %6.1f\n", order.order,
                static_cast<double>(order.samples) / 44100.0, order.loudness_lufs, order.rms_dbfs, order.peak,
                100.0 * static_cast<double>(order.clipped) / static_cast<double>(order.samples), order.dc);
        }
        std::fprintf(report, "\nwhole song: %.2f s, peak %d, clipped %.4f%% of samples, DC %.2f\n",
                     static_cast<double>(song.pcm.size()) / 44100.0, song.peak, 100.0 * song.clipped_share,
                     song.dc);
        // seconds_to_end stays 0.00 when no tick of the song reaches the show's end.
        std::fprintf(report, "show: position 0 to %d in %.2f s\n", SHOW_END_POSITION + 1,
                     song.seconds_to_end);
        // The report counts as written only once commit succeeds; a failed commit is an error like
        // any other.
        if (!report_file.commit()) {
            std::fprintf(stderr, "vesperine_music_report: %s\n", report_file.error().c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vesperine_music_report: %s\n", error.what());
        return 1;
    }
    return 0;
}
