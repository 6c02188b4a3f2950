// Test helper: runs vesperine-modrender in a scratch folder and reads what it wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/scratch_folder.h"

// Runs the renderer with the arguments. The tool's path comes from the build.
ToolRun run_modrender(const std::vector<std::string>& args, const ToolOptions& options = {});

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The (order, row) of every line of a positions file.
std::vector<std::pair<int, int>> read_positions(const std::filesystem::path& path);
