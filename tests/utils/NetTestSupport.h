#pragma once

// Shared pieces of the server-link tests: a fresh storage folder per test, the events channel captured,
// and a port on which nothing listens.

#include "platform/core/AtomicFile.h"
#include "platform/core/EventLog.h"
#include "platform/core/Runtime.h"
#include "utils/AMFCache.h"
#include "utils/AnalyticsService.h"
#include "utils/AppData.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

/// A fresh, empty storage folder for the runtime, with the settings and the call cache unloaded, as at
/// the start of a process; removed at the end.
class TestStorage {
public:
    TestStorage() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() /
              ("velmi-net-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        kite::Runtime::instance().setStorageDir(dir);
        restart();
    }
    ~TestStorage() {
        restart();
        kite::Runtime::instance().setStorageDir({});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    /// What a new process would see: nothing loaded, the files kept (those written behind are on disk,
    /// as when a process ends).
    static void restart() {
        kite::finishFileWrites();
        velmi::AppData::resetForTests();
        velmi::AMFCache::resetForTests();
    }
    std::filesystem::path dir;
};

/// Every event of the events channel while it lives.
class CapturedEvents {
public:
    CapturedEvents() {
        kite::EventLog::setSink([this](const nlohmann::json& e) { events.push_back(e); });
    }
    ~CapturedEvents() { kite::EventLog::setSink(nullptr); }
    std::vector<nlohmann::json> ofKind(const std::string& kind) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events)
            if (e.value("kind", "") == kind) out.push_back(e);
        return out;
    }
    bool has(const std::string& kind) const { return !ofKind(kind).empty(); }
    std::string all() const {
        std::string text;
        for (const auto& e : events)
            text += e.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        return text;
    }
    std::vector<nlohmann::json> events;
};

/// A port on 127.0.0.1 on which nothing listens (just released by the system).
inline int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

/// An analytics service that only answers the device identifier.
class DeviceIdAnalytics : public velmi::AnalyticsService {
public:
    explicit DeviceIdAnalytics(std::string id) : id(std::move(id)) {}
    std::string id;
    void start(const std::string&, const std::string&) override {}
    void pause() override {}
    std::string deviceId() override { return id; }
    void setAccount(const std::string&) override {}
    void setAccountLevel(const std::string&, int) override {}
    void customEvent(const std::string&, const std::map<std::string, std::string>&) override {}
    void missionBegin(const std::string&) override {}
    void missionCompleted(const std::string&) override {}
    void missionFailed(const std::string&, const std::string&) override {}
    void reward(int, const std::string&) override {}
    void use(const std::string&, int) override {}
};
