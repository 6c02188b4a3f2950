// Writing and reading the generated files: greyscale TGA images, raw clip frames, PGM previews.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 18-byte header and 26-byte footer that wrap the pixels of an uncompressed 8-bit greyscale TGA file.
constexpr int TGA_HEADER_BYTES = 18;
constexpr int TGA_FOOTER_BYTES = 26;

// The complete TGA file for width x height grey pixels stored top row first.
std::vector<std::uint8_t> make_tga(int width, int height, const std::vector<std::uint8_t>& pixels);

// Writes bytes to path; on failure prints "<program>: cannot write <path>" and returns false.
bool write_file(const char* program, const std::string& path, const std::vector<std::uint8_t>& bytes);
// Reads the whole file; on failure prints "<program>: cannot read <path>" and returns false.
bool read_file(const char* program, const std::string& path, std::vector<std::uint8_t>& bytes);
// The binary PGM file of width x height grey pixels.
std::vector<std::uint8_t> make_pgm(int width, int height, const std::vector<std::uint8_t>& pixels);
