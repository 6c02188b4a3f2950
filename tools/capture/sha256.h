// SHA-256 (FIPS 180-4) of a stream of bytes, for the capture's fingerprint of the show: our own, so that
// every build of the capture, the WebAssembly one included, computes it the same way without a crypto
// library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
public:
    Sha256();
    void add(const void* data, std::size_t size);
    // The digest of everything added; the object is then spent until reset().
    std::array<std::uint8_t, 32> finish();
    // finish() as 64 lower-case hexadecimal digits.
    std::string finish_hex();
    void reset();

private:
    void add_block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::uint8_t block_[64];
    std::size_t used_ = 0;
    std::uint64_t total_bytes_ = 0;
};
