#pragma once

#include "GatewayOptions.h"

#include <ostream>
#include <string>

namespace gateway {

/// The remoting side of the local gateway: reads one request packet, logs its messages (command,
/// responder and each argument with its AMF type) and builds the reply packet the options ask for.
/// "BI.V1Api.Track" gets the configured result (a "DV.ChargeUI" object by default), a status object or
/// null; any other command gets a status reply. The push token (argument 7 of the report) is logged
/// shortened.
///
///     Gateway gw(options, std::cout);
///     std::string replyBytes = gw.answer(requestBody, 1, "application/x-amf");
class Gateway {
public:
    /// The SID's length with --hostile huge-sid.
    static constexpr std::size_t HUGE_SID_CHARS = 5'000'000;

    Gateway(GatewayOptions options, std::ostream& log) : _options(std::move(options)), _log(log) {}

    /// The reply packet's bytes for request number `n`; "" when the body is no remoting packet.
    std::string answer(const std::string& body, int n, const std::string& contentType);
    /// Logs a request that gets no reply packet (misbehaviour, wrong path or method).
    void logOther(int n, const std::string& method, const std::string& path, const std::string& what);

private:
    GatewayOptions _options;
    std::ostream& _log;
};

} // namespace gateway
