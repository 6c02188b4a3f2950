// Writing and reading the generated files.
#include "content/pictures/image_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

std::vector<std::uint8_t> make_tga(int width, int height, const std::vector<std::uint8_t>& pixels)
{
    // The whole file is sized at once: the header, the pixels, then the footer (eight zero bytes for no
    // extension and no developer area, then the signature with its "." and terminating zero).
    static const char Signature[] = "TRUEVISION-XFILE.";
    static_assert(sizeof Signature == TGA_FOOTER_BYTES - 8);
    std::vector<std::uint8_t> file(TGA_HEADER_BYTES + pixels.size() + TGA_FOOTER_BYTES, 0);
    file[2] = 3;  // uncompressed greyscale
    file[12] = static_cast<std::uint8_t>(width & 255);
    file[13] = static_cast<std::uint8_t>(width >> 8);
    file[14] = static_cast<std::uint8_t>(height & 255);
    file[15] = static_cast<std::uint8_t>(height >> 8);
    file[16] = 8;     // bits per pixel
    file[17] = 0x20;  // top row first
    std::copy(pixels.begin(), pixels.end(), file.begin() + TGA_HEADER_BYTES);
    std::copy(Signature, Signature + sizeof Signature,
              file.end() - static_cast<std::ptrdiff_t>(sizeof Signature));
    return file;
}

bool write_file(const char* program, const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
        return false;
    }
    return true;
}

bool read_file(const char* program, const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", program, path.c_str());
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::vector<std::uint8_t> make_pgm(int width, int height, const std::vector<std::uint8_t>& pixels)
{
    const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}
