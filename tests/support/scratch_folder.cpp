// Test helper: a scratch folder of the test's own.
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

// On failure the test is marked failed and path_ points under /nonexistent, so later writes into
// it fail instead of landing elsewhere.
ScratchFolder::ScratchFolder(const std::string& name)
{
    std::string pattern = (std::filesystem::path(testing::TempDir()) / (name + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder " << pattern;
        pattern = "/nonexistent/" + name;
    }
    path_ = pattern;
}

// Removes the folder and all inside it, with errors swallowed rather than thrown.
ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
