#pragma once

// The local gateway (tools/gateway) as a child process of a test: started on 127.0.0.1 and a free
// port with JSON logging, a bounded number of requests and a bounded lifetime, so it ends by itself
// even if a test does not stop it; the destructor stops it at once.
//
//     GatewayProcess gw({"--sid", "S42"});
//     connection->call(...);                       // to gw.url()
//     auto logged = gw.waitForRequests(1);         // the gateway's JSON line per request

#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class GatewayProcess {
public:
    static constexpr const char* BINARY = VELMI_BINARY_DIR "/tools/gateway/velmi-gateway";
    /// The emulator that runs the build's programs in a cross build (qemu-user for arm64); "" natively.
    static constexpr const char* EMULATOR = VELMI_TEST_EMULATOR;

    explicit GatewayProcess(std::vector<std::string> args, int maxRequests = 20, int lifetimeSeconds = 60) {
        std::vector<std::string> all = {BINARY,
                                        "--port",
                                        "0",
                                        "--json",
                                        "--max-requests",
                                        std::to_string(maxRequests),
                                        "--lifetime",
                                        std::to_string(lifetimeSeconds)};
        all.insert(all.end(), args.begin(), args.end());
        const bool emulated = *EMULATOR != '\0';
        if (emulated) all.insert(all.begin(), EMULATOR);
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("GatewayProcess: no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        int rc = ::posix_spawn(&_pid, emulated ? EMULATOR : BINARY, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            throw std::runtime_error(std::string("GatewayProcess: cannot start ") + BINARY);
        }
        _reader = std::thread([this, fd = fds[0]] { readLines(fd); });

        bool listening;
        {
            std::unique_lock lock(_mutex);
            listening = _changed.wait_for(lock, std::chrono::seconds(10), [this] {
                return _port != 0 || _ended;
            }) && _port != 0;
        }
        if (!listening) {
            stop();
            throw std::runtime_error("GatewayProcess: the gateway did not start listening");
        }
    }

    ~GatewayProcess() { stop(); }

    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    // Read without the lock: the constructor has waited for the value, and take() sets it only
    // while it is 0.
    int port() const { return _port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/Gateway.aspx"; }

    /// The JSON log lines of the first `n` requests, waiting up to `timeoutMs` for them (fewer on time-out).
    std::vector<nlohmann::json> waitForRequests(std::size_t n, double timeoutMs = 10000) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, std::chrono::duration<double, std::milli>(timeoutMs),
                          [&] { return _requests.size() >= n || _ended; });
        // A copy of all requests so far, which can be more than `n`.
        return _requests;
    }

private:
    void stop() {
        // The child is ended and reaped before the join, because its exit closes the pipe the
        // reader is blocked on. Resetting _pid makes a second call harmless.
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            int status = 0;
            ::waitpid(_pid, &status, 0);
            _pid = -1;
        }
        if (_reader.joinable()) _reader.join();
    }

    void readLines(int fd) {
        std::string buffer;
        char chunk[4096];
        ssize_t got;
        while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
            buffer.append(chunk, static_cast<std::size_t>(got));
            std::size_t eol;
            // A read can end in mid-line or hold several lines; the unfinished rest stays in the
            // buffer for the next read.
            while ((eol = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 1);
                take(line);
            }
        }
        ::close(fd);
        std::lock_guard lock(_mutex);
        _ended = true;
        _changed.notify_all();
    }

    void take(const std::string& line) {
        std::lock_guard lock(_mutex);
        std::smatch m;
        static const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
        if (_port == 0 && std::regex_search(line, m, listening)) {
            _port = std::stoi(m[1]);
        } else {
            // With exceptions off, text that is not JSON comes back as discarded and is skipped.
            auto parsed = nlohmann::json::parse(line, nullptr, false);
            if (!parsed.is_discarded()) _requests.push_back(std::move(parsed));
        }
        _changed.notify_all();
    }

    pid_t _pid = -1;
    std::thread _reader;
    std::mutex _mutex;
    std::condition_variable _changed;
    int _port = 0;
    bool _ended = false;
    std::vector<nlohmann::json> _requests;
};
