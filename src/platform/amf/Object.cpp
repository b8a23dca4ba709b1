/*
 * Keeps an object's sealed values parallel to the names in its traits, with dynamic members in a
 * separate map. Lookups try sealed names, then dynamic ones, then the object inside an
 * ObjectProxy. The traits are immutable and may be shared between objects, so setters change
 * values only, and each change drops the decoded record.
 */
#include "platform/amf/Object.h"

#include <stdexcept>

namespace kite::amf {

namespace {

// One instance serves every default-constructed object. Being local to the function, it is built
// on first use, even during static initialization.
const std::shared_ptr<const Traits>& anonymousTraits() {
    static const auto traits = std::make_shared<const Traits>(Traits{"", {}, true, false});
    return traits;
}

// Lets get return a reference when nothing is found.
const Value UNDEFINED;

} // namespace

Object::Object() : _traits(anonymousTraits()) {}

// The count is read from `_traits`, as the parameter is already moved from; this relies on
// `_traits` being declared before `_sealed`.
Object::Object(Traits traits)
    : _traits(std::make_shared<const Traits>(std::move(traits))), _sealed(_traits->sealedNames.size()) {}

Object::Object(std::shared_ptr<const Traits> traits, std::vector<Value> sealedValues)
    : _traits(std::move(traits)), _sealed(std::move(sealedValues)) {
    // The null check must come before the size check, which dereferences the traits.
    if (!_traits) throw std::logic_error("amf: an object needs traits");
    if (_sealed.size() != _traits->sealedNames.size())
        throw std::logic_error("amf: the sealed values do not match the traits");
}

Object Object::externalizable(std::string_view className, Value content) {
    if (!isReadableExternalizable(className))
        throw std::logic_error("amf: only ArrayCollection, ArrayList and ObjectProxy can be externalizable");
    // These traits have no sealed names and are not dynamic, so set and setDynamic throw on the
    // result.
    Object o(Traits{std::string(className), {}, false, true});
    o._content = std::move(content);
    return o;
}

bool Object::isReadableExternalizable(std::string_view className) {
    return className == ARRAY_COLLECTION || className == ARRAY_LIST || className == OBJECT_PROXY;
}

const Value& Object::get(std::string_view name) const {
    const auto& names = _traits->sealedNames;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return _sealed[i];
    if (const Value* v = _dynamic.find(name)) return *v;
    if (_traits->externalizable && _traits->className == OBJECT_PROXY) return _content.get(name);
    return UNDEFINED;
}

// Tells a member holding undefined from an absent one, which get cannot.
bool Object::has(std::string_view name) const {
    for (const auto& n : _traits->sealedNames)
        if (n == name) return true;
    if (_dynamic.contains(name)) return true;
    return _traits->externalizable && _traits->className == OBJECT_PROXY && _content.has(name);
}

void Object::set(std::string_view name, Value value) {
    const auto& names = _traits->sealedNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            _sealed[i] = std::move(value);
            _record.reset(); // the members no longer are the record's
            return;
        }
    }
    if (!_traits->dynamic)
        throw std::logic_error("amf: the object has no such sealed member and is not dynamic");
    _dynamic.set(std::string(name), std::move(value));
    _record.reset();
}

// A name that is also sealed is stored here but stays hidden from get, which finds the sealed
// member first.
void Object::setDynamic(std::string name, Value value) {
    if (!_traits->dynamic) throw std::logic_error("amf: the object is not dynamic");
    _dynamic.set(std::move(name), std::move(value));
    _record.reset();
}

bool Object::operator==(const Object& other) const {
    // Shared traits match by pointer, which skips comparing names. The record takes no part in
    // equality.
    if (_traits != other._traits && !(*_traits == *other._traits)) return false;
    return _sealed == other._sealed && _dynamic == other._dynamic && _content == other._content;
}

} // namespace kite::amf
