#pragma once

#include "platform/amf/DecodeContext.h"
#include "platform/amf/DecodeOptions.h"
#include "platform/amf/ObjectTable.h"
#include "platform/amf/Result.h"
#include "platform/amf/Traits.h"
#include "platform/amf/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kite::amf {

/// Reads AMF3 values (the published AMF 3 specification, Flash Player 10 types included) with their
/// string, object and traits reference tables. Objects of a class registered in the options' registry
/// become records. Safe on hostile input: every length is checked against what remains, nesting and the
/// expansion of references are bounded (DecodeOptions); bad input gives an error result, never an
/// exception. A reference to an object still being read (a cycle) gives a back-reference to it, held
/// weakly (see Value).
///
///     auto r = Amf3Decoder::decode(bytes);
///     if (r) use(r.value());
class Amf3Decoder {
public:
    /// Reads `input`, which must outlive the decoder (the reference tables point into it).
    explicit Amf3Decoder(std::span<const std::uint8_t> input, DecodeOptions options = {});
    Amf3Decoder(Bytes&& input, DecodeOptions options = {}) = delete; ///< a temporary buffer would dangle
    /// Reads from a context shared with an AMF0 decoder (after its switch marker).
    explicit Amf3Decoder(DecodeContext& context);
    Amf3Decoder(const Amf3Decoder&) = delete;
    Amf3Decoder& operator=(const Amf3Decoder&) = delete;

    /// The next value; the reference tables carry over to the next read.
    Result<Value> read();
    std::size_t position() const { return _ctx->position(); }
    bool atEnd() const { return _ctx->atEnd(); }
    void resetReferences();

    /// One value from the start of `input`; bytes after it are left unread.
    static Result<Value> decode(std::span<const std::uint8_t> input, DecodeOptions options = {});

private:
    friend class Amf0Decoder;


    Value readValue(); // raises DecodeContext::Failure
    Value readOne();
    /// The finished objects of the reference table.
    std::vector<Value> finished() const;
    std::string_view readString();
    std::optional<Value> reference(std::uint32_t header);
    std::size_t beginObject(Type type);
    Value finish(std::size_t index, std::size_t spentBefore, Value value);
    Value readXml(std::uint8_t marker, std::size_t before);
    Value readDate(std::size_t before);
    Value readArray(std::size_t before);
    Value readObject(std::size_t before);
    Value readByteArray(std::size_t before);
    Value readVector(std::uint8_t marker, std::size_t before);
    Value readDictionary(std::size_t before);

    std::unique_ptr<DecodeContext> _own;
    DecodeContext* _ctx;
    std::vector<std::string_view> _strings;
    std::vector<std::shared_ptr<const Traits>> _traits;
    ObjectTable _objects;
};

} // namespace kite::amf
