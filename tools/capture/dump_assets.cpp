// --dump-assets.
#include "tools/capture/dump_assets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "assets/assets.h"
#include "common/command_line.h"
#include "common/posix_names.h"
#include "common/stop_signals.h"
#include "output/output_file.h"
#include "tools/capture/canvas_folder.h"

int dump_assets(const std::string& dir, bool force, bool quiet)
{
    struct stat info {};
    // True when dir could not be examined before prepare_folder ran, normally because it was
    // missing. On failure only such a folder is removed at the end, so a folder that was already
    // there is left alone.
    const bool made_folder = lstat(dir.c_str(), &info) != 0;
    std::string error = prepare_folder(dir);
    struct Asset {
        std::string name;
        std::span<const std::uint8_t> bytes;
    };
    // The spans view the embedded content itself. Their sizes become the written files' sizes and
    // the byte total in the final report.
    std::vector<Asset> assets = {{"module.mod", module_file()},
                                 {"texture.tga", lens_texture_file()},
                                 {"strip.tga", picture_strip_file()}};
    for (int clip = 0; clip < CLIP_COUNT; ++clip) {
        // One file per clip, numbered from 0. For example, clip 3 becomes "clip3.bin".
        assets.push_back({"clip" + std::to_string(clip) + ".bin", clip_file(clip)});
    }
    // A folder that holds the content's files already (an earlier dump, or files of the same names) is
    // treated as an earlier capture's canvas folder is: refused unless --force, which replaces those files.
    if (error.empty() && !force) {
        std::vector<std::string> present;
        for (const Asset& asset : assets) {
            struct stat status {};
            // lstat also counts a symbolic link of that name as present, so a link is refused like
            // a file.
            if (lstat((dir + "/" + asset.name).c_str(), &status) == 0) {
                present.push_back(asset.name);
            }
        }
        if (!present.empty()) {
            // Only the first file found is named, with ", ..." added when there are more.
            error = dir + " already holds " +
                    count_of(static_cast<long long>(present.size()), "file", "files") + " of the content (" +
                    present.front() + (present.size() > 1 ? ", ..." : "") + "); give --force to replace them";
        }
    }
    std::vector<OutputFile> files(assets.size());
    std::size_t bytes = 0;
    // The loop ends at the first failed open or write, or at a stop signal. Each file stays open
    // and unnamed until commit_together below.
    for (std::size_t i = 0; i < assets.size() && error.empty() && stop_signal() == 0; ++i) {
        OutputFile& file = files[i];
        if (!file.open(dir + "/" + assets[i].name, false) ||
            !file.write(assets[i].bytes.data(), assets[i].bytes.size())) {
            error = file.error();
        }
        // Counted only for the success line, which is printed only when no error occurred.
        bytes += assets[i].bytes.size();
    }
    if (error.empty() && stop_signal() == 0) {
        std::vector<OutputFile*> all;
        for (OutputFile& file : files) {
            all.push_back(&file);
        }
        // Names every file at once, so a failure here leaves none of them under its final name.
        error = commit_together(all);
        if (error.empty()) {
            if (!quiet) {
                std::fprintf(stderr, "vesperine-capture: wrote %s (%zu bytes) into %s\n",
                             count_of(static_cast<long long>(assets.size()), "file", "files").c_str(), bytes,
                             dir.c_str());
            }
            return 0;
        }
    }
    // Runs on any failure or stop, for every entry, including files never opened because an
    // earlier one failed.
    for (OutputFile& file : files) {
        file.abandon();
    }
    if (made_folder) {
        rmdir(dir.c_str());
    }
    // After a stop signal this stays silent, and main's end_interrupted reports instead.
    if (stop_signal() == 0) {
        std::fprintf(stderr, "vesperine-capture: %s\n", error.c_str());
    }
    return 1;
}
