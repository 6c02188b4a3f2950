// The capture's output files, each renamed into place only once it is complete.
#include "tools/capture/media_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "show/presenter.h"

void screen_luma(const Canvas* canvas, std::uint8_t* luma)
{
    static_assert(SCREEN_LUMA_BYTES == SCREEN_WIDTH * SCREEN_HEIGHT);
    if (canvas == nullptr) {
        std::memset(luma, 0, SCREEN_LUMA_BYTES);
        return;
    }
    // Every palette entry is c x 0x010101: its lowest byte is the grey value; the dimmed line below halves
    // it.
    const Palette& palette = grey_palette();
    std::uint8_t grey[256];
    for (int i = 0; i < 256; ++i) {
        grey[i] = static_cast<std::uint8_t>(palette[static_cast<std::size_t>(i)] & 0xFF);
    }
    constexpr int BAND_BYTES = SCREEN_BAND_LINES * SCREEN_WIDTH;
    std::memset(luma, 0, BAND_BYTES);
    std::memset(luma + SCREEN_LUMA_BYTES - BAND_BYTES, 0, BAND_BYTES);
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        std::uint8_t* even = luma + BAND_BYTES + 2 * r * SCREEN_WIDTH;
        std::uint8_t* odd = even + SCREEN_WIDTH;
        const std::uint8_t* source = canvas->data() + r * CANVAS_WIDTH;
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            const std::uint8_t v = grey[source[x]];
            even[2 * x] = v;
            even[2 * x + 1] = v;
            odd[2 * x] = static_cast<std::uint8_t>(v >> 1);
            odd[2 * x + 1] = static_cast<std::uint8_t>(v >> 1);
        }
    }
}

bool Y4mWriter::open(const std::string& path)
{
    return file_.open(path) && file_.write(Y4M_STREAM_HEADER, sizeof Y4M_STREAM_HEADER - 1);
}

bool Y4mWriter::write(const Canvas* canvas)
{
    static std::uint8_t luma[SCREEN_LUMA_BYTES];
    screen_luma(canvas, luma);
    return file_.write(Y4M_FRAME_HEADER, sizeof Y4M_FRAME_HEADER - 1) && file_.write(luma, SCREEN_LUMA_BYTES);
}

bool Y4mWriter::finish()
{
    return file_.commit();
}

std::string write_canvas_pgm(const std::string& dir, std::int32_t clock, const Canvas& canvas)
{
    char name[32];
    std::snprintf(name, sizeof name, "/canvas-%05d.pgm", static_cast<int>(clock));
    OutputFile file;
    static constexpr const char* HEADER = PGM_CANVAS_HEADER;
    if (!file.open(dir + name, false) || !file.write(HEADER, std::strlen(HEADER)) ||
        !file.write(canvas.data(), canvas.size()) || !file.commit()) {
        return file.error();
    }
    return {};
}
