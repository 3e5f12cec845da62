// The boost screen's dialogs show their whole text, whatever size the window system gives them.
#include "app/screens/boost/boost_dialogs.h"
#include "tests/support/async.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantrel {
namespace network_warning_fit {
namespace {

TEST(NetworkWarningFit, TheWholeWarningShows) {
    QWidget window;
    window.resize(1100, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTimer::singleShot(0, &window, [&] {
        QDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = window.findChild<QDialog*>(QStringLiteral("networkWarningDialog"));
            return dialog && dialog->isVisible();
        }));
        // What the window system made of it, once it has settled.
        QTest::qWait(300);
        const QRect inside = dialog->rect();
        for (const char* name : {"dialogTitle", "dialogText"}) {
            auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr) << name;
            const QRect r(label->mapTo(dialog, QPoint(0, 0)), label->size());
            EXPECT_TRUE(inside.contains(r)) << name << " leaves the dialog";
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
            }
        }
        auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("networkWarningAccept"));
        ASSERT_NE(accept, nullptr);
        EXPECT_TRUE(inside.contains(QRect(accept->mapTo(dialog, QPoint(0, 0)), accept->size())));
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        dialog->grab().save(folder + QStringLiteral("/network_warning.png"));
        // Under a real window system, the screen as the user sees it (frame included).
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                folder + QStringLiteral("/network_warning_screen.png"));
        accept->click();
    });
    EXPECT_TRUE(testing::await(showNetworkWarningDialog(&window)));
}

}  // namespace
}  // namespace network_warning_fit
}  // namespace vantrel
