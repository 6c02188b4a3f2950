// Test helper: runs a program of the build, or a peer tool, as a user runs it, and collects what it said.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct ToolRun {
    int status = -1;  // the exit status; 128 + the signal when a signal ended it
    std::string out;  // what it wrote on stdout, unless stdout_fd was given
    std::string err;  // what it wrote on stderr
    int signal = 0;   // the signal that ended it, or 0 when it exited
};

struct ToolOptions {
    std::vector<std::string> env;  // "NAME=value", set on top of this process's environment
    int stdin_fd = -1;             // the program's stdin; by default an empty input
    int stdout_fd = -1;  // the program's stdout (a pipe to read, a file); by default collected in out
    std::chrono::seconds time_limit{300};  // then the program is killed and the test fails
    // Signals the program starts with ignored, as in a background job of a script; SIGINT, SIGTERM and
    // SIGHUP are otherwise at their defaults.
    std::vector<int> ignored_signals;
    // Called once the program has started, with its process id, before the wait: to interrupt it part way.
    std::function<void(pid_t)> while_running;
};

// Runs program (a path, or a name looked up in PATH) with args, without a shell, and waits for it.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const ToolOptions& options = {});

// True when a program of that name is in PATH.
bool tool_installed(const std::string& name);
