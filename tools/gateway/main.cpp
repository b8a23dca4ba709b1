// velmi-gateway: a local AMF remoting gateway that answers the start-up report, for tests and for
// running the application without its server. See docs/gateway.md.

#include "GatewayOptions.h"
#include "GatewayServer.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    auto parsed = gateway::GatewayOptions::parse({argv + 1, argv + argc});
    if (!parsed.error.empty()) {
        std::cerr << "velmi-gateway: " << parsed.error << "\n" << gateway::GatewayOptions::usage();
        return 2;
    }
    if (parsed.options.help) {
        std::cout << gateway::GatewayOptions::usage();
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    gateway::GatewayServer server(parsed.options, std::cout);
    if (!server.listen()) return 1;
    server.run();
    return 0;
}
