#pragma once

#include "models/AMFResult.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmi {

/// The reply to the start-up report, wire class "DV.ChargeUI". Every other member of the reply is ignored.
///
///     if (const ChargeVI* c = reply.as<ChargeVI>()) showQr = c->TVStatus != 0;
struct ChargeVI : AMFResult {
    /// Longest `SID` taken, in bytes: a student number is a few characters; it is kept in the settings
    /// and drawn in the menu's version line at every start, so a huge one would cost every start.
    static constexpr std::size_t SID_MAX_LENGTH = 256;

    std::int32_t Status = 0;        ///< kept under "quillanIconTest"
    std::int32_t TVStatus = 0;      ///< kept under "quillanQrcode"; non-zero shows the QR picture
    std::optional<std::string> SID; ///< the device's student number; nothing when the server sent none
};

} // namespace velmi
