// The signatures of the other module formats, each as the format's own header places it.
#include "tools/modrender/other_formats.h"

#include <cstring>

namespace {

bool has_text(const std::uint8_t* image, std::size_t size, std::size_t at, const char* text)
{
    const std::size_t length = std::strlen(text);
    return size >= at + length && std::memcmp(image + at, text, length) == 0;
}

// The layout of the tracker modules before tags: a 20-byte title, 15 sample headers of 30 bytes, the song
// length, a restart byte, the 128-entry order table, then 1024-byte patterns of four channels and the
// samples.
constexpr std::size_t OLD_SAMPLES = 15;
constexpr std::size_t OLD_SAMPLE_HEADERS = 20;
constexpr std::size_t OLD_SONG_LENGTH = OLD_SAMPLE_HEADERS + 30 * OLD_SAMPLES;  // 470
constexpr std::size_t OLD_ORDERS = OLD_SONG_LENGTH + 2;
constexpr std::size_t OLD_HEADER_BYTES = OLD_ORDERS + 128;  // 600
constexpr std::size_t OLD_PATTERN_BYTES = 4 * 64 * 4;

// A header whose every field is in range, announcing no more than the file holds: random bytes pass each of
// the fifteen volume checks one time in four, so none pass them all.
bool looks_like_15_sample_module(const std::uint8_t* image, std::size_t size)
{
    if (size < OLD_HEADER_BYTES) {
        return false;
    }
    const std::size_t song_length = image[OLD_SONG_LENGTH];
    if (song_length < 1 || song_length > 128) {
        return false;
    }
    std::size_t patterns = 0;
    for (std::size_t i = 0; i < 128; ++i) {
        const std::size_t pattern = image[OLD_ORDERS + i];
        if (pattern > 63) {
            return false;
        }
        patterns = pattern + 1 > patterns ? pattern + 1 : patterns;
    }
    std::size_t announced = OLD_HEADER_BYTES + patterns * OLD_PATTERN_BYTES;
    for (std::size_t s = 0; s < OLD_SAMPLES; ++s) {
        const std::uint8_t* header = image + OLD_SAMPLE_HEADERS + 30 * s;
        if (header[24] > 15 || header[25] > 64) {  // finetune, volume
            return false;
        }
        announced += 2 * ((std::size_t{header[22]} << 8) | header[23]);
    }
    return announced <= size;
}

}  // namespace

const char* name_other_module_format(const std::uint8_t* image, std::size_t size)
{
    if (has_text(image, size, 0, "Extended Module: ")) {
        return "XM";
    }
    if (has_text(image, size, 44, "SCRM")) {
        return "S3M";
    }
    if (has_text(image, size, 0, "IMPM")) {
        return "IT";
    }
    if (has_text(image, size, 0, "MTM") && size > 3 && image[3] <= 0x10) {  // the version byte, 1.0 at most
        return "MTM";
    }
    if (looks_like_15_sample_module(image, size)) {
        return "15-sample";
    }
    return nullptr;
}
