#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace kite {

/// The debug trace: plain lines on stderr, no levels. A program's host may keep them for a debugging
/// run only (setTraceToStderr(false) drops them otherwise); a sink set for tests gets them either way.
///
///     trace("loaded", name, "in", ms, "ms");   // "loaded card in 3 ms"
void traceLine(std::string_view line);

/// Joins the arguments with single spaces and writes one trace line.
template <typename... Args> void trace(const Args&... args) {
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : " ") << args, first = false), ...);
    traceLine(out.str());
}

/// Replaces where trace lines go (nullptr: back to stderr). Tests use it to read the trace. Any thread
/// may trace, so the sink may be called from any thread.
void setTraceSink(std::function<void(std::string_view)> sink);

/// Whether trace lines without a sink go to stderr (the default) or nowhere.
void setTraceToStderr(bool toStderr);

} // namespace kite
