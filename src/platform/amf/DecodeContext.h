#pragma once

#include "platform/amf/DecodeOptions.h"
#include "platform/amf/Result.h"

#include <bit>
#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>

namespace kite::amf {

/// What the AMF0 and AMF3 decoders of one input share: the bytes and the read position, the options,
/// the nesting depth and the expansion budget. Every read checks what remains and raises Failure.
class DecodeContext {
public:
    /// The failure a decoder raises inside itself; the decoders turn it into an error Result and never
    /// let it out.
    struct Failure {
        std::string message;
        std::size_t offset;
    };

    /// Keeps one level of nesting entered for its scope.
    class Nested {
    public:
        explicit Nested(DecodeContext& context) : _context(context) { _context.enter(); }
        ~Nested() { _context.leave(); }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        DecodeContext& _context;
    };

    DecodeContext(std::span<const std::uint8_t> input, DecodeOptions options)
        : _input(input), _options(options),
          _budget(options.expansionBase + options.expansionPerByte * input.size()) {}

    /// Runs one read of a decoder and turns whatever it raises into an error result at its offset.
    template <class T, class Read> Result<T> guarded(Read&& read) {
        try {
            return read();
        } catch (const Failure& f) {
            return Error{f.message, f.offset};
        } catch (const std::bad_alloc&) {
            return Error{"out of memory", _pos};
        } catch (const std::exception& e) {
            return Error{e.what(), _pos};
        }
    }

    const DecodeOptions& options() const { return _options; }
    std::size_t position() const { return _pos; }
    std::size_t remaining() const { return _input.size() - _pos; }
    bool atEnd() const { return _pos == _input.size(); }

    [[noreturn]] void fail(std::string message) const { throw Failure{std::move(message), _pos}; }
    [[noreturn]] void failAt(std::size_t offset, std::string message) const {
        throw Failure{std::move(message), offset};
    }

    /// Fails unless `count` items of at least `itemSize` bytes each can still follow.
    void need(std::uint64_t count, std::uint64_t itemSize = 1) const {
        if (itemSize != 0 && count > remaining() / itemSize) fail("length runs past the end of the data");
    }

    std::uint8_t u8() {
        need(1);
        return _input[_pos++];
    }
    std::uint16_t u16() {
        need(2);
        std::uint16_t v = static_cast<std::uint16_t>((_input[_pos] << 8) | _input[_pos + 1]);
        _pos += 2;
        return v;
    }
    std::uint32_t u32() {
        need(4);
        std::uint32_t v = (std::uint32_t(_input[_pos]) << 24) | (std::uint32_t(_input[_pos + 1]) << 16) |
                          (std::uint32_t(_input[_pos + 2]) << 8) | std::uint32_t(_input[_pos + 3]);
        _pos += 4;
        return v;
    }
    double f64() {
        std::uint64_t hi = u32();
        std::uint64_t lo = u32();
        return std::bit_cast<double>((hi << 32) | lo);
    }
    /// AMF3 variable-length unsigned 29-bit integer.
    std::uint32_t u29() {
        std::uint32_t v = 0;
        for (int i = 0; i < 3; ++i) {
            std::uint8_t b = u8();
            if (b < 0x80) return (v << 7) | b;
            v = (v << 7) | (b & 0x7F);
        }
        return (v << 8) | u8();
    }
    /// The next `n` bytes, without a copy.
    std::span<const std::uint8_t> take(std::uint64_t n) {
        need(n);
        auto s = _input.subspan(_pos, static_cast<std::size_t>(n));
        _pos += static_cast<std::size_t>(n);
        return s;
    }
    std::string_view text(std::uint64_t n) {
        auto s = take(n);
        return {reinterpret_cast<const char*>(s.data()), s.size()};
    }

    /// Enters one level of nesting; fails past the depth limit.
    void enter() {
        if (++_depth > _options.maxDepth)
            fail("values nest deeper than " + std::to_string(_options.maxDepth));
    }
    void leave() { --_depth; }

    std::size_t depth() const { return _depth; }
    /// Whether a back-reference (a reference to an object still being read) was made.
    bool backReferenced() const { return _backReferenced; }
    void noteBackReference() { _backReferenced = true; }

    /// Counts `units` against the expansion budget; fails when it is spent.
    void charge(std::uint64_t units) {
        if (units > _budget - _spent) fail("the value expands past its size limit");
        _spent += static_cast<std::size_t>(units);
    }
    std::size_t spent() const { return _spent; }

private:
    std::span<const std::uint8_t> _input;
    DecodeOptions _options;
    std::size_t _pos = 0;
    std::size_t _depth = 0;
    std::size_t _budget;
    std::size_t _spent = 0;
    bool _backReferenced = false;
};

} // namespace kite::amf
