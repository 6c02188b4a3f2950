// Reading a fuzz target's arguments from its input bytes, and writing inputs for the seeds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Takes values from the front of the input; past its end every value reads as 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ == size_; }

    std::uint8_t take_u8() { return at_ < size_ ? data_[at_++] : 0; }

    std::uint16_t take_u16() { return static_cast<std::uint16_t>(take_u8() | (take_u8() << 8)); }

    // Little-endian.
    std::int32_t take_i32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(take_u8()) << (8 * i);
        }
        return static_cast<std::int32_t>(value);
    }

    // Any bit pattern: infinities and NaNs included.
    float take_float() { return std::bit_cast<float>(take_i32()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Builds an input in the layout FuzzInput reads.
class FuzzInputWriter {
public:
    FuzzInputWriter& u8(std::uint8_t value)
    {
        bytes_.push_back(value);
        return *this;
    }

    FuzzInputWriter& u16(std::uint16_t value) { return u8(static_cast<std::uint8_t>(value)).u8(value >> 8); }

    FuzzInputWriter& i32(std::int32_t value)
    {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) {
            u8(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
        return *this;
    }

    FuzzInputWriter& f32(float value) { return i32(std::bit_cast<std::int32_t>(value)); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The effects target's operations: the first byte of each, modulo EFFECT_OP_COUNT.
enum EffectOp : std::uint8_t {
    OP_CLIP,
    OP_PICTURE,
    OP_BLUR,
    OP_ROTOZOOM,
    OP_GLOW,
    OP_DUST,
    OP_ROLL,
    OP_LENS,
    OP_ZOOM_FEEDBACK,
    EFFECT_OP_COUNT
};
