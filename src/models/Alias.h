#pragma once

namespace velmi {

/// Registers the wire class names under which typed records travel: "DV.UI" as AMFResult and
/// "DV.ChargeUI" as ChargeVI. Decoded objects of these classes then arrive as those records, members
/// filled by name; any other class arrives as a plain object.
///
///     Alias::regist();   // once at start-up, before any remote call
class Alias {
public:
    Alias() = delete;
    /// Registers both names in the global class registry; calling it again registers them afresh.
    static void regist();
};

} // namespace velmi
