#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kite::amf {

/// How deep AMF values may nest, counted as the decoders read them: every value is one level (a root
/// integer 1, an integer in a dictionary 2), and so is the AMF0 marker that switches to AMF3. The
/// decoders refuse deeper input and the encoders refuse to write it, so that whatever is written reads
/// back. Deep enough for any real value; shallow enough that every recursive walk of a value (the
/// codecs, equality, JSON, the readable text) stays far from the end of a thread's stack.
inline constexpr std::size_t MAX_DEPTH = 128;

/// Keeps one level of an encoder's nesting for its scope; past MAX_DEPTH it throws std::length_error,
/// as for any other value AMF cannot hold.
class EncodeLevel {
public:
    explicit EncodeLevel(std::size_t& depth) : _depth(depth) {
        if (_depth >= MAX_DEPTH)
            throw std::length_error("amf: values nest deeper than " + std::to_string(MAX_DEPTH));
        ++_depth;
    }
    ~EncodeLevel() { --_depth; }
    EncodeLevel(const EncodeLevel&) = delete;
    EncodeLevel& operator=(const EncodeLevel&) = delete;

private:
    std::size_t& _depth;
};

} // namespace kite::amf
