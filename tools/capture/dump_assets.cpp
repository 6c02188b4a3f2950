// --dump-assets.
#include "tools/capture/dump_assets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "assets/assets.h"
#include "common/posix_names.h"
#include "common/stop_signals.h"
#include "output/output_file.h"
#include "tools/capture/canvas_folder.h"

int dump_assets(const std::string& dir)
{
    struct stat info {};
    const bool made_folder = lstat(dir.c_str(), &info) != 0;
    std::string error = prepare_folder(dir);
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
    std::vector<OutputFile> files(assets.size());
    for (std::size_t i = 0; i < assets.size() && error.empty() && stop_signal() == 0; ++i) {
        OutputFile& file = files[i];
        if (!file.open(dir + "/" + assets[i].name, false) ||
            !file.write(assets[i].bytes.data(), assets[i].bytes.size())) {
            error = file.error();
        }
    }
    if (error.empty() && stop_signal() == 0) {
        std::vector<OutputFile*> all;
        for (OutputFile& file : files) {
            all.push_back(&file);
        }
        error = commit_together(all);
        if (error.empty()) {
            return 0;
        }
    }
    for (OutputFile& file : files) {
        file.abandon();
    }
    if (made_folder) {
        rmdir(dir.c_str());
    }
    if (stop_signal() == 0) {
        std::fprintf(stderr, "vesperine-capture: %s\n", error.c_str());
    }
    return 1;
}
