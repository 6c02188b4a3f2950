// The tools' WAV writer.
#include "output/wav_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Stores the low 16 bits of value, low byte first, as WAV's little-endian fields need; higher bits
// are dropped, which is why put_u32 passes each half separately.
void put_u16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// The low half goes first and the high half two bytes later, so 0x12345678 is written as the bytes
// 78 56 34 12.
void put_u32(std::uint8_t* at, std::uint32_t value)
{
    put_u16(at, value & 0xFFFF);
    put_u16(at + 2, value >> 16);
}

}  // namespace

// The cast to uint16_t keeps the two's-complement bits, so the sample -2 is stored as FE FF. The
// caller's buffer must hold 2 × samples.size() bytes.
void pack_wav_samples(std::span<const std::int16_t> samples, std::uint8_t* bytes)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        put_u16(bytes + 2 * i, static_cast<std::uint16_t>(samples[i]));
    }
}

void fill_wav_header(std::uint8_t (&header)[WAV_HEADER_BYTES], std::uint32_t data_bytes,
                     std::uint32_t channels)
{
    std::memcpy(header, "RIFF", 4);
    // The RIFF size counts every byte after its own 8, which is 36 header bytes plus the data:
    // 1000 data bytes give 1036.
    put_u32(header + 4, data_bytes + (WAV_HEADER_BYTES - 8));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);  // fmt chunk size
    put_u16(header + 20, 1);   // PCM
    put_u16(header + 22, channels);
    put_u32(header + 24, WAV_RATE);
    // For stereo this is 44100 × 2 × 2 = 176400 bytes per second, and each frame is 4 bytes.
    put_u32(header + 28, WAV_RATE * 2 * channels);  // bytes per second
    put_u16(header + 32, 2 * channels);             // bytes per sample frame
    put_u16(header + 34, 16);                       // bits per sample
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_bytes);
}

bool WavWriter::open(const std::string& path, std::optional<std::uint64_t> samples, std::uint32_t channels)
{
    error_.clear();
    data_bytes_ = 0;
    channels_ = channels;
    promised_samples_ = samples;
    // This is checked before the file is opened, so 2 × samples always fits the header's 32-bit
    // data size below.
    if (samples && *samples > WAV_MAX_DATA_BYTES / 2) {
        return fail("cannot write " + path + ": too long for a WAV file");
    }
    if (!file_.open(path)) {
        return false;
    }
    if (samples) {
        file_.reserve(WAV_HEADER_BYTES + 2 * *samples);
    }
    // A seekable file gets its sizes at the end; this header only holds the place.
    std::uint32_t data_bytes = 0;
    if (!file_.seekable()) {
        // An output that cannot seek gets its final header now. With a known length it is exact
        // (2000 bytes for 1000 samples); otherwise it holds the stream value.
        data_bytes = samples ? static_cast<std::uint32_t>(2 * *samples) : WAV_STREAM_DATA_BYTES;
    }
    std::uint8_t header[WAV_HEADER_BYTES];
    fill_wav_header(header, data_bytes, channels_);
    return file_.write(header, sizeof header);
}

bool WavWriter::write(std::span<const std::int16_t> samples)
{
    // Subtracting on the right keeps the check free of overflow, since data_bytes_ never exceeds
    // WAV_MAX_DATA_BYTES. The count grows before the write, so a failed write is still counted.
    if (2 * samples.size() > WAV_MAX_DATA_BYTES - data_bytes_) {
        return fail("cannot write " + path() + ": too long for a WAV file");
    }
    data_bytes_ += 2 * samples.size();
    if constexpr (std::endian::native == std::endian::little) {
        return file_.write(samples.data(), 2 * samples.size());  // already the file's byte order
    }
    // On big-endian machines samples are converted 4096 at a time: 10000 samples go out as 4096,
    // 4096 and 1808.
    std::uint8_t bytes[8192];
    for (std::size_t done = 0; done < samples.size();) {
        const std::size_t count = std::min(samples.size() - done, sizeof bytes / 2);
        pack_wav_samples(samples.subspan(done, count), bytes);
        if (!file_.write(bytes, 2 * count)) {
            return false;
        }
        done += count;
    }
    return true;
}

bool WavWriter::complete()
{
    if (!error_.empty()) {
        return false;
    }
    // A promise of 1000 samples with 998 written fails here, before any header is rewritten.
    if (promised_samples_ && *promised_samples_ != samples_written()) {
        return fail("cannot write " + path() + ": " + std::to_string(samples_written()) +
                    " samples written where the header says " + std::to_string(*promised_samples_));
    }
    if (file_.seekable()) {
        std::uint8_t header[WAV_HEADER_BYTES];
        // The cast cannot truncate, because write() keeps data_bytes_ within WAV_MAX_DATA_BYTES.
        fill_wav_header(header, static_cast<std::uint32_t>(data_bytes_), channels_);
        if (!file_.write_at(0, header, sizeof header)) {
            return false;
        }
    }
    return file_.complete();
}

bool WavWriter::finish()
{
    // commit() runs only when complete() has succeeded.
    return complete() && file_.commit();
}

bool WavWriter::fail(const std::string& reason)
{
    // The first error is kept, whether it is this writer's or the file's own. The file is
    // abandoned on every failure.
    if (error_.empty() && file_.error().empty()) {
        error_ = reason;
    }
    file_.abandon();
    return false;
}
