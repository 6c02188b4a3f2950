// Compiles the written song (song/song.txt and one file per pattern) and the instrument recipes into the
// show's module file.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "content/music/instruments.h"
#include "content/music/module_format.h"
#include "content/music/notation.h"

namespace {

// Printed to stdout for --help and to stderr, with status 2, for a wrong argument count.
constexpr const char* Usage =
    "usage: vesperine_music_compiler SONG_DIR OUTPUT\n"
    "Compiles SONG_DIR/song.txt and SONG_DIR/pattern-NN.txt (00 up to the highest pattern in the order "
    "list)\n"
    "with the built-in instruments into a four-channel \"M.K.\" module written to OUTPUT.\n";

std::string read_text(const std::string& path)
{
    // Read whole and in binary mode, so line endings reach the parser unchanged. A file that
    // cannot be opened is reported like an error in the notation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw music::NotationError(path + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string pattern_path(const std::string& dir, int pattern)
{
    char name[32];
    // The number is padded to at least two digits: pattern 3 reads "pattern-03.txt".
    std::snprintf(name, sizeof name, "/pattern-%02d.txt", pattern);
    return dir + name;
}

}  // namespace

int main(int argc, char** argv)
{
    // Help is given only when it is the sole argument. Any other count than two operands gets the
    // usage and status 2.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string output = argv[2];
    try {
        const std::string song_path = dir + "/song.txt";
        const music::OrderList order_list = music::parse_song(read_text(song_path), song_path);
        music::Song song;
        song.orders = order_list.orders;
        song.restart = order_list.restart;
        int highest = 0;
        // Every pattern from 0 up to the highest in the order list is read, including any the list
        // never plays, and a missing file stops the compile. An empty order list still reads
        // pattern 0.
        for (int pattern : song.orders) {
            highest = pattern > highest ? pattern : highest;
        }
        for (int p = 0; p <= highest; ++p) {
            const std::string path = pattern_path(dir, p);
            song.patterns.push_back(music::parse_pattern(read_text(path), path));
            music::check_instrument_cells(song.patterns.back(), path);
        }
        const std::vector<std::uint8_t> file = music::write_module(song, music::render_sample_slots());

        // The module goes to OUTPUT.partial and is renamed over OUTPUT only after the stream is
        // closed by the end of the block. A failed write therefore leaves an earlier OUTPUT in
        // place.
        const std::string partial = output + ".partial";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            // A failed open also shows here, since writing to an unopened stream sets its fail
            // state.
            if (!out) {
                std::fprintf(stderr, "vesperine_music_compiler: cannot write %s\n", partial.c_str());
                return 1;
            }
        }
        if (std::rename(partial.c_str(), output.c_str()) != 0) {
            std::fprintf(stderr, "vesperine_music_compiler: cannot write %s\n", output.c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vesperine_music_compiler: %s\n", error.what());
        return 1;
    }
    return 0;
}
