/*
 * Looks up named options in a sorted map and reads them as a wanted type, where an absent key or
 * another type gives an empty result. The typed getters go through one template lookup that yields
 * a pointer or nullptr, and then hand out copies, so their results stay valid when the record
 * changes. Conversions sit in three places: booleans to numbers, numbers to int, and a value of
 * whatever kind to a truth value.
 */
#include "utils/Vars.h"

#include <climits>
#include <cmath>

namespace velmi {

bool Vars::Value::isNull() const {
    return std::holds_alternative<std::nullptr_t>(_data);
}

void Vars::set(const std::string& key, Value value) {
    _values[key] = std::move(value);
}

void Vars::erase(const std::string& key) {
    _values.erase(key);
}

std::vector<std::string> Vars::keys() const {
    std::vector<std::string> out;
    out.reserve(_values.size());
    // Map order, so the names come out sorted, not in the order they were given.
    for (const auto& [key, value] : _values)
        out.push_back(key);
    return out;
}

bool Vars::contains(const std::string& key) const {
    return _values.count(key) > 0;
}

bool Vars::has(const std::string& key) const {
    const Value* v = get(key);
    return v && !v->isNull();
}

bool Vars::isNull(const std::string& key) const {
    const Value* v = get(key);
    return v && v->isNull();
}

const Vars::Value* Vars::get(const std::string& key) const {
    auto it = _values.find(key);
    // Points at the map's own node: other insertions leave it valid, erasing this key does not.
    return it == _values.end() ? nullptr : &it->second;
}

template <typename T> const T* Vars::find(const std::string& key) const {
    const Value* v = get(key);
    // Matches the held alternative exactly, without conversion. Whole numbers are held as double,
    // so they are looked up as double.
    return v ? std::get_if<T>(&v->data()) : nullptr;
}

std::optional<bool> Vars::boolean(const std::string& key) const {
    if (const bool* b = find<bool>(key)) return *b;
    return std::nullopt;
}

std::optional<double> Vars::number(const std::string& key) const {
    if (const double* d = find<double>(key)) return *d;
    if (const bool* b = find<bool>(key)) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<int> Vars::integer(const std::string& key) const {
    auto n = number(key);
    if (!n) return std::nullopt;
    return toInt(*n);
}

std::optional<std::string> Vars::text(const std::string& key) const {
    if (const std::string* s = find<std::string>(key)) return *s;
    return std::nullopt;
}

std::optional<std::vector<double>> Vars::numbers(const std::string& key) const {
    if (const auto* list = find<std::vector<double>>(key)) return *list;
    return std::nullopt;
}

std::optional<bool> Vars::truthy(const std::string& key) const {
    const Value* v = get(key);
    if (!v || v->isNull()) return std::nullopt;
    const auto& data = v->data();
    if (const bool* b = std::get_if<bool>(&data)) return *b;
    // NaN needs its own test, because NaN != 0 is true.
    if (const double* d = std::get_if<double>(&data)) return *d != 0 && !std::isnan(*d);
    if (const std::string* s = std::get_if<std::string>(&data)) return !s->empty();
    // An empty std::function held under the key reads as false.
    if (const Action* f = std::get_if<Action>(&data)) return static_cast<bool>(*f);
    if (const NumberAction* f = std::get_if<NumberAction>(&data)) return static_cast<bool>(*f);
    if (const CreateAction* f = std::get_if<CreateAction>(&data)) return static_cast<bool>(*f);
    if (const DisplayAction* f = std::get_if<DisplayAction>(&data)) return static_cast<bool>(*f);
    return true; // a list of numbers
}

Vars::Action Vars::action(const std::string& key) const {
    const Action* f = find<Action>(key);
    // The empty function must be tested before use, since calling it throws
    // std::bad_function_call.
    return f ? *f : Action{};
}

Vars::NumberAction Vars::numberAction(const std::string& key) const {
    const NumberAction* f = find<NumberAction>(key);
    return f ? *f : NumberAction{};
}

Vars::CreateAction Vars::createAction(const std::string& key) const {
    const CreateAction* f = find<CreateAction>(key);
    return f ? *f : CreateAction{};
}

Vars::DisplayAction Vars::displayAction(const std::string& key) const {
    const DisplayAction* f = find<DisplayAction>(key);
    return f ? *f : DisplayAction{};
}

int Vars::toInt(double number) {
    // Converting NaN or an out-of-range double to int is undefined, so both are handled before the
    // cast. 2.9 gives 2, -2.9 gives -2 and 3e9 gives INT_MAX.
    if (std::isnan(number)) return 0;
    double whole = std::trunc(number);
    if (whole >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (whole <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(whole);
}

} // namespace velmi
