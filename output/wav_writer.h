// The tools' WAV files: 44100 Hz, mono or stereo, signed 16-bit PCM, written through an OutputFile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "output/output_file.h"

inline constexpr std::uint32_t WAV_RATE = 44100;
inline constexpr std::uint32_t WAV_HEADER_BYTES = 44;
// The data size a header gives when the length is not known before the samples are written to an output that
// cannot seek back (a pipe, a device, the standard output): larger than any file the tools write, and read by
// sox and ffmpeg as "until the end of the stream". sox reads it without a warning, unlike 0xFFFFFFFF.
inline constexpr std::uint32_t WAV_STREAM_DATA_BYTES = 0x7FFFF000;
// The most data a WAV file's 32-bit sizes can describe.
inline constexpr std::uint64_t WAV_MAX_DATA_BYTES = 0xFFFFFFFFu - (WAV_HEADER_BYTES - 8);

// Writes the samples as a WAV file holds them, 16-bit little-endian, into bytes (2 x samples.size()).
void pack_wav_samples(std::span<const std::int16_t> samples, std::uint8_t* bytes);

// The 44-byte header of a PCM WAV file holding data_bytes of 16-bit samples at WAV_RATE, in frames of one
// (mono) or two (stereo: left, right) samples.
void fill_wav_header(std::uint8_t (&header)[WAV_HEADER_BYTES], std::uint32_t data_bytes,
                     std::uint32_t channels = 1);

// One WAV file from open() to finish(). On a file that can seek, the header's sizes are filled in at the end;
// elsewhere the header is final from the start: exact when the length is given to open(), otherwise
// WAV_STREAM_DATA_BYTES. Main thread.
class WavWriter {
public:
    // Opens path (see OutputFile; "-" is the standard output) and writes the header of a file of channels (1
    // or 2) interleaved channels. samples: the length in samples (frames x channels), when known up front.
    // False, with error() set, when it cannot be written.
    bool open(const std::string& path, std::optional<std::uint64_t> samples = std::nullopt,
              std::uint32_t channels = 1);
    // Appends the samples, in one write where the machine is little-endian.
    bool write(std::span<const std::int16_t> samples);
    // Completes the header and the file, without giving it its name yet (see OutputFile::complete). False
    // when anything failed, or when a length given to open() was not what was written.
    bool complete();
    // complete(), and gives the file its name (see OutputFile::commit).
    bool finish();
    // Drops the file: see OutputFile::abandon.
    void abandon() { file_.abandon(); }

    // The file, to be committed together with others (see commit_together).
    OutputFile& file() { return file_; }
    std::uint64_t samples_written() const { return data_bytes_ / 2; }
    const std::string& error() const { return error_.empty() ? file_.error() : error_; }
    const std::string& path() const { return file_.path(); }

private:
    bool fail(const std::string& reason);

    OutputFile file_;
    std::optional<std::uint64_t> promised_samples_;
    std::uint64_t data_bytes_ = 0;
    std::uint32_t channels_ = 1;
    std::string error_;
};
