/*
 * Links wire class names and C++ record types to shared alias entries, and converts between
 * objects and records through the member accessors of an alias. Each registration enters one
 * immutable alias in two maps: decoding looks it up by name, writing by type. Converted objects
 * hold the record itself along with its values in table order.
 */
#include "platform/amf/ClassRegistry.h"

#include "platform/amf/DecodeOptions.h"

#include <cstdio>
#include <set>
#include <stdexcept>

namespace kite::amf {

namespace {

// Seventeen significant digits are enough to tell any two doubles apart.
std::string numberText(double d) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

} // namespace

const ClassRegistry* DecodeOptions::defaultRegistry() {
    return &ClassRegistry::global();
}

ClassRegistry& ClassRegistry::global() {
    // Built at the first call, so registrations made during static initialization find it ready.
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::addAlias(std::string className, std::type_index type, std::vector<FieldAccess> fields,
                             std::function<std::shared_ptr<Record>()> make) {
    Traits traits{className, {}, false, false};
    std::set<std::string, std::less<>> seen;
    for (const auto& f : fields) {
        // Thrown before either map is touched, so a refused registration changes nothing.
        if (!seen.insert(f.name).second) throw std::logic_error("amf: a record member is listed twice");
        traits.sealedNames.push_back(f.name);
    }
    auto alias = std::make_shared<const ClassAlias>(
        ClassAlias{className, type, std::make_shared<const Traits>(std::move(traits)), std::move(fields),
                   std::move(make)});
    // A type registered under a second name is still found by the first one, while writing uses
    // the newest.
    _byName[className] = alias;
    _byType.insert_or_assign(type, alias);
}

const ClassAlias* ClassRegistry::find(std::string_view className) const {
    auto it = _byName.find(className);
    // The map entries own the alias, so replacing or clearing them can end the life of this
    // pointer.
    return it == _byName.end() ? nullptr : it->second.get();
}

const ClassAlias* ClassRegistry::find(std::type_index type) const {
    auto it = _byType.find(type);
    return it == _byType.end() ? nullptr : it->second.get();
}

void ClassRegistry::clear() {
    _byName.clear();
    _byType.clear();
}

Result<Object> ClassRegistry::toRecord(const ClassAlias& alias, const Object& plain) {
    std::shared_ptr<Record> record = alias.make();
    for (const auto& f : alias.fields) {
        if (!plain.has(f.name)) continue;
        const Value& v = plain.get(f.name);
        if (f.fill(*record, v)) continue;
        std::string what = v.isString() ? "a text of " + std::to_string(v.asString().size()) + " bytes"
                                        : std::string("a value of type ") + typeName(v.type());
        // A number is shown with its value, such as 1.5 for an integer member; a text is described
        // only by its size.
        if (v.isNumber()) what = std::string(typeName(v.type())) + " " + numberText(v.asDouble());
        return Error{"member " + f.name + " of \"" + alias.className + "\" does not take " + what, 0};
    }
    std::vector<Value> values;
    values.reserve(alias.fields.size());
    // Values are read back from the record, so defaults fill in what was absent and members
    // outside the table are dropped.
    for (const auto& f : alias.fields)
        values.push_back(f.value(*record));
    Object object(alias.traits, std::move(values));
    object._record = std::move(record);
    return object;
}

Object ClassRegistry::fromRecord(std::shared_ptr<const Record> record) const {
    if (!record) throw std::logic_error("amf: no record to write");
    const Record& r = *record;
    // typeid on the reference looks at the object's dynamic type, so a record passed through its
    // base finds the alias of its own class.
    const ClassAlias* alias = find(std::type_index(typeid(r)));
    if (!alias) throw std::logic_error("amf: the record type is not registered");
    std::vector<Value> values;
    values.reserve(alias->fields.size());
    for (const auto& f : alias->fields)
        values.push_back(f.value(r));
    Object object(alias->traits, std::move(values));
    object._record = std::move(record);
    return object;
}

} // namespace kite::amf
