#pragma once

#include "platform/amf/Object.h"
#include "platform/amf/Record.h"
#include "platform/amf/Result.h"
#include "platform/amf/Value.h"

#include <cmath>
#include <concepts>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kite::amf {

/// How a record member of type M is filled from a wire value and written back. Integer members take an
/// AMF integer or an integral double in the member's range (servers send HRESULTs as doubles); text
/// takes strings; an std::optional takes null or undefined as nothing; a Value member takes anything.
/// assign() is false for a value that does not fit, and the member is then left as it was.
template <class M> struct FieldCodec;

template <class M>
requires(std::integral<M> && !std::same_as<M, bool>) struct FieldCodec<M> {
    static bool assign(M& member, const Value& v) {
        if (v.isInteger()) {
            if (!std::in_range<M>(v.asInt())) return false;
            member = static_cast<M>(v.asInt());
            return true;
        }
        if (!v.isDouble()) return false;
        double d = v.asDouble();
        double limit = std::ldexp(1.0, std::numeric_limits<M>::digits);
        bool fits = std::is_signed_v<M> ? (d >= -limit && d < limit) : (d >= 0 && d < limit);
        if (!fits || d != std::trunc(d)) return false; // also NaN; 1.5 is no integer
        member = static_cast<M>(d);
        return true;
    }
    static Value value(const M& member) { return Value(member); }
};

template <std::floating_point M> struct FieldCodec<M> {
    static bool assign(M& member, const Value& v) {
        if (!v.isNumber()) return false;
        member = static_cast<M>(v.asDouble());
        return true;
    }
    static Value value(const M& member) { return Value(static_cast<double>(member)); }
};

template <> struct FieldCodec<bool> {
    static bool assign(bool& member, const Value& v) {
        if (!v.isBool()) return false;
        member = v.asBool();
        return true;
    }
    static Value value(bool member) { return Value(member); }
};

template <> struct FieldCodec<std::string> {
    static bool assign(std::string& member, const Value& v) {
        if (!v.isString()) return false;
        member = v.asString();
        return true;
    }
    static Value value(const std::string& member) { return Value(member); }
};

template <> struct FieldCodec<Value> {
    static bool assign(Value& member, const Value& v) {
        member = v;
        return true;
    }
    static Value value(const Value& member) { return member; }
};

template <class T> struct FieldCodec<std::optional<T>> {
    static bool assign(std::optional<T>& member, const Value& v) {
        if (v.isNull() || v.isUndefined()) {
            member.reset();
            return true;
        }
        T inner{};
        if (!FieldCodec<T>::assign(inner, v)) return false;
        member = std::move(inner);
        return true;
    }
    static Value value(const std::optional<T>& member) {
        return member ? FieldCodec<T>::value(*member) : Value(nullptr);
    }
};

/// One member of a registered record, type-erased: its wire name, the longest text it takes (in bytes;
/// a longer text does not fit the member), and how to fill and read it.
struct FieldAccess {
    static constexpr std::size_t NO_TEXT_LIMIT = static_cast<std::size_t>(-1);

    std::string name;
    std::size_t maxTextLength = NO_TEXT_LIMIT;
    std::function<bool(Record&, const Value&)> assign;
    std::function<Value(const Record&)> value;

    /// Whether `v` fits the member (its type, range and text length); when it does, the member takes it.
    bool fill(Record& record, const Value& v) const {
        if (v.isString() && v.asString().size() > maxTextLength) return false;
        return assign(record, v);
    }
};

/// One entry of a record's member table: the wire name, the C++ member (of R or of a base of R) and,
/// for a text member, the longest text it takes.
template <class R> struct Field : FieldAccess {
    template <class M, class B>
    requires std::derived_from<R, B> Field(std::string memberName, M B::*member,
                                           std::size_t maxText = NO_TEXT_LIMIT) {
        name = std::move(memberName);
        maxTextLength = maxText;
        assign = [member](Record& r, const Value& v) {
            return FieldCodec<M>::assign(static_cast<R&>(r).*member, v);
        };
        value = [member](const Record& r) { return FieldCodec<M>::value(static_cast<const R&>(r).*member); };
    }
};

/// A registered wire class: its name, record type, member table and the traits it is written with
/// (the members as sealed members in table order, not dynamic).
struct ClassAlias {
    std::string className;
    std::type_index type;
    std::shared_ptr<const Traits> traits;
    std::vector<FieldAccess> fields;
    std::function<std::shared_ptr<Record>()> make;
};

/// Wire class names and the record types their objects become when decoded. Decoders use global()
/// unless told otherwise; any class name not registered, or none, gives a plain Object.
///
///     struct ChargeVI : AMFResult { int Status = 0; int TVStatus = 0; std::optional<std::string> SID; };
///     ClassRegistry::global().add<ChargeVI>("DV.ChargeUI", {{"HResult", &ChargeVI::HResult},
///         {"Exception", &ChargeVI::Exception}, {"Status", &ChargeVI::Status},
///         {"TVStatus", &ChargeVI::TVStatus}, {"SID", &ChargeVI::SID}});
///     if (const ChargeVI* c = reply.as<ChargeVI>()) ...
class ClassRegistry {
public:
    static ClassRegistry& global();

    /// Registers R under `className`, replacing an earlier registration of that name. A member named
    /// twice is a programming error.
    template <std::derived_from<Record> R>
    requires std::default_initializable<R>
    void add(std::string className, std::vector<Field<R>> fields) {
        std::vector<FieldAccess> erased(fields.begin(), fields.end());
        addAlias(std::move(className), std::type_index(typeid(R)), std::move(erased),
                 [] { return std::static_pointer_cast<Record>(std::make_shared<R>()); });
    }

    const ClassAlias* find(std::string_view className) const;
    /// The alias a record type was last registered under.
    const ClassAlias* find(std::type_index type) const;
    bool empty() const { return _byName.empty(); }
    void clear();

    /// The record object that `plain`, an object of the alias's class, decodes to: a fresh record with
    /// each member that `plain` has filled by name; members it lacks keep their defaults. A member whose
    /// value does not fit (another type, out of range, text too long) makes it an error, named after the
    /// member: a reply that cannot be read as its record is no reply, rather than one with a default in
    /// the place of what the server sent.
    static Result<Object> toRecord(const ClassAlias& alias, const Object& plain);
    /// The object that writes a record: its alias's traits and its members' values. A null record or a
    /// record type that is not registered is a programming error.
    Object fromRecord(std::shared_ptr<const Record> record) const;

private:
    void addAlias(std::string className, std::type_index type, std::vector<FieldAccess> fields,
                  std::function<std::shared_ptr<Record>()> make);

    std::map<std::string, std::shared_ptr<const ClassAlias>, std::less<>> _byName;
    std::map<std::type_index, std::shared_ptr<const ClassAlias>> _byType;
};

} // namespace kite::amf
