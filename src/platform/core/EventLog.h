#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kite {

/// The events channel (`--events FILE`): one JSON object per line for every notable event, each with
/// "t" (ms of application time since start, from EventLoop::main()) and "kind", plus the event's fields.
/// Scripted runs read it to check what happened and when.
///
///     EventLog::emit("sound.start", {{"url", url}, {"pos", 0}, {"channel", "voice"}});
class EventLog {
public:
    /// Longest text kept whole in an event, in bytes. A longer one (a huge reply member, say) is logged as
    /// its first MAX_TEXT_BYTES bytes, cut at a character boundary, followed by "… (N bytes)", so that
    /// one hostile value cannot make the log, or the memory that builds it, as large as itself.
    static constexpr std::size_t MAX_TEXT_BYTES = 4096;
    /// `text` as the log keeps it (see MAX_TEXT_BYTES).
    static std::string shortened(const std::string& text);

    /// Starts writing to `path` (truncated). Returns false when the file cannot be opened.
    static bool open(const std::string& path);
    static void close();
    /// True when a file or a sink listens; emitters may skip building costly fields otherwise.
    static bool enabled();
    static void emit(std::string_view kind, nlohmann::json fields = nlohmann::json::object());
    /// Extra listener for every event (tests); nullptr removes it.
    static void setSink(std::function<void(const nlohmann::json&)> sink);
    /// Adds a listener for every event, beside the file and the sink; called on the emitting thread
    /// (it must not remove itself). Returns its id for removeListener.
    static int addListener(std::function<void(const nlohmann::json&)> listener);
    /// Removes a listener; once this returns it is not running and is not called again.
    static void removeListener(int id);
};

} // namespace kite
