// Renders the application's tabs in a full-HD window and a small laptop's one, with the modules the
// application uses, into the build folder for a visual review. The readings fail here as they do on any
// machine where the system cannot be read, so the pictures show what such a user sees.
#include "app/screens/boost/tabs/boost_tab_modules.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/layout_checks.h"
#include "tests/support/temp_home.h"

#include <QDir>

namespace vantrel::testing {
namespace {

class WideWindowRender : public BoostScreenTest {
protected:
    void SetUp() override { tabModules = boosttabs::boostTabModules(); }
    TempHome home;
};

TEST_F(WideWindowRender, TabsAtFullHdAndLaptopSizes) {
    open();
    screen->resize(1920, 1080);
    screen->show();
    settle();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    const QString tag = qEnvironmentVariable("VANTREL_REVIEW_TAG");
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 800)}) {
        screen->resize(size);
        for (int tab : {kRirIzeroTab, kCleanerTab, kPerformanceTab, kOptimisationsTab, kAnalyseTab}) {
            await(screen->_selectTab(tab));
            QTest::qWait(1200);  // the tab's first readings fail and say so
            settle();
            const QString name = QStringLiteral("/boost_tab%1_%2x%3%4.png")
                                     .arg(tab)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(tag.isEmpty() ? QString() : QLatin1Char('_') + tag);
            SCOPED_TRACE(name.toStdString());
            expectLaidOut(screen.get());
            EXPECT_TRUE(screen->grab().save(folder + name)) << name.toStdString();
        }
    }
    await(screen->_selectTab(kTemperaturesTab));
    QTest::qWait(400);
    settle();
    expectLaidOut(screen.get());
    screen->grab().save(
        folder +
        QStringLiteral("/boost_tab3_1280x800%1.png").arg(tag.isEmpty() ? QString() : QLatin1Char('_') + tag));
}

}  // namespace
}  // namespace vantrel::testing
