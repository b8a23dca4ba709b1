#pragma once

#include "utils/AMFConnection.h"

#include <string>
#include <vector>

namespace velmi {

/// The application's one way to make a remote call: each call gets its own AMFConnection to the
/// gateway (App::AMF_GATEWAY()) with the remote-call cache off.
///
///     AMF::call(AMF::V1_TRACK, onTrack, nullptr, {App::GAME_UID(), App::DEVICE_UID(), 1920});
class AMF {
public:
    AMF() = delete;

    /// The start-up report.
    static inline const std::string V1_TRACK = "BI.V1Api.Track";

    /// Sends `cmd` with `args`; the reply reaches `success` or `fault` (which may be absent) later.
    static void call(const std::string& cmd, AMFConnection::Success success, AMFConnection::Fault fault,
                     std::vector<AMFConnection::Argument> args = {});
};

} // namespace velmi
