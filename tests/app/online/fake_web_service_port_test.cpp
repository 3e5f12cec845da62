// The ports of a test's own: the fake web service's, and one where nothing answers, are shared with no
// other program. Two test runs side by side (or Vantrel beside them) would otherwise read each other's
// answers: a listener that joins a port takes part of its connections.
#include "tests/support/fake_web_service.h"
#include "tests/support/listener_sharing.h"
#include "tests/support/refusing_port.h"

#include <gtest/gtest.h>

#include <QAbstractSocket>
#include <QSignalSpy>
#include <QTcpSocket>

namespace vantrel::testing {
namespace {

class PortOfItsOwn : public ::testing::TestWithParam<SharingOptions> {};

TEST_P(PortOfItsOwn, NoOtherListenerJoinsTheFakeWebService) {
    FakeWebService web(false);
    EXPECT_FALSE(anotherListenerJoins(quint16(web.port()), GetParam()));
}

TEST_P(PortOfItsOwn, NoOtherListenerTakesARefusingPort) {
    RefusingPort nobody;
    ASSERT_NE(nobody.port(), 0);
    EXPECT_FALSE(anotherListenerJoins(nobody.port(), GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Options, PortOfItsOwn, ::testing::ValuesIn(sharingOptions()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RefusingPort, RefusesAConnection) {
    RefusingPort nobody;
    ASSERT_NE(nobody.port(), 0);
    QTcpSocket client;
    QSignalSpy failed(&client, &QAbstractSocket::errorOccurred);
    client.connectToHost(QHostAddress::LocalHost, nobody.port());
    ASSERT_TRUE(failed.count() > 0 || failed.wait(10000));
    EXPECT_EQ(client.error(), QAbstractSocket::ConnectionRefusedError);
}

}  // namespace
}  // namespace vantrel::testing
