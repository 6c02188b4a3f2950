// The built module file, read once for the tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

inline const std::vector<std::uint8_t>& built_module()
{
    // The lambda runs only on the first call; every later call returns the same vector of bytes.
    static const std::vector<std::uint8_t> file = [] {
        std::ifstream in(VESPERINE_MODULE_PATH, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    }();
    return file;
}

// Reads two bytes as a big-endian word: bytes 0x01 and 0xAC give 428.
inline unsigned word_at(const std::vector<std::uint8_t>& file, std::size_t at)
{
    return static_cast<unsigned>(file[at] << 8 | file[at + 1]);
}
