/*
 * Ties the two wire class names to their C++ records, giving for each member its wire name, its
 * field and, for texts, the longest length taken.
 */
#include "models/Alias.h"

#include "models/AMFResult.h"
#include "models/ChargeVI.h"
#include "platform/amf/ClassRegistry.h"

namespace velmi {

void Alias::regist() {
    auto& registry = kite::amf::ClassRegistry::global();
    registry.add<AMFResult>("DV.UI", {{"HResult", &AMFResult::HResult},
                                      {"Exception", &AMFResult::Exception, AMFResult::EXCEPTION_MAX_LENGTH}});
    // The inherited HResult and Exception are listed again beside the class's own members.
    registry.add<ChargeVI>("DV.ChargeUI",
                           {{"HResult", &ChargeVI::HResult},
                            {"Exception", &ChargeVI::Exception, ChargeVI::EXCEPTION_MAX_LENGTH},
                            {"Status", &ChargeVI::Status},
                            {"TVStatus", &ChargeVI::TVStatus},
                            {"SID", &ChargeVI::SID, ChargeVI::SID_MAX_LENGTH}});
}

} // namespace velmi
