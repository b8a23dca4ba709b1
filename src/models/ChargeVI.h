#pragma once

#include "models/AMFResult.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmi {

/// The reply to the start-up report, wire class "DV.ChargeUI". Every other member of the reply is ignored.
///
///     if (const ChargeVI* c = reply.as<ChargeVI>()) showQr = c->TVStatus != 0;
struct ChargeVI : AMFResult {
    std::int32_t Status = 0;        ///< kept under "quillanIconTest"
    std::int32_t TVStatus = 0;      ///< kept under "quillanQrcode"; non-zero shows the QR picture
    std::optional<std::string> SID; ///< the device's student number; nothing when the server sent none
};

} // namespace velmi
