#pragma once

#include "platform/amf/Record.h"

#include <cstdint>
#include <string>

namespace velmi {

/// The base record of every server reply, wire class "DV.UI". `HResult` 0 means success; `Exception`
/// is the server's error text.
///
///     if (const AMFResult* r = reply.as<AMFResult>(); r && r->HResult != 0) trace(r->Exception);
struct AMFResult : kite::amf::Record {
    std::int32_t HResult = 0;
    std::string Exception;
};

} // namespace velmi
