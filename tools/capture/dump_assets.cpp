// --dump-assets.
#include "tools/capture/dump_assets.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "assets/assets.h"
#include "output/output_file.h"
#include "tools/capture/canvas_folder.h"

int dump_assets(const std::string& dir)
{
    if (const std::string error = prepare_folder(dir); !error.empty()) {
        std::fprintf(stderr, "vesperine-capture: %s\n", error.c_str());
        return 1;
    }
    struct Asset {
        std::string name;
        std::span<const std::uint8_t> bytes;
    };
    std::vector<Asset> assets = {{"module.mod", module_file()},
                                 {"texture.tga", lens_texture_file()},
                                 {"strip.tga", picture_strip_file()}};
    for (int clip = 0; clip < CLIP_COUNT; ++clip) {
        assets.push_back({"clip" + std::to_string(clip) + ".bin", clip_file(clip)});
    }
    for (const Asset& asset : assets) {
        OutputFile file;
        if (!file.open(dir + "/" + asset.name) || !file.write(asset.bytes.data(), asset.bytes.size()) ||
            !file.commit()) {
            std::fprintf(stderr, "vesperine-capture: %s\n", file.error().c_str());
            return 1;
        }
    }
    return 0;
}
