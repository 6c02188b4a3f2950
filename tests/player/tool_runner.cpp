// Test helper: runs vesperine-modrender.
#include "tests/player/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

// Passes the renderer's path from the VESPERINE_MODRENDER build macro to run_tool, so callers give
// only the arguments and options.
ToolRun run_modrender(const std::vector<std::string>& args, const ToolOptions& options)
{
    return run_tool(VESPERINE_MODRENDER, args, options);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads through istreambuf iterators, so every byte is kept raw with no whitespace skipping; a
    // file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::pair<int, int>> read_positions(const std::filesystem::path& path)
{
    std::vector<std::pair<int, int>> positions;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int tick = 0, order = 0, row = 0, speed = 0;
        char comma = 0;
        // Each line is read as tick, order, row and speed separated by single characters, and only
        // order and row are kept: "12,3,5,6" gives (3, 5). A line that does not parse still adds a
        // pair, with 0 in the fields not read.
        fields >> tick >> comma >> order >> comma >> row >> comma >> speed;
        positions.emplace_back(order, row);
    }
    return positions;
}
