// Small songs for the end-to-end tests: speeds, jumps, breaks, pattern loops and delays, and one per tag.
#pragma once

#include <string>
#include <vector>

#include "tests/player/module_builder.h"

struct TestSong {
    std::string name;
    ModuleBuilder module;
};

// Songs whose row sequence ProTracker players agree on: no pattern delay and break in one row, no F00.
std::vector<TestSong> sequencing_songs();

// One short song for every tag of the tag table.
std::vector<TestSong> tag_songs();
