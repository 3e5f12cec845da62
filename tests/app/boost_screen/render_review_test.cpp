// Renders the boost screen on its overview, with the readings in and while they load, into the build
// folder for a visual review.
#include "app/widgets/view_parts.h"
#include "tests/app/boost_screen/boost_screen_fixture.h"
#include "tests/support/layout_checks.h"

#include <QDir>
#include <QLabel>

namespace vantrel::testing {
namespace {

class BoostScreenRenderForReview : public BoostScreenTest {
protected:
    void show() {
        screen->resize(1100, 720);
        screen->show();
        settle();
    }
    void save(const QString& name) {
        settle();
        SCOPED_TRACE(name.toStdString());
        expectLaidOut(screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        EXPECT_TRUE(screen->grab().toImage().save(folder + QStringLiteral("/boost_") + name +
                                                  QStringLiteral(".png")));
    }
};

TEST_F(BoostScreenRenderForReview, Overview) {
    modules = {{QStringLiteral("Corsair"), 3200, 8LL << 30, QStringLiteral("DDR4"), QStringLiteral("DIMM"),
                QStringLiteral("BANK 0"), QStringLiteral("CMK16GX4M2B3200C16")}};
    open();
    show();
    save(QStringLiteral("overview"));
}

TEST_F(BoostScreenRenderForReview, OverviewWhileTheReadingsLoad) {
    holdPcConfig = true;
    holdSystemInfo = true;
    open();
    show();
    save(QStringLiteral("overview_loading"));
    pcConfigGate.open();
    systemInfoGate.open();
    settle();
}

// A configuration that could not be read says so in each line, and a failure's bar (red, with its
// close button) fits whole at the bottom of the window.
TEST_F(BoostScreenRenderForReview, OverviewNotReadWithAFailure) {
    const QString unread = QStringLiteral("Lecture impossible : PowerShell n'a pas pu être lancé");
    pcConfig = {unread, unread, unread};
    open();
    show();
    boostview::showSnack(screen.get(),
                         QStringLiteral("Action non appliquée : PowerShell n'a pas pu être lancé."),
                         boostview::SnackTone::Error);
    settle();
    auto* bar = screen->findChild<QLabel*>(QStringLiteral("boostSnack"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(screen->rect().contains(bar->geometry()));
    expectLaidOut(bar);
    save(QStringLiteral("overview_unread_failure"));
}

}  // namespace
}  // namespace vantrel::testing
