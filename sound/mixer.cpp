// The software mixer: take-over of the pending voices, fixed-point resampling, volume, summing and clipping.
#include "sound/mixer.h"

#include <algorithm>
#include <array>

#include "sound/mixer_simd.h"

namespace {

constexpr std::int32_t SAMPLE_MIN = -32768;
constexpr std::int32_t SAMPLE_MAX = 32767;
// Increments below this (2^16 whole sample points) go in runs without a per-sample test; run x increment then
// stays far below 2^64. Higher ones, and backward ones (the top bit set), take every step with its test.
constexpr std::uint64_t RUN_INCREMENT_LIMIT = std::uint64_t{1} << 48;

// Voices mixed together in one pass over the samples, their positions held in registers.
constexpr std::int32_t GROUP_SIZE = 4;

// A voice while it is mixed: its fields as the loops use them, and how many of its next steps need no test.
struct Track {
    const std::int8_t* data;
    std::uint64_t position;
    std::uint64_t increment;
    std::int32_t gain;
    bool looped;
    std::uint32_t loop_end;
    std::uint64_t restart;  // loop_start + 1, fraction 0
    std::uint32_t length;
    bool bounded;        // last is meaningful: looped, or one-shot with length > 0
    std::uint64_t last;  // the highest position read without a wrap or an end
    std::int32_t run;    // steps from here that stay at or below last
    // The vector path's pattern of a block of BLOCK steps at this increment (block_increment): the whole
    // sample points that steps 1..BLOCK add, and the fractions of the position above which step k carries one
    // more.
    bool blocks;         // the track may be mixed in blocks
    bool pattern_built;  // the pattern is that of pattern_increment
    std::uint64_t pattern_increment;
    std::uint64_t block_increment;
    std::array<std::uint8_t, 16> block_offsets;
    std::array<std::uint32_t, 16> block_thresholds;
    std::uint32_t window_limit;  // the last window start that reads no byte past last
    // A track that reads fewer than 16 bytes (0..last) reads them from here, copied and padded with zeros.
    bool small;
    std::array<std::int8_t, 16> small_window;
    // A short loop laid out (lay_out_loop): the track plays the copy, and its position is counted from the
    // loop's first byte, loop_first, in the copy; the voice's position is that modulo loop_turn.
    bool laid_out;
    std::uint32_t loop_first;
    std::uint32_t loop_turn;
};

// The vector path plays a loop of at most LOOP_TURN_MAX bytes from a copy of it laid end to end, as many
// times as fit in LOOP_COPY_BYTES: a wrap every copy, not every turn, so that the stretches without a test
// are long (a song's short loops otherwise cut them to a few dozen samples).
constexpr std::uint32_t LOOP_TURN_MAX = 512;
constexpr std::uint32_t LOOP_COPY_BYTES = 2048;

// One voice's laid out loop, kept from chunk to chunk while the loop's bytes stay the same.
struct LoopCopy {
    std::uint32_t turn = 0;  // 0: nothing laid out
    std::uint32_t laid = 0;  // bytes laid out: whole turns
    std::array<std::int8_t, LOOP_COPY_BYTES> bytes{};
};

// Output samples per block of the vector path: one 16-byte window of sample data per track.
constexpr std::int32_t BLOCK = 16;
// Increments up to 15/16 of a sample point keep the reads of a block within the 16 bytes from the block's
// first position: at most BLOCK x increment plus its fraction, under 16.
constexpr std::uint64_t BLOCK_INCREMENT_LIMIT = (std::uint64_t{BLOCK - 1} << 32) / BLOCK;

// True where this machine runs the wide path (a processor with AVX2).
bool wide_mix_available()
{
#if MIX_WIDE
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && vector_mix_available();
#else
    return false;
#endif
}

MixPath widest_mix_path()
{
    return wide_mix_available() ? MixPath::wide : vector_mix_available() ? MixPath::vector : MixPath::scalar;
}

struct MixerState {
    std::array<std::int32_t, MIX_ACCUMULATOR_SIZE> mix_accumulator{};
    std::array<std::int32_t, MIX_ACCUMULATOR_SIZE> right_accumulator{};  // the right side of a stereo mix
    std::array<Track, MAX_VOICES> tracks{};
    std::array<LoopCopy, MAX_VOICES> loop_copies{};  // by voice
    MixPath path = widest_mix_path();
};

MixerState state;

// Copies the pending voice into the mix voice; position and step only when the player set them since the last
// take-over, so that between the player's changes they evolve here alone.
void take_over(std::int32_t index)
{
    const Voice pending = take_pending_voice(index);
    Voice& voice = mix_voice_record(index);
    const Voice kept = voice;
    voice = pending;
    if (pending.pos_changed == 0) {
        voice.pos = kept.pos;
        voice.pos_frac = kept.pos_frac;
    }
    if (pending.step_changed == 0) {
        voice.step = kept.step;
        voice.step_frac = kept.step_frac;
    }
}

// The only place where a sum becomes a sample.
std::int16_t clip_to_sample(std::int32_t sum)
{
    return static_cast<std::int16_t>(std::clamp(sum, SAMPLE_MIN, SAMPLE_MAX));
}

Track start_track(const Voice& voice, std::int32_t gain)
{
    Track t{};
    t.data = voice.data;
    t.position = to_fixed(voice.pos, voice.pos_frac);
    t.increment = to_fixed(static_cast<std::uint32_t>(voice.step), voice.step_frac);
    t.gain = gain;
    t.looped = voice.looped != 0;
    t.loop_end = voice.loop_end;
    t.restart = to_fixed(voice.loop_start + 1, 0);
    t.length = voice.length;
    t.bounded = t.looped || t.length != 0;
    t.last = to_fixed(t.looped ? t.loop_end : t.length - 1, 0xffffffffu);
    return t;
}

void finish_track(const Track& t, Voice& voice)
{
    voice.pos = static_cast<std::uint32_t>(t.position >> 32);
    if (t.laid_out) {
        voice.pos = t.loop_first + voice.pos % t.loop_turn;
    }
    voice.pos_frac = static_cast<std::uint32_t>(t.position);
    voice.step = static_cast<std::int32_t>(t.increment >> 32);
    voice.step_frac = static_cast<std::uint32_t>(t.increment);
}

// Lays out the track's loop when it is short, the track steps less than a sample point at a time and plays
// within the loop already: it then plays the copy instead, which loops back to its first byte after its last
// whole turn. The same bytes come in the same order. A step of less than a point passes the loop's last byte
// before it wraps, so the wrap is from loop_end + 1 to loop_first: the position goes back by exactly one
// turn, as it does in the copy at the copy's end. (Larger steps wrap to loop_first from wherever they land.)
void lay_out_loop(Track& t, LoopCopy& copy)
{
    const auto first = static_cast<std::uint32_t>(t.restart >> 32);
    const auto whole = static_cast<std::uint32_t>(t.position >> 32);
    if (!t.looped || t.increment >> 32 != 0 || first > t.loop_end || whole < first || whole > t.loop_end ||
        t.loop_end - first >= LOOP_TURN_MAX) {
        return;
    }
    const std::uint32_t turn = t.loop_end - first + 1;
    const std::int8_t* const loop = t.data + first;
    if (copy.turn != turn || !std::equal(loop, loop + turn, copy.bytes.data())) {
        copy.turn = turn;
        copy.laid = LOOP_COPY_BYTES / turn * turn;
        // One turn, then what is laid out so far doubled until the copy is full.
        std::copy_n(loop, turn, copy.bytes.data());
        for (std::uint32_t k = turn; k < copy.laid; k *= 2) {
            std::copy_n(copy.bytes.data(), std::min(k, copy.laid - k), copy.bytes.data() + k);
        }
    }
    t.laid_out = true;
    t.loop_first = first;
    t.loop_turn = turn;
    t.data = copy.bytes.data();
    t.position -= to_fixed(first, 0);
    t.loop_end = copy.laid - 1;
    t.restart = 0;
    t.last = to_fixed(t.loop_end, 0xffffffffu);
}

// Steps from the track's position that all stay at or below last, so that none needs the wrap or end test,
// up to limit: forward increments small enough that steps x increment cannot overflow (below 2^16 sample
// points). 0 when the next step must be taken with its test.
std::int32_t steps_without_test(const Track& t, std::int32_t limit)
{
    if (!t.bounded || t.increment >= RUN_INCREMENT_LIMIT || t.position > t.last) {
        return 0;
    }
    if (t.increment == 0) {
        return limit;
    }
    const std::uint64_t steps = (t.last - t.position) / t.increment;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(steps, static_cast<std::uint64_t>(limit)));
}

// One step with its test, and the byte it reads times the gain.
std::int32_t step_with_test(Track& t)
{
    t.position = advance_position(t.position, t.increment);
    if (t.looped) {
        // Unsigned: a position run below 0 is huge and wraps too. The wrap goes to loop_start + 1, so one
        // turn plays loop_start + 1 .. loop_end (the byte at loop_end included), and keeps the fraction.
        if (static_cast<std::uint32_t>(t.position >> 32) > t.loop_end) {
            t.position = t.restart | (t.position & 0xffffffffu);
        }
    } else if (static_cast<std::uint32_t>(t.position >> 32) >= t.length) {
        // Played out: park on the first byte, fraction kept, until the player sets a new period.
        t.position &= 0xffffffffu;
        t.increment = 0;
    }
    return t.data[t.position >> 32] * t.gain;
}

// n steps of up to GROUP_SIZE tracks that need no test, summed per sample: into sums (replacing them when
// FIRST), or, for the only group of a pass, clipped straight into out.
template <int G, bool FIRST, bool OUT>
void mix_group(Track* tracks, std::int32_t* sums, std::int16_t* out, std::int32_t n)
{
    std::uint64_t position[G];
    std::uint64_t increment[G];
    const std::int8_t* data[G];
    std::int32_t gain[G];
    for (int g = 0; g < G; ++g) {
        position[g] = tracks[g].position;
        increment[g] = tracks[g].increment;
        data[g] = tracks[g].data;
        gain[g] = tracks[g].gain;
    }
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t sum = FIRST ? 0 : sums[j];
        // Unrolled, so that the positions stay in registers.
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            position[g] = advance_position(position[g], increment[g]);
            sum += data[g][position[g] >> 32] * gain[g];
        }
        if constexpr (OUT) {
            out[j] = clip_to_sample(sum);
        } else {
            sums[j] = sum;
        }
    }
    for (int g = 0; g < G; ++g) {
        tracks[g].position = position[g];
        tracks[g].run -= n;
    }
}

template <bool FIRST, bool OUT>
void mix_group_of(Track* tracks, std::int32_t count, std::int32_t* sums, std::int16_t* out, std::int32_t n)
{
    switch (count) {
        case 1:
            mix_group<1, FIRST, OUT>(tracks, sums, out, n);
            break;
        case 2:
            mix_group<2, FIRST, OUT>(tracks, sums, out, n);
            break;
        case 3:
            mix_group<3, FIRST, OUT>(tracks, sums, out, n);
            break;
        default:
            mix_group<GROUP_SIZE, FIRST, OUT>(tracks, sums, out, n);
            break;
    }
}

// The next step of each of count tracks, with its test, summed; each gets a new stretch when its run ended
// (remaining: the samples left after this one).
std::int32_t tested_step(Track* tracks, std::int32_t count, std::int32_t remaining)
{
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        Track& t = tracks[i];
        sum += step_with_test(t);
        t.run = t.run > 0 ? t.run - 1 : steps_without_test(t, remaining);
    }
    return sum;
}

// Mixes count tracks (at least one) in stretches in which no track needs a test, all tracks together; at a
// stretch's end, every track takes one step with its test, and those whose stretch ended get a new one. With
// OUT, the mix goes clipped into out[0..n-1], sums being scratch when the tracks make more than one group;
// without, the sums stay in sums[0..n-1], unclipped, and out is not used.
template <bool OUT>
void mix_stretches(Track* tracks, std::int32_t count, std::int32_t* sums, std::int16_t* out, std::int32_t n)
{
    for (std::int32_t i = 0; i < count; ++i) {
        tracks[i].run = steps_without_test(tracks[i], n);
    }
    for (std::int32_t j = 0; j < n;) {
        std::int32_t stretch = n - j;
        for (std::int32_t i = 0; i < count; ++i) {
            stretch = std::min(stretch, tracks[i].run);
        }
        if (stretch > 0) {
            if (OUT && count <= GROUP_SIZE) {
                mix_group_of<true, true>(tracks, count, sums, out + j, stretch);
            } else {
                std::int32_t* const group_sums = OUT ? sums : sums + j;
                mix_group_of<true, false>(tracks, std::min(GROUP_SIZE, count), group_sums, nullptr, stretch);
                for (std::int32_t i = GROUP_SIZE; i < count; i += GROUP_SIZE) {
                    mix_group_of<false, false>(tracks + i, std::min(GROUP_SIZE, count - i), group_sums,
                                               nullptr, stretch);
                }
                if constexpr (OUT) {
                    for (std::int32_t k = 0; k < stretch; ++k) {
                        out[j + k] = clip_to_sample(sums[k]);
                    }
                }
            }
            j += stretch;
            if (j == n) {
                break;
            }
        }
        const std::int32_t sum = tested_step(tracks, count, n - j - 1);
        if constexpr (OUT) {
            out[j] = clip_to_sample(sum);
        } else {
            sums[j] = sum;
        }
        ++j;
    }
}

// Mixes count tracks (at least one) into out[0..n-1], clipped.
void mix_tracks(Track* tracks, std::int32_t count, std::int32_t* sums, std::int16_t* out, std::int32_t n)
{
    mix_stretches<true>(tracks, count, sums, out, n);
}

// The vector path: the tracks four, two or one at a time, each group summed on its own into sums, in
// stretches in which none needs a test and, within those, in blocks of BLOCK samples. In a block, the reads
// of a track lie within 16 bytes from its first position, and which bytes they are follows from the
// position's fraction alone: read k is at the block's first position plus the whole points of k increments,
// plus one where the fraction exceeds a threshold. So a block takes one 16-byte load and one byte shuffle per
// track, and the same bytes as the scalar loop's reads.

// Whether the track may go in blocks, and its pattern for its increment when it may. The window of 16 bytes
// must lie within the bytes the scalar loop may read (0..last), and the gain within 16 bits.
void prepare_blocks(Track& t)
{
    const auto last_index = static_cast<std::uint32_t>(t.last >> 32);
    t.blocks = MIX_SIMD && t.bounded && t.increment <= BLOCK_INCREMENT_LIMIT && t.gain >= INT16_MIN &&
               t.gain <= INT16_MAX;
    if (!t.blocks || (t.pattern_built && t.pattern_increment == t.increment)) {
        return;
    }
    if (!t.pattern_built && last_index < BLOCK - 1) {
        t.small = true;
        t.small_window.fill(0);
        std::copy_n(t.data, last_index + 1, t.small_window.data());
    }
    for (std::int32_t k = 0; k < BLOCK; ++k) {
        // Step k + 1 from a position with fraction f adds the whole part of (k + 1) x increment, and one
        // more where f + its fraction carries: where f > ~fraction.
        const std::uint64_t steps = static_cast<std::uint64_t>(k + 1) * t.increment;
        t.block_offsets[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(steps >> 32);
#if MIX_SIMD
        t.block_thresholds[static_cast<std::size_t>(k)] =
            mix_simd::threshold_lane(~static_cast<std::uint32_t>(steps));
#endif
    }
    t.pattern_built = true;
    t.pattern_increment = t.increment;
    t.block_increment = BLOCK * t.increment;
    t.window_limit = t.small ? 0 : last_index - (BLOCK - 1);
}

#if MIX_SIMD

// A track while it goes in blocks: its position, and its pattern in registers.
struct BlockLane {
    const std::int8_t* data;
    std::uint64_t position;
    std::uint64_t increment;
    std::uint32_t window_limit;
    mix_simd::Bytes offsets;
    mix_simd::Words thresholds[4];
};

// The block's bytes of one track. The window starts at the position's sample point, or earlier where that
// would read past last; offsets and carries stay within it since every read stays at or below last.
MIX_SIMD_TARGET inline mix_simd::Bytes read_block(BlockLane& lane)
{
    using namespace mix_simd;
    const auto whole = static_cast<std::uint32_t>(lane.position >> 32);
    const std::uint32_t start = std::min(whole, lane.window_limit);
    Bytes offsets =
        subtract_bytes(lane.offsets, carries(static_cast<std::uint32_t>(lane.position), lane.thresholds[0],
                                             lane.thresholds[1], lane.thresholds[2], lane.thresholds[3]));
    if (start != whole) {
        offsets = add_to_bytes(offsets, whole - start);
    }
    lane.position += lane.increment;
    return gather(load_bytes(lane.data + start), offsets);
}

// blocks x BLOCK steps of TRACKS tracks (one, two or four) that need no test, summed into sums (replacing
// them when FIRST).
template <int TRACKS, bool FIRST>
MIX_SIMD_TARGET void mix_blocks(Track* tracks, std::int32_t* sums, std::int32_t blocks)
{
    using namespace mix_simd;
    BlockLane lanes[TRACKS];
    for (int i = 0; i < TRACKS; ++i) {
        const Track& t = tracks[i];
        lanes[i] = {t.small ? t.small_window.data() : t.data,
                    t.position,
                    t.block_increment,
                    t.window_limit,
                    load_bytes(t.block_offsets.data()),
                    {load_words(&t.block_thresholds[0]), load_words(&t.block_thresholds[4]),
                     load_words(&t.block_thresholds[8]), load_words(&t.block_thresholds[12])}};
    }
    // The gains of the first and the second pair (for a lone track, unused).
    const PairGains gains[2] = {pair_gains(tracks[0].gain, tracks[TRACKS > 1 ? 1 : 0].gain),
                                pair_gains(tracks[TRACKS > 2 ? 2 : 0].gain, tracks[TRACKS > 2 ? 3 : 0].gain)};
    const std::int32_t lone_gain = tracks[0].gain;  // held here: the stores into sums may alias tracks
    for (std::int32_t b = 0; b < blocks; ++b) {
        if constexpr (TRACKS == 1) {
            store_sums<FIRST>(products(read_block(lanes[0]), lone_gain), sums + b * BLOCK);
            continue;
        }
        Sums s = pair_products(read_block(lanes[0]), read_block(lanes[1]), gains[0]);
        if constexpr (TRACKS == 4) {
            s = add_sums(s, pair_products(read_block(lanes[2]), read_block(lanes[3]), gains[1]));
        }
        store_sums<FIRST>(s, sums + b * BLOCK);
    }
    for (int i = 0; i < TRACKS; ++i) {
        tracks[i].position = lanes[i].position;
        tracks[i].run -= blocks * BLOCK;
    }
}

#endif

#if MIX_WIDE

// A track while it goes two blocks at a time: the first block's position, the fractions of both blocks'
// positions in the halves of fractions, and its pattern in both halves.
struct WideLane {
    const std::int8_t* data;
    std::uint64_t position;
    std::uint64_t increment;  // one block's
    std::uint32_t window_limit;
    __m256i fractions;      // biased as mix_simd::threshold_lane biases, so that they compare as unsigned
    __m256i fraction_step;  // two blocks' in each half: fractions wrap as a position's fraction does
    __m256i offsets;
    __m256i thresholds[4];
};

MIX_WIDE_TARGET WideLane wide_lane(const Track& t)
{
    const auto fraction = static_cast<std::uint32_t>(t.position);
    const auto block_fraction = static_cast<std::uint32_t>(t.block_increment);
    const auto fractions = _mm256_inserti128_si256(
        _mm256_set1_epi32(static_cast<std::int32_t>(mix_simd::threshold_lane(fraction))),
        _mm_set1_epi32(static_cast<std::int32_t>(mix_simd::threshold_lane(fraction + block_fraction))), 1);
    return {t.small ? t.small_window.data() : t.data,
            t.position,
            t.block_increment,
            t.window_limit,
            fractions,
            _mm256_set1_epi32(static_cast<std::int32_t>(2 * block_fraction)),
            mix_wide::load_twice(t.block_offsets.data()),
            {mix_wide::load_twice(&t.block_thresholds[0]), mix_wide::load_twice(&t.block_thresholds[4]),
             mix_wide::load_twice(&t.block_thresholds[8]), mix_wide::load_twice(&t.block_thresholds[12])}};
}

// The next two blocks' bytes of one track, as read_block reads one. Without CLAMP, both blocks must start at
// or below the window limit.
template <bool CLAMP>
MIX_WIDE_TARGET inline __m256i read_two_blocks(WideLane& lane)
{
    const auto whole = static_cast<std::uint32_t>(lane.position >> 32);
    const auto next_whole = static_cast<std::uint32_t>((lane.position + lane.increment) >> 32);
    const std::uint32_t start = CLAMP ? std::min(whole, lane.window_limit) : whole;
    const std::uint32_t next_start = CLAMP ? std::min(next_whole, lane.window_limit) : next_whole;
    __m256i offsets = _mm256_sub_epi8(
        lane.offsets, mix_wide::carries(lane.fractions, lane.thresholds[0], lane.thresholds[1],
                                        lane.thresholds[2], lane.thresholds[3]));
    if (CLAMP && (start != whole || next_start != next_whole)) {
        offsets = _mm256_add_epi8(
            offsets, _mm256_inserti128_si256(_mm256_set1_epi8(static_cast<char>(whole - start)),
                                             _mm_set1_epi8(static_cast<char>(next_whole - next_start)), 1));
    }
    lane.position += 2 * lane.increment;
    lane.fractions = _mm256_add_epi32(lane.fractions, lane.fraction_step);
    return _mm256_shuffle_epi8(mix_wide::load_halves(lane.data + start, lane.data + next_start), offsets);
}

// Pairs of blocks from pair first to pair last (excluded) of TRACKS lanes, summed into sums.
template <int TRACKS, bool FIRST, bool CLAMP>
MIX_WIDE_TARGET inline void mix_pairs_of_blocks(WideLane* lanes, const __m256i* gains, std::int32_t lone_gain,
                                                std::int32_t* sums, std::int32_t first, std::int32_t last)
{
    using namespace mix_wide;
    for (std::int32_t b = first; b < last; ++b) {
        std::int32_t* const at = sums + b * 2 * BLOCK;
        if constexpr (TRACKS == 1) {
            store_sums<FIRST>(products(read_two_blocks<CLAMP>(lanes[0]), lone_gain), at);
            continue;
        }
        Sums s = pair_products(read_two_blocks<CLAMP>(lanes[0]), read_two_blocks<CLAMP>(lanes[1]), gains[0]);
        if constexpr (TRACKS == 4) {
            s = add_sums(s, pair_products(read_two_blocks<CLAMP>(lanes[2]), read_two_blocks<CLAMP>(lanes[3]),
                                          gains[1]));
        }
        store_sums<FIRST>(s, at);
    }
}

// How many of the next blocks of a track start at or below its window limit, up to limit.
std::int32_t blocks_within_window(const Track& t, std::int32_t limit)
{
    const std::uint64_t last_start = to_fixed(t.window_limit, 0xffffffffu);
    if (t.position > last_start) {
        return 0;
    }
    if (t.block_increment == 0) {
        return limit;
    }
    const std::uint64_t blocks = (last_start - t.position) / t.block_increment + 1;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(blocks, static_cast<std::uint64_t>(limit)));
}

// As mix_blocks, two blocks at a time, and an odd last block by mix_blocks. Pairs of blocks that all start
// within their windows go without the clamp of the window's start.
template <int TRACKS, bool FIRST>
MIX_WIDE_TARGET void mix_blocks_wide(Track* tracks, std::int32_t* sums, std::int32_t blocks)
{
    using namespace mix_wide;
    WideLane lanes[TRACKS];
    std::int32_t unclamped = blocks;
    for (int i = 0; i < TRACKS; ++i) {
        lanes[i] = wide_lane(tracks[i]);
        unclamped = std::min(unclamped, blocks_within_window(tracks[i], blocks));
    }
    const __m256i gains[2] = {pair_gains(tracks[0].gain, tracks[TRACKS > 1 ? 1 : 0].gain),
                              pair_gains(tracks[TRACKS > 2 ? 2 : 0].gain, tracks[TRACKS > 2 ? 3 : 0].gain)};
    const std::int32_t lone_gain = tracks[0].gain;
    const std::int32_t pairs = blocks / 2;
    mix_pairs_of_blocks<TRACKS, FIRST, false>(lanes, gains, lone_gain, sums, 0, unclamped / 2);
    mix_pairs_of_blocks<TRACKS, FIRST, true>(lanes, gains, lone_gain, sums, unclamped / 2, pairs);
    for (int i = 0; i < TRACKS; ++i) {
        tracks[i].position = lanes[i].position;
        tracks[i].run -= pairs * 2 * BLOCK;
    }
    if (blocks % 2 != 0) {
        mix_blocks<TRACKS, FIRST>(tracks, sums + pairs * 2 * BLOCK, 1);
    }
}

#endif

// blocks x BLOCK steps of TRACKS tracks by the path in use, vector or wide.
template <int TRACKS, bool FIRST>
void mix_blocks_by_path(Track* tracks, std::int32_t* sums, std::int32_t blocks)
{
#if MIX_WIDE
    if (state.path == MixPath::wide) {
        mix_blocks_wide<TRACKS, FIRST>(tracks, sums, blocks);
        return;
    }
#endif
#if MIX_SIMD
    mix_blocks<TRACKS, FIRST>(tracks, sums, blocks);
#endif
}

// Stretches shorter than this end the mixing of tracks together (they are mixed one by one instead).
constexpr std::int32_t GROUP_STRETCH_MIN = 4 * BLOCK;

// TRACKS tracks (one, two or four) through n samples, summed into sums (replacing them when FIRST).
template <int TRACKS, bool FIRST>
void mix_tracks_in_blocks(Track* tracks, std::int32_t* sums, std::int32_t n)
{
    for (int i = 0; i < TRACKS; ++i) {
        tracks[i].run = steps_without_test(tracks[i], n);
        prepare_blocks(tracks[i]);
    }
    for (std::int32_t j = 0; j < n;) {
        std::int32_t stretch = n - j;
        bool blocks_ok = true;
        for (int i = 0; i < TRACKS; ++i) {
            stretch = std::min(stretch, tracks[i].run);
            blocks_ok = blocks_ok && tracks[i].blocks;
        }
        if constexpr (TRACKS > 1) {
            if (stretch < GROUP_STRETCH_MIN) {
                // Tracks that wrap or end often keep cutting the stretches of the others short: from here on,
                // each goes on its own.
                for (int i = 0; i < TRACKS; ++i) {
                    if (FIRST && i == 0) {
                        mix_tracks_in_blocks<1, true>(tracks, sums + j, n - j);
                    } else {
                        mix_tracks_in_blocks<1, false>(tracks + i, sums + j, n - j);
                    }
                }
                return;
            }
        }
        if (stretch > 0) {
#if MIX_SIMD
            if (blocks_ok && stretch >= BLOCK) {
                const std::int32_t blocks = stretch / BLOCK;
                mix_blocks_by_path<TRACKS, FIRST>(tracks, sums + j, blocks);
                j += blocks * BLOCK;
                stretch -= blocks * BLOCK;
            }
#endif
            if (stretch > 0) {
                mix_group<TRACKS, FIRST, false>(tracks, sums + j, nullptr, stretch);
                j += stretch;
            }
            if (j == n) {
                break;
            }
        }
        const std::int32_t sum = tested_step(tracks, TRACKS, n - j - 1);
        sums[j] = FIRST ? sum : sums[j] + sum;
        ++j;
        // A one-shot track that ended is parked: increment 0, a pattern of its own.
        for (int i = 0; i < TRACKS; ++i) {
            if (tracks[i].increment != tracks[i].pattern_increment) {
                prepare_blocks(tracks[i]);
            }
        }
    }
}

template <int TRACKS>
void mix_tracks_in_blocks(Track* tracks, bool first, std::int32_t* sums, std::int32_t n)
{
    if (first) {
        mix_tracks_in_blocks<TRACKS, true>(tracks, sums, n);
    } else {
        mix_tracks_in_blocks<TRACKS, false>(tracks, sums, n);
    }
}

// Sums count tracks (at least one) into sums[0..n-1] by the vector path, unclipped: four at a time, then a
// pair, then one.
void sum_tracks_vector(Track* tracks, std::int32_t count, std::int32_t* sums, std::int32_t n)
{
    std::int32_t i = 0;
    for (; count - i >= 4; i += 4) {
        mix_tracks_in_blocks<4>(tracks + i, i == 0, sums, n);
    }
    if (count - i >= 2) {
        mix_tracks_in_blocks<2>(tracks + i, i == 0, sums, n);
        i += 2;
    }
    if (i < count) {
        mix_tracks_in_blocks<1>(tracks + i, i == 0, sums, n);
    }
}

// The vector path's mono mix: sums, then clipped into out[0..n-1].
#if MIX_SIMD
MIX_SIMD_TARGET
#endif
void mix_tracks_vector(Track* tracks, std::int32_t count, std::int32_t* sums, std::int16_t* out,
                       std::int32_t n)
{
    sum_tracks_vector(tracks, count, sums, n);
    std::int32_t j = 0;
#if MIX_SIMD
    for (; j + 8 <= n; j += 8) {
        mix_simd::clip_eight(sums + j, out + j);
    }
#endif
    for (; j < n; ++j) {
        out[j] = clip_to_sample(sums[j]);
    }
}

// Sums count tracks into sums[0..n-1], unclipped; no tracks leave silence.
void sum_tracks(Track* tracks, std::int32_t count, std::int32_t* sums, std::int32_t n)
{
    if (count == 0) {
        std::fill_n(sums, n, 0);
        return;
    }
    if (state.path != MixPath::scalar) {
        sum_tracks_vector(tracks, count, sums, n);
    } else {
        mix_stretches<false>(tracks, count, sums, nullptr, n);
    }
}

// The first frames of a stereo mix from the sums of its sides, eight at a time on the wide path; returns how
// many it made, a multiple of eight.
#if MIX_WIDE
MIX_WIDE_TARGET
#endif
std::int32_t pan_frames_wide(const std::int32_t* left, const std::int32_t* right, std::int32_t near_share,
                             std::int16_t* frames, std::int32_t n)
{
    std::int32_t j = 0;
#if MIX_WIDE
    for (; j + 8 <= n; j += 8) {
        mix_wide::pan_eight(left + j, right + j, near_share, frames + 2 * j);
    }
#else
    (void)left;
    (void)right;
    (void)near_share;
    (void)frames;
    (void)n;
#endif
    return j;
}

}  // namespace

bool vector_mix_available()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
#else
    return MIX_SIMD != 0;
#endif
}

MixPath set_mix_path(MixPath path)
{
    state.path = path == MixPath::wide && wide_mix_available()       ? MixPath::wide
                 : path != MixPath::scalar && vector_mix_available() ? MixPath::vector
                                                                     : MixPath::scalar;
    return state.path;
}

void accumulate_voice(Voice& voice, std::int32_t gain, std::int32_t* sums, std::int32_t n)
{
    Track t = start_track(voice, gain);
    for (std::int32_t j = 0; j < n;) {
        const std::int32_t run = steps_without_test(t, n - j);
        for (const std::int32_t end = j + run; j < end; ++j) {
            t.position = advance_position(t.position, t.increment);
            sums[j] += t.data[t.position >> 32] * t.gain;
        }
        if (j < n) {
            sums[j] += step_with_test(t);
            ++j;
        }
    }
    finish_track(t, voice);
}

void mix_chunk(std::int16_t* out, std::int32_t n)
{
    const std::int32_t voices = channel_count();
    for (std::int32_t i = 0; i < voices; ++i) {
        take_over(i);
    }

    // Silent voices keep their place: after a stretch at volume 0 they resume where they stopped.
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < voices; ++i) {
        const Voice& voice = mix_voice(i);
        if (voice.length != 0 && voice.volume != 0) {
            Track& t = state.tracks[static_cast<std::size_t>(count++)];
            t = start_track(voice, voice_gain(voice.volume, master_volume()));
            if (state.path != MixPath::scalar) {
                lay_out_loop(t, state.loop_copies[static_cast<std::size_t>(i)]);
            }
        }
    }

    // A request longer than the accumulator is mixed in passes; the voices carry on from pass to pass exactly
    // as within one pass.
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t part = std::min(n - done, MIX_ACCUMULATOR_SIZE);
        if (count == 0) {
            std::fill_n(out + done, part, std::int16_t{0});
        } else if (state.path != MixPath::scalar) {
            mix_tracks_vector(state.tracks.data(), count, state.mix_accumulator.data(), out + done, part);
        } else {
            mix_tracks(state.tracks.data(), count, state.mix_accumulator.data(), out + done, part);
        }
        done += part;
    }

    count = 0;
    for (std::int32_t i = 0; i < voices; ++i) {
        Voice& voice = mix_voice_record(i);
        if (voice.length != 0 && voice.volume != 0) {
            finish_track(state.tracks[static_cast<std::size_t>(count++)], voice);
        }
    }
}

void mix_chunk_sides(std::int32_t* left, std::int32_t* right, std::uint32_t right_voices, std::int32_t n)
{
    const std::int32_t voices = channel_count();
    for (std::int32_t i = 0; i < voices; ++i) {
        take_over(i);
    }
    // The audible voices as tracks, those of the left side first.
    std::int32_t count = 0;
    std::int32_t left_count = 0;
    for (const bool right_side : {false, true}) {
        for (std::int32_t i = 0; i < voices; ++i) {
            const Voice& voice = mix_voice(i);
            if (((right_voices >> i & 1u) != 0) == right_side && voice.length != 0 && voice.volume != 0) {
                Track& t = state.tracks[static_cast<std::size_t>(count++)];
                t = start_track(voice, voice_gain(voice.volume, master_volume()));
                if (state.path != MixPath::scalar) {
                    lay_out_loop(t, state.loop_copies[static_cast<std::size_t>(i)]);
                }
            }
        }
        if (!right_side) {
            left_count = count;
        }
    }
    sum_tracks(state.tracks.data(), left_count, left, n);
    sum_tracks(state.tracks.data() + left_count, count - left_count, right, n);
    count = 0;
    for (const bool right_side : {false, true}) {
        for (std::int32_t i = 0; i < voices; ++i) {
            Voice& voice = mix_voice_record(i);
            if (((right_voices >> i & 1u) != 0) == right_side && voice.length != 0 && voice.volume != 0) {
                finish_track(state.tracks[static_cast<std::size_t>(count++)], voice);
            }
        }
    }
}

void mix_chunk_stereo(std::int16_t* out, std::uint32_t right_voices, std::int32_t near_share, std::int32_t n)
{
    const std::int32_t far_share = (1 << STEREO_SHARE_BITS) - near_share;
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t part = std::min(n - done, MIX_ACCUMULATOR_SIZE);
        const std::int32_t* const left = state.mix_accumulator.data();
        const std::int32_t* const right = state.right_accumulator.data();
        mix_chunk_sides(state.mix_accumulator.data(), state.right_accumulator.data(), right_voices, part);
        std::int16_t* const frames = out + 2 * done;
        std::int32_t j = 0;
        if (state.path == MixPath::wide) {
            j = pan_frames_wide(left, right, near_share, frames, part);
        }
#if MIX_SIMD
        if (state.path != MixPath::scalar) {
            for (; j + 4 <= part; j += 4) {
                mix_simd::pan_four(left + j, right + j, near_share, far_share, frames + 2 * j);
            }
        }
#endif
        for (; j < part; ++j) {
            frames[2 * j] =
                clip_to_sample((left[j] * near_share + right[j] * far_share) >> STEREO_SHARE_BITS);
            frames[2 * j + 1] =
                clip_to_sample((right[j] * near_share + left[j] * far_share) >> STEREO_SHARE_BITS);
        }
        done += part;
    }
}
