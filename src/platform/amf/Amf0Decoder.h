#pragma once

#include "platform/amf/Amf3Decoder.h"
#include "platform/amf/DecodeContext.h"
#include "platform/amf/DecodeOptions.h"
#include "platform/amf/ObjectTable.h"
#include "platform/amf/Object.h"
#include "platform/amf/Result.h"
#include "platform/amf/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kite::amf {

/// Reads AMF0 values (the published AMF 0 specification) with the AMF0 object reference table, and AMF3
/// values behind the avmplus marker (0x11); all AMF3 values read by one decoder share one set of AMF3
/// reference tables. Numbers come out as doubles, anonymous and typed objects as dynamic objects (typed
/// ones of a registered class as records), ECMA arrays as arrays with an associative part. The movie-clip
/// and record-set markers are refused, the unsupported marker reads as undefined. As safe on hostile
/// input as Amf3Decoder; a reference to an object still being read gives a back-reference, as there.
///
///     auto r = Amf0Decoder::decode(bytes);
class Amf0Decoder {
public:
    /// Reads `input`, which must outlive the decoder (the reference tables point into it).
    explicit Amf0Decoder(std::span<const std::uint8_t> input, DecodeOptions options = {});
    Amf0Decoder(Bytes&& input, DecodeOptions options = {}) = delete; ///< a temporary buffer would dangle
    /// Reads from a context shared with other decoders of the same input (remoting packets).
    explicit Amf0Decoder(DecodeContext& context);
    Amf0Decoder(const Amf0Decoder&) = delete;
    Amf0Decoder& operator=(const Amf0Decoder&) = delete;

    Result<Value> read();
    std::size_t position() const { return _ctx->position(); }
    bool atEnd() const { return _ctx->atEnd(); }
    /// Clears the AMF0 and the AMF3 reference tables.
    void resetReferences();

    static Result<Value> decode(std::span<const std::uint8_t> input, DecodeOptions options = {});

private:
    friend class Packet;

    Value readValue(); // raises DecodeContext::Failure
    Value readOne();
    std::string_view readShortText();
    std::size_t beginObject(Type type);
    Value finish(std::size_t index, std::size_t spentBefore, Value value);
    void readMembers(Object& object);
    Value applyRegistry(Object object);


    std::unique_ptr<DecodeContext> _own;
    DecodeContext* _ctx;
    Amf3Decoder _amf3;
    ObjectTable _objects;
};

} // namespace kite::amf
