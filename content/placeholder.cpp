// Writes stand-in content of the right size, for the pieces whose generator is not written yet.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

std::vector<unsigned char> tga(int width, int height)
{
    // An 18-byte header, width x height pixel bytes left at 0 (black), then a 26-byte footer whose
    // last 18 bytes carry the TGA signature.
    std::vector<unsigned char> file(18 + width * height + 26, 0);
    // Image type 3 is uncompressed greyscale; width and height follow little-endian, low byte
    // first.
    file[2] = 3;
    file[12] = static_cast<unsigned char>(width & 255);
    file[13] = static_cast<unsigned char>(width >> 8);
    file[14] = static_cast<unsigned char>(height & 255);
    file[15] = static_cast<unsigned char>(height >> 8);
    file[16] = 8;
    // 8 bits per pixel, and descriptor bit 5 puts row 0 at the top.
    file[17] = 0x20;
    std::memcpy(&file[file.size() - 18], "TRUEVISION-XFILE.", 18);
    return file;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vesperine_placeholder module|texture|strip|clipN OUT\n");
        return 2;
    }
    const char* kind = argv[1];
    std::vector<unsigned char> file;
    if (std::strcmp(kind, "module") == 0) {
        file.assign(731764, 0);
        file[950] = 1;  // song length 1, order 0 plays pattern 0
        // The "M.K." tag at offset 1080 marks a 31-sample module.
        std::memcpy(&file[1080], "M.K.", 4);
    } else if (std::strcmp(kind, "texture") == 0) {
        file = tga(256, 256);
    } else if (std::strcmp(kind, "strip") == 0) {
        file = tga(207, 337);
    } else if (std::strncmp(kind, "clip", 4) == 0) {
        static const int counts[10] = {63, 35, 10, 20, 45, 80, 80, 80, 80, 80};
        // One bit per canvas pixel gives 8000 bytes a frame; "clip3" picks 20 frames, so 160000
        // bytes.
        file.assign(static_cast<size_t>(counts[kind[4] - '0']) * 8000, 0);
    } else {
        std::fprintf(stderr, "vesperine_placeholder: unknown kind %s\n", kind);
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Exits 1 if opening or writing failed.
    return out ? 0 : 1;
}
