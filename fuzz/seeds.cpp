// Writes the fuzz targets' seed inputs: for the loader, one small module of every tag that plays notes,
// slides, loops, jumps and delays, and the demo's own module; for the effects, one input per effect and
// bound; for the mixer, voice sets; for the renderer, the loader's modules under settings of every kind.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace {

// The four-byte tags of the module format and their channel counts, "STOP" being the loader's own sentinel;
// a seed that carries it, and one with an unknown tag, exercise the refusal.
struct TagSeed {
    const char* tag;
    int channels;
};
constexpr TagSeed TAG_SEEDS[] = {
    {"2CHN", 2},  {"4CHN", 4},  {"M.K.", 4},  {"M!K!", 4},  {"FLT4", 4},  {"FLT8", 8},  {"OCTA", 8},
    {"6CHN", 6},  {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14}, {"16CH", 16}, {"18CH", 18},
    {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26}, {"28CH", 28}, {"30CH", 30}, {"32CH", 32},
};

constexpr int HEADER_BYTES = 1084;
constexpr int ROWS_PER_PATTERN = 64;
constexpr int CELL_BYTES = 4;

// One cell as stored in a module file.
struct Cell {
    int sample;
    int period;
    int command;
    int parameter;
};

class ModuleWriter {
public:
    ModuleWriter(const char* tag, int channels, int patterns) : channels_(channels), bytes_(HEADER_BYTES, 0)
    {
        const std::string title = std::string("seed ") + tag;
        std::copy(title.begin(), title.end(), bytes_.begin());
        std::copy(tag, tag + 4, bytes_.begin() + 1080);
        bytes_.resize(HEADER_BYTES + std::size_t(patterns) * channels * ROWS_PER_PATTERN * CELL_BYTES, 0);
    }

    // Sample slot 1..31 with its header fields in bytes (lengths even).
    void set_sample(int slot, int length, int finetune, int volume, int loop_start, int loop_length)
    {
        const std::size_t at = 20 + 30 * std::size_t(slot - 1);
        put_word(at + 22, length / 2);
        bytes_[at + 24] = std::uint8_t(finetune);
        bytes_[at + 25] = std::uint8_t(volume);
        put_word(at + 26, loop_start / 2);
        put_word(at + 28, loop_length / 2);
        lengths_[slot] = length;
    }

    void set_orders(std::initializer_list<int> orders, int restart)
    {
        bytes_[950] = std::uint8_t(orders.size());
        bytes_[951] = std::uint8_t(restart);
        int i = 0;
        for (int order : orders) {
            bytes_[952 + i++] = std::uint8_t(order);
        }
    }

    void set_cell(int pattern, int row, int channel, Cell cell)
    {
        const std::size_t at =
            HEADER_BYTES +
            ((std::size_t(pattern) * ROWS_PER_PATTERN + row) * channels_ + channel) * CELL_BYTES;
        bytes_[at + 0] = std::uint8_t((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F));
        bytes_[at + 1] = std::uint8_t(cell.period & 0xFF);
        bytes_[at + 2] = std::uint8_t(((cell.sample & 0x0F) << 4) | (cell.command & 0x0F));
        bytes_[at + 3] = std::uint8_t(cell.parameter);
    }

    // The image: header, patterns, then the sample data of every slot in order (a rising and falling ramp).
    std::vector<std::uint8_t> finish() const
    {
        std::vector<std::uint8_t> image = bytes_;
        for (int slot = 1; slot <= 31; ++slot) {
            for (int i = 0; i < lengths_[slot]; ++i) {
                const int phase = (i * 8) % 256;
                image.push_back(std::uint8_t(phase < 128 ? phase * 2 - 128 : 383 - phase * 2));
            }
        }
        return image;
    }

private:
    void put_word(std::size_t at, int value)
    {
        bytes_[at] = std::uint8_t(value >> 8);
        bytes_[at + 1] = std::uint8_t(value);
    }

    int channels_;
    std::vector<std::uint8_t> bytes_;
    std::array<int, 32> lengths_{};
};

// Notes of every effect on pattern 0 and the song-level commands on pattern 1, at speeds that reach all of
// them within the target's 304 ticks: pattern 0 at speed 2 to its break at row 50 (D32, into pattern 1 at row
// 32), then pattern 1 from row 0 at speed 3: a loop of rows 1 to 4, a pattern delay, a tempo command the
// player ignores, and on row 7 a jump (B00) whose row a loop on the next channel takes back, which leaves the
// order outside the table until the next row; the second time through, the jump goes to order 0.
std::vector<std::uint8_t> make_tag_seed(const TagSeed& seed)
{
    ModuleWriter module(seed.tag, seed.channels, 2);
    module.set_sample(1, 64, 0, 64, 0, 0);      // one-shot
    module.set_sample(2, 128, 3, 48, 32, 64);   // looped, finetune +3
    module.set_sample(3, 32, 0x1E, 70, 0, 32);  // looped to its end, volume above 64, finetune -2
    module.set_orders({0, 1, 1}, 1);

    const Cell first_pattern[] = {
        {1, 428, 0x0, 0x47}, {2, 214, 0x1, 0x04}, {3, 856, 0x2, 0x08}, {1, 113, 0x3, 0x08},
        {2, 320, 0x4, 0x8F}, {1, 0, 0x5, 0x21},   {0, 0, 0x6, 0x12},   {2, 254, 0x7, 0x44},
        {1, 508, 0x9, 0x02}, {3, 0, 0xA, 0x0F},   {2, 170, 0xC, 0x50}, {1, 3424, 0xE, 0x12},
        {2, 28, 0xE, 0x93},  {3, 404, 0xE, 0xC3}, {1, 360, 0xE, 0xD2}, {2, 285, 0xE, 0x42},
    };
    int i = 0;
    for (const Cell& cell : first_pattern) {
        module.set_cell(0, (i * 3) % ROWS_PER_PATTERN, i % seed.channels, cell);
        ++i;
    }
    module.set_cell(0, 1, 0, {0, 0, 0xF, 0x02});
    module.set_cell(0, 50, 0, {0, 0, 0xD, 0x32});
    module.set_cell(1, 0, 0, {1, 428, 0xF, 0x03});
    module.set_cell(1, 1, 0, {0, 0, 0xE, 0x60});
    module.set_cell(1, 4, 0, {2, 214, 0xE, 0x62});
    module.set_cell(1, 5, 0, {0, 0, 0xE, 0xE2});
    module.set_cell(1, 6, 0, {3, 0, 0xF, 0x20});
    module.set_cell(1, 7, 0, {0, 0, 0xB, 0x00});
    module.set_cell(1, 7, 1, {0, 0, 0xE, 0x61});
    return module.finish();
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "vesperine-fuzz-seeds: %s cannot be written\n", path.c_str());
        return false;
    }
    return true;
}

bool write_loader_seeds(const std::filesystem::path& dir, const char* demo_module)
{
    int index = 0;
    for (const TagSeed& seed : TAG_SEEDS) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d-%s.mod", index++, seed.tag);
        if (!write_file(dir / name, make_tag_seed(seed))) {
            return false;
        }
    }
    std::vector<std::uint8_t> stop = make_tag_seed({"STOP", 4});
    std::vector<std::uint8_t> unknown = make_tag_seed({"ABCD", 4});
    if (!write_file(dir / "STOP.mod", stop) || !write_file(dir / "unknown.mod", unknown)) {
        return false;
    }
    if (demo_module != nullptr) {
        std::error_code error;
        std::filesystem::copy_file(demo_module, dir / "demo.mod",
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "vesperine-fuzz-seeds: %s: %s\n", demo_module, error.message().c_str());
            return false;
        }
    }
    return true;
}

// The effects' seeds: the show's own calls, small and odd rectangles, and calls each effect refuses.
bool write_effects_seeds(const std::filesystem::path& dir)
{
    FuzzInputWriter clip;
    clip.u8(7);
    clip.u8(OP_CLIP).i32(10).u8(0x93).f32(4.25f).f32(1.0f).u8(0).i32(40).i32(0);
    clip.u8(OP_CLIP).i32(1).u8(0xFF).f32(0.0f).f32(2.5f).u8(0).i32(80).i32(16);
    clip.u8(OP_CLIP).i32(10).u8(0x11).f32(0.0f).f32(1.0f).u8(1).i32(120).i32(16);
    clip.u8(OP_CLIP).i32(80).u8(0x42).f32(-3.0e9f).f32(1.0f).u8(0).i32(2000000000).i32(0);
    clip.u8(OP_CLIP).i32(0).u8(0x01).f32(1.0f).f32(1.0f).u8(0).i32(2000000040).i32(0);

    FuzzInputWriter picture;
    picture.u8(3);
    picture.u8(OP_PICTURE).i32(180).i32(100).i32(5).i32(40);
    picture.u8(OP_PICTURE).i32(0).i32(0).i32(10).i32(0);
    picture.u8(OP_PICTURE).i32(200).i32(190).i32(9).i32(33);
    picture.u8(OP_PICTURE).i32(-100).i32(-20).i32(0).i32(1);
    picture.u8(OP_PICTURE).i32(10).i32(10).i32(11).i32(1);

    FuzzInputWriter blur;
    blur.u8(1);
    blur.u8(OP_BLUR).u16(64000).u16(64000).i32(0).i32(0).i32(0).i32(0).i32(320).i32(200).i32(320).i32(35);
    blur.u8(OP_BLUR).u16(1000).u16(1000).i32(3).i32(2).i32(1).i32(1).i32(5).i32(7).i32(40).i32(4);
    blur.u8(OP_BLUR).u16(640).u16(640).i32(0).i32(0).i32(0).i32(0).i32(1).i32(640).i32(1).i32(639);
    blur.u8(OP_BLUR).u16(100).u16(100).i32(0).i32(0).i32(0).i32(0).i32(10).i32(10).i32(10).i32(1);
    blur.u8(OP_BLUR).u16(100).u16(100).i32(0).i32(0).i32(0).i32(0).i32(10).i32(10).i32(10).i32(0);
    blur.u8(OP_BLUR).u16(100).u16(99).i32(0).i32(0).i32(0).i32(0).i32(10).i32(10).i32(10).i32(3);

    FuzzInputWriter zoom;
    zoom.u8(9);
    zoom.u8(OP_ROTOZOOM).i32(250).i32(250).i32(0);
    zoom.u8(OP_ROTOZOOM).i32(245).i32(245).i32(0);
    zoom.u8(OP_ROTOZOOM).i32(250).i32(250).i32(1);
    zoom.u8(OP_ROTOZOOM).i32(256).i32(256).i32(0);
    zoom.u8(OP_ROTOZOOM).i32(-5000).i32(3).i32(45);
    zoom.u8(OP_ZOOM_FEEDBACK).u8(1).i32(250).i32(0);
    zoom.u8(OP_ZOOM_FEEDBACK).u8(0).i32(245).i32(0);
    zoom.u8(OP_ZOOM_FEEDBACK).u8(0).i32(250).i32(1);

    FuzzInputWriter frame;
    frame.u8(0);
    frame.u8(OP_LENS).i32(50).i32(40);
    frame.u8(OP_CLIP).i32(63).u8(0x3C).f32(12.5f).f32(1.0f).u8(0).i32(1000).i32(0);
    frame.u8(OP_PICTURE).i32(60).i32(150).i32(2).i32(50);
    frame.u8(OP_BLUR).u16(64000).u16(64000).i32(0).i32(0).i32(0).i32(0).i32(320).i32(200).i32(320).i32(10);
    frame.u8(OP_GLOW).i32(20).i32(50).i32(12);
    frame.u8(OP_GLOW).i32(32).i32(244).i32(0);
    frame.u8(OP_GLOW).i32(7).i32(1).i32(1);
    frame.u8(OP_DUST).i32(100);
    frame.u8(OP_ROLL).f32(40000.25f);
    frame.u8(OP_LENS).i32(0).i32(0);
    frame.u8(OP_ROLL).f32(0.5f);

    return write_file(dir / "clip", clip.bytes()) && write_file(dir / "picture", picture.bytes()) &&
           write_file(dir / "blur", blur.bytes()) && write_file(dir / "rotozoom", zoom.bytes()) &&
           write_file(dir / "frame", frame.bytes());
}

// The mixer's seeds: the show's four voices at tracker periods, 32 voices of every kind, and voices at the
// edges of their loops and samples.
bool write_mixer_seeds(const std::filesystem::path& dir)
{
    // u16 length, u16 loop start, u16 loop length, u8 flags, u8 volume, i32 position, fraction, step,
    // fraction.
    const auto voice = [](FuzzInputWriter& w, std::uint16_t length, std::uint16_t loop_start,
                          std::uint16_t loop_length, std::uint8_t flags, std::uint8_t volume,
                          std::int32_t pos, std::int32_t step, std::uint32_t step_frac) {
        w.u16(length).u16(loop_start).u16(loop_length).u8(flags).u8(volume).i32(pos).i32(0x12345600);
        w.i32(step).i32(static_cast<std::int32_t>(step_frac));
    };
    FuzzInputWriter show;
    show.u8(3).u8(64).i32(6).u16(179).u8(1).u16(1075).u16(4096);
    voice(show, 16384, 1024, 15360, 7, 48, 0, 0, 0x1A000000u);
    voice(show, 8000, 0, 0, 6, 64, 10, 0, 0x35000000u);
    voice(show, 300, 100, 200, 7, 32, 250, 0, 0xB6000000u);
    voice(show, 64, 32, 32, 7, 255, 40, 0, 0xF0000000u);

    FuzzInputWriter many;
    many.u8(31).u8(252).i32(0x66666666).u16(256).u8(3).u16(4000).u16(11).u16(1075).u16(61500);
    for (int i = 0; i < 32; ++i) {
        const auto length = static_cast<std::uint16_t>(17 + 977 * i);
        voice(many, length, static_cast<std::uint16_t>(length / 3), static_cast<std::uint16_t>(length / 2),
              static_cast<std::uint8_t>(i % 8), static_cast<std::uint8_t>(i * 9), i * 37, i % 5 == 0 ? -1 : 0,
              static_cast<std::uint32_t>(i) * 0x07654300u);
    }

    FuzzInputWriter edges;
    edges.u8(5).u8(252).i32(0x15).u16(0).u8(0).u16(2000);
    voice(edges, 16, 0, 15, 7, 64, 15, 0, 0xF0000000u);  // a loop of exactly one window
    voice(edges, 15, 0, 14, 7, 64, 3, 0, 0x80000000u);   // a loop too short for one
    voice(edges, 40, 39, 0, 7, 64, 38, 0, 0x40000000u);  // an empty loop
    voice(edges, 17, 0, 0, 6, 64, 0, 0, 0xFFFFFF00u);    // a one-shot sample that ends and parks
    voice(edges, 500, 0, 0, 0, 64, 0, -3, 0);            // a backward step
    voice(edges, 500, 400, 99, 1, 255, 0, 1, 0);         // the loudest voice, a step of one

    return write_file(dir / "show", show.bytes()) && write_file(dir / "many", many.bytes()) &&
           write_file(dir / "edges", edges.bytes());
}

// The renderer's seeds: the loader's modules under settings of every kind (the song's tempo and a fixed rate,
// mono and stereo at the edges of the separation, the loops ending the render or not).
bool write_render_seeds(const std::filesystem::path& dir, const char* demo_module)
{
    // flags, separation, tick rate - 1, loops - 1, master volume, seconds - 1
    constexpr std::array<std::array<std::uint8_t, 6>, 5> SETTINGS = {{
        {1 | 2 | 4, 70, 0, 0, 64, 7},
        {2, 0, 40, 1, 64, 3},
        {1 | 2, 100, 0, 2, 32, 2},
        {0, 0, 40, 0, 64, 7},
        {1 | 4, 0, 0, 1, 0, 5},
    }};
    std::vector<std::vector<std::uint8_t>> modules = {make_tag_seed({"M.K.", 4}), make_tag_seed({"8CHN", 8}),
                                                      make_tag_seed({"32CH", 32})};
    if (demo_module != nullptr) {
        std::ifstream in(demo_module, std::ios::binary);
        modules.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
        if (!in) {
            std::fprintf(stderr, "vesperine-fuzz-seeds: %s cannot be read\n", demo_module);
            return false;
        }
    }
    for (std::size_t m = 0; m < modules.size(); ++m) {
        for (std::size_t k = 0; k < SETTINGS.size(); ++k) {
            std::vector<std::uint8_t> input(SETTINGS[k].begin(), SETTINGS[k].end());
            input.insert(input.end(), modules[m].begin(), modules[m].end());
            if (!write_file(dir / ("module" + std::to_string(m) + "-settings" + std::to_string(k)), input)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        std::fprintf(
            stderr,
            "usage: vesperine-fuzz-seeds OUTPUT-FOLDER [DEMO-MODULE]\n"
            "Writes the fuzz targets' seeds into OUTPUT-FOLDER/TARGET, for the targets loader, effects\n"
            "and mixer.\n");
        return argc < 2 || argc > 3 ? 2 : 0;
    }
    const std::filesystem::path out = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out / "loader", error);
    for (const char* target : {"effects", "mixer", "render"}) {
        if (!error) {
            std::filesystem::create_directories(out / target, error);
        }
    }
    if (error) {
        std::fprintf(stderr, "vesperine-fuzz-seeds: %s: %s\n", out.c_str(), error.message().c_str());
        return 1;
    }
    if (!write_loader_seeds(out / "loader", argc == 3 ? argv[2] : nullptr) ||
        !write_effects_seeds(out / "effects") || !write_mixer_seeds(out / "mixer") ||
        !write_render_seeds(out / "render", argc == 3 ? argv[2] : nullptr)) {
        return 1;
    }
    return 0;
}
