#pragma once

#include "Gateway.h"
#include "GatewayOptions.h"

#include <ostream>

namespace gateway {

/// A minimal HTTP/1.1 server on 127.0.0.1 for the gateway: one connection at a time, one request per
/// connection ("Connection: close"), bodies by Content-Length only (at most 1 MiB), and the
/// misbehaviours of the options (delay, another status, a garbage body, a closed connection). It stops
/// by itself after `maxRequests` requests or `lifetimeSeconds`, when either is set.
///
///     GatewayServer server(options, std::cout);
///     if (!server.listen()) return 1;
///     server.run();
class GatewayServer {
public:
    GatewayServer(GatewayOptions options, std::ostream& log);
    ~GatewayServer();
    GatewayServer(const GatewayServer&) = delete;
    GatewayServer& operator=(const GatewayServer&) = delete;

    /// Binds and listens; prints "velmi-gateway listening on http://127.0.0.1:PORT/Gateway.aspx".
    bool listen();
    int port() const { return _port; }
    /// Serves until a limit is reached; returns the number of requests served.
    int run();

private:
    void serve(int fd, int n);

    GatewayOptions _options;
    std::ostream& _log;
    Gateway _gateway;
    int _listenFd = -1;
    int _port = 0;
};

} // namespace gateway
