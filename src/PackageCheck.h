#pragma once

#include <filesystem>
#include <string>

namespace velmi {

/// Whether the application package in an install folder can be started from: its card catalogue
/// (assets/card.xml) and the main screen's animation package for the aspect (assets/ui/{aspect}/main)
/// must be there and readable. The entry checks it before the start-up, so that a missing package stops
/// the program with one message instead of a splash picture that never goes.
///
///     std::string why = PackageCheck::problem(runtime.installDir(), "1920x1080");
///     if (!why.empty()) runtime.fail(1, why);
class PackageCheck {
public:
    PackageCheck() = delete;

    /// "" when the package can be started from; else one line naming `installDir` and what is missing.
    static std::string problem(const std::filesystem::path& installDir, const std::string& aspect);
};

} // namespace velmi
