#pragma once

#include <optional>
#include <string>

namespace velmi {

/// The application's and the build's identity: platform and channel, the two stage aspects, the
/// deployment settings that address the server and the analytics service, and the bundle identifier and
/// version read from the package descriptor. Static members only.
///
///     App::setASPECT(App::ASPECT_2048X1536);
///     trace("version", App::VERSION_NUMBER());
///
/// Deployment settings have defaults for the production build; each can be overridden by an
/// environment variable (VELMI_AMF_GATEWAY, VELMI_GAME_UID, VELMI_TD_APPID, VELMI_ASSET_BASE_URL),
/// which tests and local gateways use. A box maker sets the gateway and whether usage data is on at
/// first start in the package descriptor (`gateway`, `usageData`).
class App {
public:
    App() = delete;

    static inline const std::string PLATFORM_IOS = "iOS";
    static inline const std::string PLATFORM_ANDROID = "Android";
    static inline const std::string PLATFORM_TV = "TV";
    static inline const std::string PLATFORM = PLATFORM_TV;
    static inline const std::string CHANNEL = "TOLVERA";
    static inline const std::string ASPECT_1920X1080 = "1920x1080";
    static inline const std::string ASPECT_2048X1536 = "2048x1536";
    static inline const std::string BUNDLE_ID_DEFAULT = "com.orvale.velmi";
    static inline const std::string VERSION_NUMBER_DEFAULT = "1.0.0";
    /// Name and path of the device-identity store: a record private to the application, separate from
    /// the settings, holding the push token ("token") and the generated device identifier ("deviceUid").
    static inline const std::string SHARE_OBJECT_DATA_NAME = "QUILLAN_VELMI_SHARE_OBJECT_DATA_NAME";
    static inline const std::string SHARE_OBJECT_LOCAL_PATH = "/";

    /// The remoting gateway: an HTTP(S) URL of the application's server whose path is "/Gateway.aspx".
    /// VELMI_AMF_GATEWAY, else the descriptor's `gateway` element when it is not empty, else the
    /// production server.
    static std::string AMF_GATEWAY();
    /// The application's identifier at the server: 32 lower-case hexadecimal characters.
    static std::string GAME_UID();
    /// The application's identifier at the analytics service: 32 upper-case hexadecimal characters.
    static std::string TD_APPID();
    /// Where sounds that are neither URLs nor local files are fetched from; always ends with "/".
    static std::string ASSET_BASE_URL();

    /// The current aspect text, "1920x1080" until set. Only the two aspect texts are accepted.
    static const std::string& ASPECT();
    static void setASPECT(const std::string& aspect);

    /// The `id` element of the application descriptor, read afresh on every call;
    /// BUNDLE_ID_DEFAULT when the descriptor cannot be read.
    static std::string BUNDLE_ID();
    /// The `versionNumber` element of the application descriptor; "1.0.0" when it cannot be read.
    static std::string VERSION_NUMBER();
    /// Whether usage data is on until a parent chooses: false only when the descriptor's `usageData`
    /// element says "off" (or "false", "no", "0").
    static bool USAGE_DATA_DEFAULT();

    /// The analytics service's device identifier; "" when the service gives none.
    static std::string TDID();
    /// The push token kept in the device-identity store, or nothing when none is kept.
    static std::optional<std::string> APNS();
    /// Keeps `token` as the push token, replacing any earlier one; the store is written at once.
    static void setAPNS(const std::string& token);
    /// The device identifier: the analytics identifier when the service gives one, else the identifier
    /// kept in the device-identity store, else a new one from Guid::create(), kept there at once.
    static std::string DEVICE_UID();
};

} // namespace velmi
