#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kite::amf {

/// Hash of text keys that also accepts std::string_view, for lookups without a copy.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

/// A map that keeps its entries in insertion order, as AMF writes members and dictionary entries.
/// Setting an existing key replaces its value in place. Small maps are searched in order; past
/// INDEX_FROM entries a hash index is built on the first lookup, so decoding hostile input with many
/// keys stays linear.
///
///     OrderedMap<std::string, Value, StringHash, std::equal_to<>> members;
///     members.set("a", 1);
///     if (const Value* v = members.find("a")) ...
template <class K, class V, class Hash, class Eq = std::equal_to<>> class OrderedMap {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    static constexpr std::size_t INDEX_FROM = 12;

    /// The value under `key`, or nullptr. `key` may be of any type that Hash and Eq accept with K.
    template <class Q> const V* find(const Q& key) const {
        std::size_t i = position(key);
        return i == npos ? nullptr : &_entries[i].second;
    }
    template <class Q> bool contains(const Q& key) const { return position(key) != npos; }

    /// Replaces the value of an existing key in place, else appends the entry.
    void set(K key, V value) {
        std::size_t i = position(key);
        if (i != npos) {
            _entries[i].second = std::move(value);
            return;
        }
        _entries.emplace_back(std::move(key), std::move(value));
        if (_indexed) _index.emplace(Hash{}(_entries.back().first), _entries.size() - 1);
    }

    /// Removes the entry under `key`; false when there is none.
    template <class Q> bool erase(const Q& key) {
        std::size_t i = position(key);
        if (i == npos) return false;
        _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(i));
        _index.clear();
        _indexed = false;
        return true;
    }

    void reserve(std::size_t n) { _entries.reserve(n); }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }
    const Entry& at(std::size_t i) const { return _entries.at(i); }

    /// Same entries in the same order.
    bool operator==(const OrderedMap& other) const { return _entries == other._entries; }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    template <class Q> std::size_t position(const Q& key) const {
        if (_entries.size() < INDEX_FROM) {
            for (std::size_t i = 0; i < _entries.size(); ++i)
                if (Eq{}(_entries[i].first, key)) return i;
            return npos;
        }
        if (!_indexed) {
            _index.clear();
            _index.reserve(_entries.size());
            for (std::size_t i = 0; i < _entries.size(); ++i)
                _index.emplace(Hash{}(_entries[i].first), i);
            _indexed = true;
        }
        auto [first, last] = _index.equal_range(Hash{}(key));
        for (auto it = first; it != last; ++it)
            if (Eq{}(_entries[it->second].first, key)) return it->second;
        return npos;
    }

    std::vector<Entry> _entries;
    mutable std::unordered_multimap<std::size_t, std::size_t> _index; ///< key hash → entry position
    mutable bool _indexed = false;
};

} // namespace kite::amf
