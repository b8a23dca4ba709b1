#pragma once

#include "platform/amf/Record.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmi {

/// The base record of every server reply, wire class "DV.UI". `HResult` 0 means success; `Exception`
/// is the server's error text. A reply whose member does not fit (another type, out of range, a text
/// past its limit) is refused whole when it is decoded (see Alias).
///
///     if (const AMFResult* r = reply.as<AMFResult>(); r && r->HResult != 0) trace(r->Exception);
struct AMFResult : kite::amf::Record {
    /// Longest `Exception` taken, in bytes: an error text is a sentence or a short stack trace, and it
    /// goes into traces and the events log whole.
    static constexpr std::size_t EXCEPTION_MAX_LENGTH = 4096;

    std::int32_t HResult = 0;
    std::string Exception;
};

} // namespace velmi
