/*
 * Answers questions about the build and the device from environment variables with built-in
 * defaults, the package descriptor, and a small local store. Environment and descriptor values are
 * not cached here, so each call looks again; the aspect text is held in memory and is lost at
 * exit. Descriptor lookups share one helper that tells an unreadable descriptor from a missing
 * element, which decides whether the bundle identifier and version fall back to their defaults.
 * The push token and the generated device identifier share one store, and the analytics identifier
 * outranks the generated one.
 */
#include "utils/App.h"

#include "platform/amf/SharedObject.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "utils/AppTrack.h"
#include "utils/Guid.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <optional>

namespace velmi {

namespace {

// Defaults of the production deployment.
constexpr const char* DEFAULT_AMF_GATEWAY = "https://api.velmi.orvale.com/Gateway.aspx";
constexpr const char* DEFAULT_GAME_UID = "5f0c9a7e3b2d4c61a8e9f0b1c2d3e4f5";
constexpr const char* DEFAULT_TD_APPID = "8A3F5C7E9B1D4F60A2C4E6F8B0D2F4A6";
constexpr const char* DEFAULT_ASSET_BASE_URL = "https://cdn.velmi.orvale.com/assets/";

// A variable that is set but empty counts as unset, so an empty override yields the fallback.
std::string setting(const char* env, const char* fallback) {
    const char* value = std::getenv(env);
    return value && *value ? std::string(value) : std::string(fallback);
}

constexpr const char* TOKEN_MEMBER = "token";
constexpr const char* DEVICE_UID_MEMBER = "deviceUid";

kite::amf::SharedObject identityStore() {
    return kite::amf::SharedObject::getLocal(App::SHARE_OBJECT_DATA_NAME, App::SHARE_OBJECT_LOCAL_PATH);
}

std::string aspectValue = App::ASPECT_1920X1080;

// Reads one child element of the descriptor's root, in the root's namespace. Nothing when the
// descriptor cannot be read; the empty text when it can but lacks the element.
std::optional<std::string> readDescriptor(const char* element) {
    auto file = kite::Runtime::instance().descriptorFile();
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    if (!parsed) {
        kite::trace("application descriptor", file.string(), "cannot be read:", parsed.description());
        return std::nullopt;
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        kite::trace("application descriptor", file.string(), "has no root element");
        return std::nullopt;
    }
    // The root's namespace: its prefix (if any) names the namespace its children are written in.
    std::string rootName = root.name();
    // With a root named "a:application" the prefix is "a:" and "id" is looked up as "a:id"; a root
    // without a colon leaves the prefix empty. Only direct children are searched, and the first
    // match wins.
    auto colon = rootName.find(':');
    std::string prefix = colon == std::string::npos ? "" : rootName.substr(0, colon + 1);
    std::string wanted = prefix + element;
    for (pugi::xml_node child : root.children()) {
        if (child.type() == pugi::node_element && wanted == child.name())
            return std::string(child.text().get());
    }
    return std::string();
}

// Text of nothing but whitespace becomes empty, so a blank `gateway` element falls through to the
// default like a missing one.
std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string App::AMF_GATEWAY() {
    const char* env = std::getenv("VELMI_AMF_GATEWAY");
    if (env && *env) return env;
    std::string packaged = trimmed(readDescriptor("gateway").value_or(""));
    return packaged.empty() ? std::string(DEFAULT_AMF_GATEWAY) : packaged;
}
std::string App::GAME_UID() {
    return setting("VELMI_GAME_UID", DEFAULT_GAME_UID);
}
std::string App::TD_APPID() {
    return setting("VELMI_TD_APPID", DEFAULT_TD_APPID);
}

std::string App::ASSET_BASE_URL() {
    std::string url = setting("VELMI_ASSET_BASE_URL", DEFAULT_ASSET_BASE_URL);
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

const std::string& App::ASPECT() {
    return aspectValue;
}

void App::setASPECT(const std::string& aspect) {
    if (aspect == ASPECT_1920X1080 || aspect == ASPECT_2048X1536) aspectValue = aspect;
}

std::string App::BUNDLE_ID() {
    // The default replaces only an unreadable descriptor: a readable one without an `id` element
    // gives the empty text.
    return readDescriptor("id").value_or(BUNDLE_ID_DEFAULT);
}
std::string App::VERSION_NUMBER() {
    return readDescriptor("versionNumber").value_or(VERSION_NUMBER_DEFAULT);
}
bool App::USAGE_DATA_DEFAULT() {
    std::string value = trimmed(readDescriptor("usageData").value_or(""));
    // The match is exact and case-sensitive, so a missing element, an unreadable descriptor or any
    // other word leaves usage data on.
    return value != "off" && value != "false" && value != "no" && value != "0";
}

std::string App::TDID() {
    return AppTrack::deviceId();
}

std::optional<std::string> App::APNS() {
    auto store = identityStore();
    const auto& token = store.get(TOKEN_MEMBER);
    if (!token.isString()) return std::nullopt;
    return token.asString();
}

void App::setAPNS(const std::string& token) {
    auto store = identityStore();
    store.set(TOKEN_MEMBER, token);
    store.flush();
}

std::string App::DEVICE_UID() {
    // The analytics identifier is returned without being stored, so the answer can change once the
    // service starts or stops giving one.
    std::string analytics = AppTrack::deviceId();
    if (!analytics.empty()) return analytics;
    auto store = identityStore();
    const auto& kept = store.get(DEVICE_UID_MEMBER);
    // An empty kept identifier counts as none and is replaced below.
    if (kept.isString() && !kept.asString().empty()) return kept.asString();
    std::string created = Guid::create();
    store.set(DEVICE_UID_MEMBER, created);
    // Read back from memory until it is on disk; whatever sends it waits for that (kite::whenFilesWritten).
    store.flushBehind();
    return created;
}

} // namespace velmi
