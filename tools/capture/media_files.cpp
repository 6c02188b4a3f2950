// The capture's video file.
#include "tools/capture/media_files.h"

#include <cstring>

#include "show/presenter.h"

void screen_luma(const Canvas* canvas, std::uint8_t* luma)
{
    static_assert(SCREEN_LUMA_BYTES == SCREEN_WIDTH * SCREEN_HEIGHT);
    std::memset(luma, 0, SCREEN_LUMA_BYTES);
    if (canvas == nullptr) {
        return;
    }
    // Every palette entry is c x 0x010101, and the dimmed line halves each byte of it: the lowest byte of a
    // screen pixel is its grey value. The bands above and below stay black.
    static std::uint32_t screen[SCREEN_WIDTH * SCREEN_HEIGHT];
    draw_canvas_lines(*canvas, reinterpret_cast<std::uint8_t*>(screen), SCREEN_PITCH);
    constexpr int FIRST = SCREEN_BAND_LINES * SCREEN_WIDTH;
    constexpr int LAST = (SCREEN_HEIGHT - SCREEN_BAND_LINES) * SCREEN_WIDTH;
    for (int i = FIRST; i < LAST; ++i) {
        luma[i] = static_cast<std::uint8_t>(screen[i] & 0xFF);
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
