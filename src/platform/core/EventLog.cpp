/*
 * Turns each emitted event into one line of JSON text for the file and one JSON object for the
 * sink and the listeners. Over-long texts are cut first, and then both forms are built outside the
 * lock. The file, the sink and the listener table are globals behind one mutex, which is held
 * while an event is delivered, so lines from different threads do not mix.
 */
#include "platform/core/EventLog.h"

#include "platform/core/EventLoop.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace kite {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Recursive, so that a sink may itself emit without deadlocking.
std::recursive_mutex g_logMutex;
std::unique_ptr<std::FILE, FileCloser> g_logFile;
std::function<void(const nlohmann::json&)> g_logSink;
std::map<int, std::function<void(const nlohmann::json&)>> g_listeners;
int g_lastListener = 0;

// Shortens every over-long text in `value`, in place: members, array elements and object keys.
void shortenTexts(nlohmann::json& value) {
    // The reference points into the value being replaced; this works because shortened() returns a
    // new string before the assignment happens.
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > EventLog::MAX_TEXT_BYTES) value = EventLog::shortened(text);
    } else if (value.is_array()) {
        for (auto& element : value)
            shortenTexts(element);
    } else if (value.is_object()) {
        bool longKey = false;
        for (auto it = value.begin(); it != value.end(); ++it) {
            shortenTexts(it.value());
            longKey = longKey || it.key().size() > EventLog::MAX_TEXT_BYTES;
        }
        // Keys cannot be changed in place, so the object is rebuilt. Two long keys with the same
        // kept part and length become one, and the later value wins.
        if (longKey) {
            nlohmann::json copy = nlohmann::json::object();
            for (auto it = value.begin(); it != value.end(); ++it)
                copy[EventLog::shortened(it.key())] = std::move(it.value());
            value = std::move(copy);
        }
    }
}

} // namespace

std::string EventLog::shortened(const std::string& text) {
    if (text.size() <= MAX_TEXT_BYTES) return text;
    // text[cut] is the first byte dropped. If a three-byte character starts at 4095, byte 4096 is
    // a continuation byte, so the cut moves back to 4095 and the character goes as a whole.
    std::size_t cut = MAX_TEXT_BYTES;
    // Back to the start of a UTF-8 character, so the kept part stays valid text.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "\xE2\x80\xA6 (" + std::to_string(text.size()) + " bytes)";
}

bool EventLog::open(const std::string& path) {
    std::lock_guard lock(g_logMutex);
    // When the open fails, reset receives null, so a log that was already running ends too.
    g_logFile.reset(std::fopen(path.c_str(), "w"));
    return g_logFile != nullptr;
}

void EventLog::close() {
    std::lock_guard lock(g_logMutex);
    g_logFile.reset();
}

bool EventLog::enabled() {
    std::lock_guard lock(g_logMutex);
    return g_logFile || g_logSink || !g_listeners.empty();
}

void EventLog::emit(std::string_view kind, nlohmann::json fields) {
    if (!enabled()) return;
    // Rounded to a tenth of a millisecond: 1234.5678 becomes 1234.6.
    const double t = std::round(EventLoop::main().now() * 10.0) / 10.0;
    const std::string kindText(kind);
    shortenTexts(fields);

    // The line is written by hand so that "t" and "kind" come first; the fields follow in key order.
    std::string line = "{\"t\":" + nlohmann::json(t).dump() + ",\"kind\":" + nlohmann::json(kindText).dump();
    nlohmann::json event = nlohmann::json::object();
    event["t"] = t;
    event["kind"] = kindText;
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            // These two names are already taken by the event itself; a field with either name is
            // dropped so that no key appears twice in the line.
            if (it.key() == "t" || it.key() == "kind") continue;
            line += "," + nlohmann::json(it.key()).dump() + ":" +
                    it.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            event[it.key()] = it.value();
        }
    } else if (!fields.is_null()) {
        // A bare value such as a number or an array is kept under "value"; null adds nothing.
        line += ",\"value\":" + fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        event["value"] = fields;
    }
    line += "}\n";

    std::lock_guard lock(g_logMutex);
    if (g_logFile) {
        std::fwrite(line.data(), 1, line.size(), g_logFile.get());
        std::fflush(g_logFile.get()); // a crash must not lose what was logged before it
    }
    if (g_logSink) g_logSink(event);
    for (const auto& [id, listener] : g_listeners)
        listener(event);
}

void EventLog::setSink(std::function<void(const nlohmann::json&)> sink) {
    std::lock_guard lock(g_logMutex);
    g_logSink = std::move(sink);
}

int EventLog::addListener(std::function<void(const nlohmann::json&)> listener) {
    std::lock_guard lock(g_logMutex);
    // Ids start at 1 and are not reused, and the map iterates in id order, so listeners run in the
    // order they were added.
    g_listeners[++g_lastListener] = std::move(listener);
    return g_lastListener;
}

void EventLog::removeListener(int id) {
    std::lock_guard lock(g_logMutex);
    g_listeners.erase(id);
}

} // namespace kite
