#pragma once

#include "platform/amf/OrderedMap.h"
#include "platform/amf/Value.h"

#include <initializer_list>
#include <utility>

namespace kite::amf {

/// A flash.utils.Dictionary (AMF3 marker 0x11): keys of any type, entries in insertion order, and the
/// weak-keys flag. With text keys it is the settings dictionary.
///
///     Dictionary settings{{"backgroundMp3", true}};
///     settings.set("quillanQrcode", 1);
///     bool music = settings.get("backgroundMp3").asBool();
class Dictionary {
public:
    using Entries = OrderedMap<Value, Value, ValueHash, ValueKeyEqual>;
    using const_iterator = Entries::const_iterator;

    Dictionary() = default;
    explicit Dictionary(bool weakKeys) : _weakKeys(weakKeys) {}
    Dictionary(std::initializer_list<std::pair<Value, Value>> entries);

    bool weakKeys() const { return _weakKeys; }
    void setWeakKeys(bool weakKeys) { _weakKeys = weakKeys; }

    /// The value under `key` (a text key matches a string key), undefined when absent.
    const Value& get(const Value& key) const;
    Value get(const Value& key, Value fallback) const;
    bool has(const Value& key) const { return _entries.contains(key); }
    /// The value under `key` (a Value, or a text key as std::string_view), or nullptr.
    template <class Q> const Value* find(const Q& key) const { return _entries.find(key); }
    /// Replaces the value of an existing key in place, else appends the entry.
    void set(Value key, Value value) { _entries.set(std::move(key), std::move(value)); }
    bool erase(const Value& key) { return _entries.erase(key); }
    void reserve(std::size_t n) { _entries.reserve(n); }

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    bool operator==(const Dictionary& other) const = default;

private:
    bool _weakKeys = false;
    Entries _entries;
};

} // namespace kite::amf
