#pragma once

namespace kite::amf {

/// Base of the application's typed wire records. A record type registered in a ClassRegistry under a
/// wire class name is what a decoded object of that class becomes; Value::as<R>() reads it back.
///
///     struct AMFResult : kite::amf::Record {
///         int HResult = 0;
///         std::string Exception;
///     };
class Record {
public:
    virtual ~Record() = default;

protected:
    Record() = default;
    Record(const Record&) = default;
    Record& operator=(const Record&) = default;
};

} // namespace kite::amf
