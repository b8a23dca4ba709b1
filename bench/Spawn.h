#pragma once

// Helpers of the benchmarks that run the application as a process: spawning it with output to
// /dev/null, reading its events log, its resident size, and medians.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

/// The build tree the running benchmark belongs to.
inline fs::path buildDir() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// Starts `args` with the environment changed by `extraEnv` ("NAME=VALUE" sets NAME, a bare "NAME" takes
/// it away), its output going to /dev/null; -1 on failure.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool changed = std::any_of(extraEnv.begin(), extraEnv.end(),
                                   [&](const std::string& x) { return nameOf(x) == nameOf(entry); });
        if (!changed) env.push_back(entry);
    }
    for (const std::string& x : extraEnv)
        if (x.find('=') != std::string::npos) env.push_back(x);
    std::vector<std::string> a = args;
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

/// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"), or -1.
inline long statusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

/// Whether the process has ended; its status and peak resident size (kB) when it has.
inline bool ended(pid_t pid, int& status, long& peakKb) {
    rusage usage{};
    if (wait4(pid, &status, WNOHANG, &usage) != pid) return false;
    peakKb = usage.ru_maxrss;
    return true;
}

} // namespace bench
