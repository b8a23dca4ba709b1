#pragma once

#include "Report.h"

#include <filesystem>

namespace pkgcheck {

/// Checks the animation packages of both stages ("1920x1080", "2048x1536") for the symbols, named
/// children, labels and frame counts the screens look up, the safe margin of their interactive elements
/// and the card layout; and the splash pictures beside them.
void checkScreens(const std::filesystem::path& assets, Report& report);

} // namespace pkgcheck
