/*
 * Checks that AppIdentity::env joins its prefix to the name it is given and returns null when that
 * variable is unset or empty.
 */
#include "platform/core/AppIdentity.h"

#include <gtest/gtest.h>

#include <cstdlib>

using kite::AppIdentity;

namespace {

// The environment is read under the program's own prefix; an empty value counts as unset.
TEST(AppIdentity, EnvironmentIsReadUnderTheProgramsPrefix) {
    AppIdentity id;
    id.envPrefix = "KITE_IDENTITY_TEST_";
    ::unsetenv("KITE_IDENTITY_TEST_INSTALL_DIR");
    ::unsetenv("OTHER_INSTALL_DIR");
    EXPECT_EQ(id.env("INSTALL_DIR"), nullptr);

    ::setenv("OTHER_INSTALL_DIR", "/other", 1);
    EXPECT_EQ(id.env("INSTALL_DIR"), nullptr);

    ::setenv("KITE_IDENTITY_TEST_INSTALL_DIR", "", 1);
    EXPECT_EQ(id.env("INSTALL_DIR"), nullptr);

    ::setenv("KITE_IDENTITY_TEST_INSTALL_DIR", "/opt/app", 1);
    ASSERT_NE(id.env("INSTALL_DIR"), nullptr);
    EXPECT_STREQ(id.env("INSTALL_DIR"), "/opt/app");

    // The prefix is looked up at each call, so changing it redirects the same name to
    // OTHER_INSTALL_DIR, still "/other" from above.
    id.envPrefix = "OTHER_";
    EXPECT_STREQ(id.env("INSTALL_DIR"), "/other");
    ::unsetenv("KITE_IDENTITY_TEST_INSTALL_DIR");
    ::unsetenv("OTHER_INSTALL_DIR");
}

} // namespace
