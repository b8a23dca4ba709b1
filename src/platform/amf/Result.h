#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace kite::amf {

/// Why a decode failed and where: `offset` is the byte position at which the bad data was found.
struct Error {
    std::string message;
    std::size_t offset = 0;

    /// "message at offset N", for people.
    std::string text() const { return message + " at offset " + std::to_string(offset); }
};

/// The value of a decode, or the reason it failed. Decoders never throw: bad input gives an error result.
///
///     auto r = Amf3Decoder::decode(bytes);
///     if (!r) trace(r.error().text()); else use(r.value());
template <class T> class Result {
public:
    Result(T value) : _data(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : _data(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return _data.index() == 0; }
    explicit operator bool() const { return ok(); }

    /// The value; asking a failed result for it is a programming error.
    const T& value() const& {
        if (!ok()) throw std::logic_error("amf: the result holds an error, not a value");
        return std::get<0>(_data);
    }
    T&& value() && {
        if (!ok()) throw std::logic_error("amf: the result holds an error, not a value");
        return std::get<0>(std::move(_data));
    }
    /// The error; asking a successful result for it is a programming error.
    const Error& error() const {
        if (ok()) throw std::logic_error("amf: the result holds a value, not an error");
        return std::get<1>(_data);
    }

private:
    std::variant<T, Error> _data;
};

} // namespace kite::amf
