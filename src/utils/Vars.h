#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kite {
class DisplayObject;
}

namespace velmi {

/// An options record: named optional values given to a screen, a sound player or the carousel in place of
/// many parameters. A value is null, a boolean, a number, a text, a list of numbers, or a callback of one
/// of four shapes. The getters say when a key is absent or null (an empty optional or an empty function),
/// so a reader gives such a key its own default.
///
///     int n = 0;
///     Vars vars{{"loops", 3}, {"delay", 500}, {"completeAction", [&] { ++n; }}};
///     vars.integer("loops");          // 3
///     vars.integer("alert");          // nullopt: absent
///     vars.action("completeAction")();
///
/// A value of another kind than the getter asks for reads as absent, except where a conversion is
/// named: numbers accept booleans (1 or 0), integer() drops the fraction, truthy() converts any value.
class Vars {
public:
    using Action = std::function<void()>;
    using NumberAction = std::function<void(double)>;
    using CreateAction = std::function<std::shared_ptr<kite::DisplayObject>(int)>;
    using DisplayAction = std::function<void(const std::shared_ptr<kite::DisplayObject>&)>;

    /// One value. Built implicitly from nullptr, bool, any arithmetic type, text, a list of numbers or a
    /// callable; a callable's shape is told from what it can be called with.
    class Value {
    public:
        using Data = std::variant<std::nullptr_t, bool, double, std::string, std::vector<double>, Action,
                                  NumberAction, CreateAction, DisplayAction>;

        Value() : _data(nullptr) {}
        Value(std::nullptr_t) : _data(nullptr) {}
        Value(bool b) : _data(b) {}
        template <typename T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Value(T number)
            : _data(static_cast<double>(number)) {}
        Value(const char* text) : _data(text ? Data(std::string(text)) : Data(nullptr)) {}
        Value(std::string text) : _data(std::move(text)) {}
        Value(std::vector<double> numbers) : _data(std::move(numbers)) {}
        Value(std::initializer_list<double> numbers) : _data(std::vector<double>(numbers)) {}
        template <typename F>
        requires(std::is_class_v<std::decay_t<F>> && !std::is_same_v<std::decay_t<F>, Value> &&
                 !std::is_convertible_v<F, std::string> && !std::is_convertible_v<F, std::vector<double>>)
            Value(F&& fn)
            : _data(makeCallback(std::forward<F>(fn))) {}

        bool isNull() const;
        const Data& data() const { return _data; }

    private:
        template <typename F> static Data makeCallback(F&& fn) {
            using Fn = std::decay_t<F>;
            using Shared = std::shared_ptr<kite::DisplayObject>;
            if constexpr (std::is_invocable_v<Fn&>) {
                return Data(Action(std::forward<F>(fn)));
            } else if constexpr (std::is_invocable_v<Fn&, const Shared&>) {
                return Data(DisplayAction(std::forward<F>(fn)));
            } else if constexpr (std::is_invocable_r_v<Shared, Fn&, int>) {
                return Data(CreateAction(std::forward<F>(fn)));
            } else if constexpr (std::is_invocable_v<Fn&, double>) {
                return Data(NumberAction(std::forward<F>(fn)));
            } else {
                static_assert(std::is_invocable_v<Fn&>, "Vars: unsupported callback shape");
                return Data(nullptr);
            }
        }
        Data _data;
    };

    Vars() = default;
    Vars(std::initializer_list<std::pair<const std::string, Value>> values) : _values(values) {}

    /// Stores `value` under `key`, replacing what was there.
    void set(const std::string& key, Value value);
    void erase(const std::string& key);
    bool empty() const { return _values.empty(); }
    std::size_t size() const { return _values.size(); }
    std::vector<std::string> keys() const;

    /// The key is present (its value may be null).
    bool contains(const std::string& key) const;
    /// The key is present and its value is not null.
    bool has(const std::string& key) const;
    /// The key is present and holds null.
    bool isNull(const std::string& key) const;
    /// The value as stored, or nullptr when absent.
    const Value* get(const std::string& key) const;

    std::optional<bool> boolean(const std::string& key) const;
    /// Numbers, and booleans as 1 or 0.
    std::optional<double> number(const std::string& key) const;
    /// number() with the fraction dropped (towards zero); NaN gives 0, values beyond the int range clamp.
    std::optional<int> integer(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;
    std::optional<std::vector<double>> numbers(const std::string& key) const;
    /// Boolean conversion of any present, non-null value: false, 0, NaN and "" are false, everything else
    /// is true. Absent or null: nullopt.
    std::optional<bool> truthy(const std::string& key) const;

    Action action(const std::string& key) const;
    NumberAction numberAction(const std::string& key) const;
    CreateAction createAction(const std::string& key) const;
    DisplayAction displayAction(const std::string& key) const;

    /// Whole-number conversion used by integer(): drops the fraction, NaN gives 0, clamps to int.
    static int toInt(double number);

private:
    template <typename T> const T* find(const std::string& key) const;
    std::map<std::string, Value> _values;
};

} // namespace velmi
