#pragma once

namespace velmi {

/// Registers the wire class names under which typed records travel: "DV.UI" as AMFResult and
/// "DV.ChargeUI" as ChargeVI. Decoded objects of these classes then arrive as those records, members
/// filled by name; any other class arrives as a plain object. A member that does not fit its record
/// (an HResult that is no 32-bit integer, a Status sent as text, a SID sent as a number or longer than
/// ChargeVI::SID_MAX_LENGTH) makes the decode of the whole reply fail, so the caller gets the failure
/// path and keeps what it had, in place of a record with a default where the server sent something else.
///
///     Alias::regist();   // once at start-up, before any remote call
class Alias {
public:
    Alias() = delete;
    /// Registers both names in the global class registry; calling it again registers them afresh.
    static void regist();
};

} // namespace velmi
