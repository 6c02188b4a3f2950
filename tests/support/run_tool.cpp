// Test helper: starts a program with fork and exec, its stdout and stderr into files of a private folder.
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened, such as a stdout file never
// made because stdout_fd was given, yields an empty string.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const ToolOptions& options)
{
    ToolRun run;
    // mkdtemp replaces the XXXXXX in place, so the string must be writable and keep its length;
    // each run gets a folder of its own.
    std::string folder = (fs::temp_directory_path() / "vesperine-tool-run-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a folder for the output of " << program;
        return run;
    }
    const fs::path out_path = fs::path(folder) / "stdout";
    const fs::path err_path = fs::path(folder) / "stderr";
    const fs::path in_path = fs::path(folder) / "stdin";
    // An empty file, so that a program given no stdin_fd reads end of input at once instead of the
    // test's own stdin.
    std::ofstream(in_path).close();

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = options.stdin_fd >= 0 ? options.stdin_fd : open(in_path.c_str(), O_RDONLY);
        const int out =
            options.stdout_fd >= 0 ? options.stdout_fd : open(out_path.c_str(), O_WRONLY | O_CREAT, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT, 0644);
        // The descriptors are moved onto 0, 1 and 2 before close_range runs, so a stdin_fd or
        // stdout_fd above 2 survives as the standard stream; 126 reports a failed redirection,
        // apart from 127 for a program that could not be run.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        close_range(3, ~0U, 0);    // no descriptor of the test's, such as a pipe's other end, stays open
        signal(SIGPIPE, SIG_DFL);  // as a shell starts it
        // The stop signals at their defaults, whatever the test was started with (a background job of a
        // script ignores SIGINT), unless the test asks for them ignored.
        for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
            signal(stop, SIG_DFL);
        }
        for (const int ignored : options.ignored_signals) {
            signal(ignored, SIG_IGN);
        }
        for (const std::string& entry : options.env) {
            putenv(const_cast<char*>(entry.c_str()));
        }
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
    } else {
        // The hook runs in the parent before the deadline is set, so the time limit counts from
        // when it returns.
        if (options.while_running) {
            options.while_running(pid);
        }
        const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
        int wait_status = 0;
        // Polls every 2 ms, since WNOHANG returns 0 while the child runs; past the deadline the
        // child is killed and then reaped.
        while (waitpid(pid, &wait_status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &wait_status, 0);
                ADD_FAILURE() << program << " ran longer than " << options.time_limit.count() << " s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Example: an exit with 3 gives status 3 and signal 0; a SIGKILL (9) gives status 137 and
        // signal 9.
        run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
        run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
        run.out = read_text(out_path);
        run.err = read_text(err_path);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return run;
}

bool tool_installed(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    // Splits PATH on ':'; start may reach size so the last segment is seen, and empty segments are
    // skipped. "/usr/bin:/bin" tries /usr/bin/name, then /bin/name; an unset PATH tries nothing.
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}
