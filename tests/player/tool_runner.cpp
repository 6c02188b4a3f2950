// Test helper: runs vesperine-modrender.
#include "tests/player/tool_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string quoted(const std::string& arg)
{
    std::string out = "'";
    for (char c : arg) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& name)
    // The process id keeps test runs of different builds, which may run at the same time, apart.
    : path_(std::filesystem::path(::testing::TempDir()) /
            ("modrender-" + name + "-" + std::to_string(getpid())))
{
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ToolRun run_modrender(const std::vector<std::string>& args, const std::filesystem::path& scratch)
{
    std::string command = quoted(VESPERINE_MODRENDER);
    for (const std::string& arg : args) {
        command += ' ';
        command += quoted(arg);
    }
    const std::filesystem::path errors = scratch / "stderr.txt";
    command += " 2>";
    command += quoted(errors.string());
    command += " >/dev/null";
    const int raw = std::system(command.c_str());
    ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ""};
    std::ifstream in(errors);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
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
        fields >> tick >> comma >> order >> comma >> row >> comma >> speed;
        positions.emplace_back(order, row);
    }
    return positions;
}
