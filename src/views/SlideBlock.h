#pragma once

#include "platform/display/DisplayObject.h"

#include <memory>

namespace velmi {

/// One slot of the carousel's window: the number of the item it shows and the item's content.
struct SlideBlock {
    int index = 0;
    std::shared_ptr<kite::DisplayObject> content;
};

} // namespace velmi
