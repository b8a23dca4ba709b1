/*
 * Sends each trace line to an installed sink or, without one, to stderr. One mutex guards both
 * settings, but the sink itself runs after it is released.
 */
#include "platform/core/Trace.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace kite {

namespace {

std::mutex g_traceMutex;
std::shared_ptr<std::function<void(std::string_view)>> g_traceSink;
bool g_traceToStderr = true;

} // namespace

void traceLine(std::string_view line) {
    // This reference keeps the sink alive if another thread replaces it mid-call. Calling it
    // unlocked lets a sink trace without deadlocking.
    std::shared_ptr<std::function<void(std::string_view)>> sink;
    {
        std::lock_guard lock(g_traceMutex);
        sink = g_traceSink;
        if (!sink) {
            if (!g_traceToStderr) return;
            // Under the lock, so that lines of different threads never interleave.
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fputc('\n', stderr);
            std::fflush(stderr);
            return;
        }
    }
    (*sink)(line);
}

void setTraceSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(g_traceMutex);
    // An empty function is stored as null, which traceLine treats as no sink.
    g_traceSink = sink ? std::make_shared<std::function<void(std::string_view)>>(std::move(sink)) : nullptr;
}

void setTraceToStderr(bool toStderr) {
    std::lock_guard lock(g_traceMutex);
    g_traceToStderr = toStderr;
}

} // namespace kite
