#pragma once

#include "platform/amf/Dictionary.h"

#include <string_view>

namespace velmi {

/// The application's persistent settings: one dictionary shared by the whole application, kept in the
/// object file "velmi.db" in the storage directory. The first access loads it, or creates it holding
/// "backgroundMp3" = true and writes it at once (without waiting for the disk: see AppFile::saveBehind);
/// after that the file is only written by save().
///
///     AppData::settings().set(AppData::BACKGROUND_MP3_KEY, false);
///     AppData::save();
///     int qr = AppData::settings().get(AppData::QUILLAN_QRCODE_KEY).asInt();   // absent reads as 0
class AppData {
public:
    AppData() = delete;

    static constexpr std::string_view BACKGROUND_MP3_KEY = "backgroundMp3"; ///< bool: music and voices on
    static constexpr std::string_view QUILLAN_ICON_TEST_KEY =
        "quillanIconTest"; ///< int: Status of the report's reply
    static constexpr std::string_view QUILLAN_QRCODE_KEY =
        "quillanQrcode"; ///< int: TVStatus; non-zero shows the QR picture
    static constexpr std::string_view QUILLAN_SID_KEY =
        "quillanDeviceSID"; ///< text or null: the student number
    static constexpr std::string_view APP_DATA_FILE = "velmi.db";

    /// The shared dictionary, loaded or created on first use. A file that does not hold a dictionary
    /// (missing, damaged, empty) gives the defaults, written over it.
    static kite::amf::Dictionary& settings();
    /// Writes the dictionary to the settings file and reports it on the events channel as
    /// "settings.save" with the whole dictionary and "ok" (false, with "error", when the file could not
    /// be written; the failure is also traced); does nothing before the first access. The dictionary
    /// stays as it is either way, and is written again at the next save.
    static void save();

    /// Drops the held dictionary, as a restart would; for tests.
    static void resetForTests();
};

} // namespace velmi
