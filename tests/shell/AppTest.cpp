// The application's identity: the aspect text and the descriptor's bundle identifier and version.

#include "utils/App.h"

#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

using velmi::App;

namespace {

// Checks the static getters and setter of App against real files on disk. Most tests write a small
// XML document to a temporary path, point the kite runtime at it and read the values back through
// App, so no application has to be started. The aspect, the runtime and the trace sink outlive a
// single test, which is why the teardown puts all of them back. The environment is not restored
// there, so tests that touch the gateway variable clear it themselves.
class AppTest : public ::testing::Test {
protected:
    void TearDown() override {
        App::setASPECT(App::ASPECT_1920X1080);
        kite::Runtime::instance().reset();
        kite::setTraceSink(nullptr);
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    void descriptor(const std::string& xml) {
        // The stream is a temporary, so the text is flushed and closed before the runtime is given
        // the path.
        std::ofstream(file) << xml;
        kite::Runtime::instance().setDescriptorFile(file);
    }
    // The process id keeps test processes running side by side from overwriting each other's
    // descriptor.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmi-app-test-" + std::to_string(::getpid()) + ".xml");
};

TEST_F(AppTest, AspectTakesOnlyTheTwoAspectTexts) {
    EXPECT_EQ(App::ASPECT(), "1920x1080");
    struct Case {
        const char* written;
        const char* after;
    };
    // The order matters: a refused text leaves the value of the case before. The empty text and
    // the one with a capital X therefore still expect 2048x1536.
    for (Case c : {Case{"1280x720", "1920x1080"}, Case{"2048x1536", "2048x1536"}, Case{"", "2048x1536"},
                   Case{"1920X1080", "2048x1536"}, Case{"1920x1080", "1920x1080"}}) {
        App::setASPECT(c.written);
        EXPECT_EQ(App::ASPECT(), c.after) << c.written;
    }
}

TEST_F(AppTest, DescriptorElementsInTheRootsNamespace) {
    struct Case {
        const char* xml;
        const char* id;
        const char* version;
    };
    // In the second case the plain id has no namespace while the root is in urn:a, so it must not
    // win. The third is well-formed, so its missing elements read as empty texts, not as the
    // defaults.
    const Case cases[] = {
        {R"(<application xmlns="http://ns.orvale.com/velmi/application/1.0"><id>com.example.a</id>)"
         R"(<versionNumber>2.3.4</versionNumber></application>)",
         "com.example.a", "2.3.4"},
        {R"(<a:application xmlns:a="urn:a"><a:id>com.example.b</a:id><a:versionNumber>5.6</a:versionNumber>)"
         R"(<id>wrong</id></a:application>)",
         "com.example.b", "5.6"},
        {R"(<application><name>no id, no version</name></application>)", "", ""},
    };
    for (const Case& c : cases) {
        descriptor(c.xml);
        EXPECT_EQ(App::BUNDLE_ID(), c.id) << c.xml;
        EXPECT_EQ(App::VERSION_NUMBER(), c.version) << c.xml;
    }
}

TEST_F(AppTest, UnreadableDescriptorGivesTheDefaultsWithATrace) {
    std::vector<std::string> traces;
    kite::setTraceSink([&](std::string_view line) { traces.emplace_back(line); });
    for (const char* xml : {"", "<application><id>broken"}) {
        descriptor(xml);
        EXPECT_EQ(App::BUNDLE_ID(), "com.orvale.velmi");
        EXPECT_EQ(App::VERSION_NUMBER(), "1.0.0");
    }
    kite::Runtime::instance().setDescriptorFile(file.string() + ".missing");
    EXPECT_EQ(App::BUNDLE_ID(), App::BUNDLE_ID_DEFAULT);
    // Two unreadable documents read by two getters give four traces, and the missing file read
    // once gives the fifth.
    EXPECT_EQ(traces.size(), 5u);
}

TEST_F(AppTest, TheBuildsDescriptorNamesTheApplicationAndItsVersion) {
    kite::Runtime::instance().setDescriptorFile(std::filesystem::path(VELMI_BINARY_DIR) / "velmi-app.xml");
    EXPECT_EQ(App::BUNDLE_ID(), "com.orvale.velmi");
    EXPECT_TRUE(std::regex_match(App::VERSION_NUMBER(), std::regex(R"(\d+\.\d+\.\d+)")))
        << App::VERSION_NUMBER();
    // As shipped: usage data on, the production gateway.
    EXPECT_TRUE(App::USAGE_DATA_DEFAULT());
    // The variable outranks the descriptor, so a value left in the shell would hide the address
    // tested here.
    unsetenv("VELMI_AMF_GATEWAY");
    EXPECT_EQ(App::AMF_GATEWAY(), "https://api.velmi.orvale.com/Gateway.aspx");
}

TEST_F(AppTest, ABoxMakerSetsTheGatewayAndTheUsageDataDefaultInTheDescriptor) {
    unsetenv("VELMI_AMF_GATEWAY");
    struct Case {
        const char* elements;
        bool usageData;
        const char* gateway;
    };
    const Case cases[] = {
        {"<usageData>off</usageData><gateway> http://box.example:8080/Gateway.aspx </gateway>", false,
         "http://box.example:8080/Gateway.aspx"},
        {"<usageData>false</usageData><gateway></gateway>", false,
         "https://api.velmi.orvale.com/Gateway.aspx"},
        {"<usageData>on</usageData>", true, "https://api.velmi.orvale.com/Gateway.aspx"},
        {"", true, "https://api.velmi.orvale.com/Gateway.aspx"},
    };
    for (const Case& c : cases) {
        descriptor(std::string(R"(<application xmlns="http://ns.orvale.com/velmi/application/1.0">)") +
                   c.elements + "</application>");
        EXPECT_EQ(App::USAGE_DATA_DEFAULT(), c.usageData) << c.elements;
        EXPECT_EQ(App::AMF_GATEWAY(), c.gateway) << c.elements;
    }
    // The last case's descriptor, which names no gateway, is still set.
    setenv("VELMI_AMF_GATEWAY", "http://127.0.0.1:9/Gateway.aspx", 1);
    EXPECT_EQ(App::AMF_GATEWAY(), "http://127.0.0.1:9/Gateway.aspx") << "the environment comes first";
    unsetenv("VELMI_AMF_GATEWAY");
}

} // namespace
