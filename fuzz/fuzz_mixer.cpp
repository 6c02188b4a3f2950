// Fuzz target: the mixer's vector and wide paths against its scalar reference. Any voices (1 to 32, at any
// position, step, loop and volume) are mixed by both paths, in mono, on two sides and in stereo, through
// chunks of any length; the samples and the voices left must be equal.
//
// Input (fuzz_input.h reads it, little-endian): u8 voices (1 + v % 32), u8 master volume (% 253), i32 the
// voices on the right side, u16 the stereo share (% 257), u8 chunks (1 + c % 4), each u16 samples (% 4096, or
// the accumulator's size plus the excess over 60000), then for each voice:
//   u16 length, u16 loop start, u16 loop length, u8 flags, u8 volume (the player's range), i32 position,
//   i32 fraction, i32 step, i32 step fraction
// flags: bit 0 looped; bit 1 a step below one sample point (the step's whole part 0); bit 2 a position
// inside the bytes the voice reads. Each sample's data is a heap buffer of exactly the bytes the voice may
// read, so that AddressSanitizer sees a read past them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "sound/mixer.h"
#include "sound/voice_driver.h"

namespace {

constexpr std::int32_t MAX_CHUNKS = 4;
constexpr std::int32_t SHORT_CHUNK = 4096;
constexpr std::int32_t LONG_CHUNK_CODE = 60000;
constexpr std::int32_t MAX_CHUNK = MIX_ACCUMULATOR_SIZE + 65535 - LONG_CHUNK_CODE;

struct Outputs {
    std::array<std::int16_t, MAX_CHUNKS * MAX_CHUNK> mono;
    std::array<std::int32_t, MAX_CHUNKS * MAX_CHUNK> left;
    std::array<std::int32_t, MAX_CHUNKS * MAX_CHUNK> right;
    std::array<std::int16_t, 2 * MAX_CHUNKS * MAX_CHUNK> stereo;
};
Outputs outputs[2];

// The bytes every sample starts with: the same noise for every input, made once.
const std::vector<std::int8_t>& sample_bytes()
{
    static const std::vector<std::int8_t> bytes = [] {
        std::vector<std::int8_t> noise(2 * 65536);
        for (std::uint32_t k = 0; k < noise.size(); ++k) {
            noise[k] = static_cast<std::int8_t>(k * 2654435761u >> 24);
        }
        return noise;
    }();
    return bytes;
}

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_mixer: %s\n", what);
        std::abort();
    }
}

bool same_voice(const Voice& a, const Voice& b)
{
    return a.pos == b.pos && a.pos_frac == b.pos_frac && a.step == b.step && a.step_frac == b.step_frac;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!vector_mix_available()) {
        return 0;
    }
    FuzzInput in(data, size);
    clear_voice_driver();
    set_device_rate(44100);
    reset_voices();
    const std::int32_t voices = 1 + in.take_u8() % MAX_VOICES;
    set_channel_count(voices);
    set_master_volume(in.take_u8() % (MAX_MASTER_VOLUME + 1));
    const auto right_voices = static_cast<std::uint32_t>(in.take_i32());
    const std::int32_t near_share = in.take_u16() % ((1 << STEREO_SHARE_BITS) + 1);
    std::array<std::int32_t, MAX_CHUNKS> chunks{};
    const std::int32_t chunk_count = 1 + in.take_u8() % MAX_CHUNKS;
    for (std::int32_t c = 0; c < chunk_count; ++c) {
        // Mostly a few device buffers' worth; past 60000, beyond the accumulator's size.
        const std::int32_t length = in.take_u16();
        chunks[static_cast<std::size_t>(c)] =
            length > LONG_CHUNK_CODE ? MIX_ACCUMULATOR_SIZE + length - LONG_CHUNK_CODE : length % SHORT_CHUNK;
    }

    std::vector<std::unique_ptr<std::int8_t[]>> samples;
    std::array<Voice, MAX_VOICES> start{};
    for (std::int32_t i = 0; i < voices; ++i) {
        const std::uint32_t length = in.take_u16();
        const std::uint32_t loop_start = in.take_u16();
        const std::uint32_t loop_end = loop_start + in.take_u16();
        const std::uint8_t flags = in.take_u8();
        const bool looped = (flags & 1) != 0;
        const std::int32_t volume = in.take_u8();
        // What the scalar loop may read: 0..loop_end looped (loop_start + 1 after a wrap of an empty loop),
        // 0..length - 1 once.
        const std::uint32_t readable = looped ? std::max(loop_end, loop_start + 1) + 1 : std::max(length, 1u);
        auto bytes = std::make_unique<std::int8_t[]>(readable);
        std::memcpy(bytes.get(), sample_bytes().data(), readable);
        define_sample(i, bytes.get(), length, loop_start, loop_end, looped ? 1 : 0);
        samples.push_back(std::move(bytes));
        select_voice(i);
        play_sample(i);
        set_volume(volume);

        Voice& voice = start[static_cast<std::size_t>(i)];
        voice.pos = static_cast<std::uint32_t>(in.take_i32());
        voice.pos_frac = static_cast<std::uint32_t>(in.take_i32());
        voice.step = in.take_i32();
        voice.step_frac = static_cast<std::uint32_t>(in.take_i32());
        if ((flags & 2) != 0) {
            voice.step = 0;
        }
        if ((flags & 4) != 0) {
            voice.pos %= readable;
        }
    }
    mix_chunk(outputs[0].mono.data(), 0);  // the take-over of the voices as played
    for (std::int32_t i = 0; i < voices; ++i) {
        Voice& voice = mix_voice_record(i);
        const Voice& given = start[static_cast<std::size_t>(i)];
        voice.pos = given.pos;
        voice.pos_frac = given.pos_frac;
        voice.step = given.step;
        voice.step_frac = given.step_frac;
        start[static_cast<std::size_t>(i)] = voice;
    }

    enum class Mode { mono, sides, stereo };
    for (const Mode mode : {Mode::mono, Mode::sides, Mode::stereo}) {
        std::array<std::array<Voice, MAX_VOICES>, 3> after{};
        for (int p = 0; p < 3; ++p) {
            const MixPath path = p == 0 ? MixPath::scalar : p == 1 ? MixPath::vector : MixPath::wide;
            if (set_mix_path(path) != path) {
                require(path == MixPath::wide, "the path was not taken");
                after[2] = after[1];  // no wide path on this machine
                continue;
            }
            for (std::int32_t i = 0; i < voices; ++i) {
                mix_voice_record(i) = start[static_cast<std::size_t>(i)];
            }
            Outputs& out = outputs[p == 0 ? 0 : 1];
            std::size_t at = 0;
            for (std::int32_t c = 0; c < chunk_count; ++c) {
                const std::int32_t part = chunks[static_cast<std::size_t>(c)];
                if (mode == Mode::mono) {
                    mix_chunk(out.mono.data() + at, part);
                } else if (mode == Mode::sides) {
                    mix_chunk_sides(out.left.data() + at, out.right.data() + at, right_voices, part);
                } else {
                    mix_chunk_stereo(out.stereo.data() + 2 * at, right_voices, near_share, part);
                }
                at += static_cast<std::size_t>(part);
            }
            for (std::int32_t i = 0; i < voices; ++i) {
                after[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)] = mix_voice(i);
            }
            if (p != 0) {
                // memcmp, not an element loop: the fuzzer's comparison tracing would cost it most of its
                // time.
                const auto same = [at](const auto& a, const auto& b, std::size_t scale = 1) {
                    return std::memcmp(a.data(), b.data(), scale * at * sizeof a[0]) == 0;
                };
                require(mode == Mode::mono ? same(out.mono, outputs[0].mono)
                        : mode == Mode::sides
                            ? same(out.left, outputs[0].left) && same(out.right, outputs[0].right)
                            : same(out.stereo, outputs[0].stereo, 2),
                        "the paths' samples differ");
            }
        }
        for (std::int32_t i = 0; i < voices; ++i) {
            const auto v = static_cast<std::size_t>(i);
            require(same_voice(after[0][v], after[1][v]) && same_voice(after[0][v], after[2][v]),
                    "the paths leave a voice at different places");
        }
    }
    set_mix_path(MixPath::wide);
    // The voices point into the samples, which go now.
    clear_voice_driver();
    return 0;
}
