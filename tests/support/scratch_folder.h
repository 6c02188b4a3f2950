// Test helper: a folder of the test's own for the files it makes, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

// A new, empty folder under the test's temporary directory (TMPDIR, or /tmp), named NAME.XXXXXX with a
// unique ending, so that tests of builds running at the same time stay apart.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    operator const std::filesystem::path&() const { return path_; }
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};
