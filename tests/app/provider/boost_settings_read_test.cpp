// The boost screen reads its text settings back through the state object (the controller tab's saved
// calibration, for one): what was stored as text, and nothing for a key absent or of another type.
#include "app/screens/boost/boost_session.h"
#include "app/shell/app_boost_environment.h"
#include "tests/app/provider/provider_fixture.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

TEST_F(ProviderTest, TheBoostScreenReadsBackTheTextItStored) {
    VantrelProvider& p = start();
    BoostSession session;
    AppBoostEnvironment environment(p, nullptr, session);
    environment.setAppSetting(QStringLiteral("manette_calib_center_rx"), QStringLiteral("0.0234375"));
    p.setAppSetting(QStringLiteral("notifications_last_seen_id"), 42);
    EXPECT_EQ(environment.appSetting(QStringLiteral("manette_calib_center_rx")), QStringLiteral("0.0234375"));
    EXPECT_EQ(environment.appSetting(QStringLiteral("manette_stick_range_l")), std::nullopt);
    EXPECT_EQ(environment.appSetting(QStringLiteral("notifications_last_seen_id")), std::nullopt);
}

}  // namespace
}  // namespace vantrel::testing
