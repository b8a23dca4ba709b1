/*
 * Starts a remote call on a connection of its own, which outlives the local pointer because the
 * pending request's callback holds it.
 */
#include "utils/AMF.h"

#include "utils/App.h"

#include <memory>

namespace velmi {

void AMF::call(const std::string& cmd, AMFConnection::Success success, AMFConnection::Fault fault,
               std::vector<AMFConnection::Argument> args) {
    auto connection =
        std::make_shared<AMFConnection>(App::AMF_GATEWAY(), std::move(success), std::move(fault), false);
    connection->call(cmd, std::move(args));
}

} // namespace velmi
