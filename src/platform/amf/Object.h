#pragma once

#include "platform/amf/OrderedMap.h"
#include "platform/amf/Record.h"
#include "platform/amf/Traits.h"
#include "platform/amf/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kite::amf {

/// An AMF object: its traits (class name, sealed member names, dynamic and externalizable flags), the
/// values of its sealed members, its dynamic members in the order written, and for the externalizable
/// classes that can be read (flex.messaging.io.ArrayCollection, ArrayList and ObjectProxy) the one value
/// they carry. An object decoded as a registered record also holds that record; its members are then
/// the record's; changing a member drops the record.
///
///     Object reply;                        // anonymous and dynamic
///     reply.set("HResult", 0);
///     Object typed(Traits{"DV.UI", {"HResult", "Exception"}});
///     typed.set("HResult", -1);
class Object {
public:
    using Members = OrderedMap<std::string, Value, StringHash, std::equal_to<>>;

    static constexpr std::string_view ARRAY_COLLECTION = "flex.messaging.io.ArrayCollection";
    static constexpr std::string_view ARRAY_LIST = "flex.messaging.io.ArrayList";
    static constexpr std::string_view OBJECT_PROXY = "flex.messaging.io.ObjectProxy";

    /// An anonymous dynamic object without members.
    Object();
    /// An object of these traits; its sealed members start undefined.
    explicit Object(Traits traits);
    /// Shares `traits` with other objects of the class; `sealedValues` follow its sealed names.
    Object(std::shared_ptr<const Traits> traits, std::vector<Value> sealedValues);
    /// An externalizable object of one of the three readable classes, carrying `content`; another class
    /// name is a programming error.
    static Object externalizable(std::string_view className, Value content);
    static bool isReadableExternalizable(std::string_view className);

    const Traits& traits() const { return *_traits; }
    const std::shared_ptr<const Traits>& sharedTraits() const { return _traits; }
    const std::string& className() const { return _traits->className; }
    const std::vector<Value>& sealedValues() const { return _sealed; }
    const Members& dynamicMembers() const { return _dynamic; }
    /// The value an externalizable object carries (undefined for others).
    const Value& content() const { return _content; }
    /// The record this object was decoded as, or nullptr.
    const std::shared_ptr<const Record>& record() const { return _record; }

    /// A sealed member, else a dynamic one; undefined when absent. An ObjectProxy answers for the object
    /// it carries.
    const Value& get(std::string_view name) const;
    bool has(std::string_view name) const;
    /// Sets the sealed member of that name, else a dynamic member. A name that is neither sealed nor
    /// allowed (the object is not dynamic) is a programming error.
    void set(std::string_view name, Value value);
    /// Sets a dynamic member without looking at the sealed ones, as the decoders do; the object must be
    /// dynamic.
    void setDynamic(std::string name, Value value);

    /// Same traits, sealed values, dynamic members and content.
    bool operator==(const Object& other) const;

private:
    friend class ClassRegistry;

    std::shared_ptr<const Traits> _traits;
    std::vector<Value> _sealed;
    Members _dynamic;
    Value _content;
    std::shared_ptr<const Record> _record;
};

} // namespace kite::amf
