// Renders tab 16 into the build folder's review/ for a visual review: the list with a selection and a
// hovered row, the confirmation for several programs, the running queue and the finished queue with
// its leftovers, one of them a service Windows removes at its next start.
#include "app/screens/boost/tabs/uninstall/uninstall_dialogs.h"
#include "tests/app/uninstall_tab/uninstall_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace uninstall_render_review {

// Adds to the tab's fixture what the pictures need: a filled inventory, icon files and a way to
// save a widget as an image.
class UninstallRenderForReview : public UninstallTabTest {
protected:
    // Deleted with the fixture, so the icon files exist for as long as the screen may read them.
    QTemporaryDir iconDir;

    // Lets pending work finish, checks the layout and then writes the picture, for the given
    // widget or, without one, the whole screen. A layout fault is thus reported by the test itself
    // and does not depend on someone looking at the image.
    void save(const char* name, QWidget* what = nullptr) {
        settle();
        QTest::qWait(60);
        settle();
        SCOPED_TRACE(name);
        expectLaidOut(what ? what : screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        // Creates missing parent folders too and succeeds when the folder is already there.
        QDir().mkpath(folder);
        const QImage image = (what ? what : screen.get())->grab().toImage();
        EXPECT_TRUE(image.save(folder + QStringLiteral("/uninstall_") + QLatin1String(name) +
                               QStringLiteral(".png")));
    }

    // Draws a white ring on the given colour and names the file after it: 0x1B, 0x28, 0x38 gives
    // 1b2838.png. Two calls with one colour would share a file.
    QString iconFile(const QColor& color) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(color);
        QPainter p(&image);
        p.setPen(QPen(Qt::white, 6));
        p.drawEllipse(QRect(14, 14, 36, 36));
        p.end();
        const QString path = iconDir.path() + QLatin1Char('/') + color.name().mid(1) + QStringLiteral(".png");
        image.save(path);
        return path;
    }

    // The rows stretch the layout: a very long name, missing versions, a size of 0 and characters
    // beyond ASCII. The tests pick programs by index, so the order matters. Sizes are shifted as
    // 64-bit values because 150LL << 30, or 150 GiB, does not fit in 32 bits.
    void fill() {
        const struct {
            const char* name;
            const char* publisher;
            const char* version;
            const char* drive;
            qint64 size;
        } rows[] = {
            {"Steam", "Valve Corporation", "2.10.91.91", "C:", 1LL << 29},
            {"Discord", "Discord Inc.", "1.0.9034", "C:", 90LL << 20},
            {"Call of Duty® HQ", "Activision", "", "D:", 150LL << 30},
            {"7-Zip 23.01 (x64)", "Igor Pavlov", "23.01", "C:", 5LL << 20},
            {"L'app ’Pro’ [x64] avec un nom vraiment très long pour voir la coupure", "Éditeur", "3.4.1",
             "D:", 0},
            {"Battle.net", "Blizzard Entertainment", "", "C:", 700LL << 20},
            {"Microsoft Visual C++ 2015-2022 Redistributable (x64)", "Microsoft Corporation", "14.38.33130.0",
             "C:", 20LL << 20},
            {"OBS Studio", "OBS Project", "30.0.2", "C:", 400LL << 20},
        };
        for (const auto& r : rows) {
            InstalledAppInfo app = program(QString::fromUtf8(r.name), QString::fromLatin1(r.drive), r.size,
                                           QString::fromUtf8(r.publisher));
            app.version = QString::fromUtf8(r.version);
            fake.inventory << app;
        }
        // Icons are keyed by program id. The other five programs get none.
        fake.icons.insert(fake.inventory[0].id, iconFile(QColor(0x1B, 0x28, 0x38)));
        fake.icons.insert(fake.inventory[1].id, iconFile(QColor(0x58, 0x65, 0xF2)));
        fake.icons.insert(fake.inventory[7].id, iconFile(QColor(0x30, 0x30, 0x30)));
    }
};

TEST_F(UninstallRenderForReview, ListConfirmationQueueAndLeftovers) {
    fill();
    openUninstall();
    clickRowPart(1, QStringLiteral("checkbox"));
    clickRowPart(3, QStringLiteral("checkbox"));
    auto* v = listView();
    ASSERT_NE(v, nullptr);
    // The pointer stays on this row so that the picture shows its hover state.
    QTest::mouseMove(v->list()->viewport(), v->partRect(4, QStringLiteral("name")).center());
    QTest::qWait(200);
    save("list");

    // The confirmation as the user sees it, with one selected program hidden by the search.
    qobject_cast<QLineEdit*>(find(QStringLiteral("uninstallSearch")))->setText(QStringLiteral("call"));
    settle();
    boosttabs::UninstallConfirmation confirmation;
    QList<InstalledAppInfo> chosen;
    for (const InstalledAppInfo& app : fake.inventory)
        if (module()->selectedIds().contains(app.id)) chosen << app;
    // The two ticked programs come first and this one last, so chosen[0] and chosen[1] below are
    // the ones marked as hidden. That relies on both ticks having registered.
    chosen << fake.inventory[2];
    confirmation.apps = chosen;
    confirmation.hiddenIds = {chosen[0].id, chosen[1].id};
    // The lambda captures nothing and takes what it needs as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would vanish with the temporary lambda at the
    // first suspension.
    fireAndForget(
        [](QWidget* parent, boosttabs::UninstallConfirmation c) -> QCoro::Task<> {
            co_await boosttabs::confirmUninstallDialog(parent, std::move(c));
        }(screen.get(), confirmation),
        "[test]");
    settle();
    auto* dialog = screen->window()->findChild<QDialog*>(QStringLiteral("uninstallConfirmDialog"));
    ASSERT_NE(dialog, nullptr);
    save("confirm", dialog);
    save("confirm_screen");
    // Closing the dialog lets the coroutine waiting on it finish before the queue is started.
    dialog->reject();
    settle();
    qobject_cast<QLineEdit*>(find(QStringLiteral("uninstallSearch")))->clear();

    // While this gate is closed the launch it is tied to does not finish, which keeps the queue in
    // mid-run for the "running" picture. The fake holds only a pointer, so the gate must outlive
    // that launch.
    Gate hold;
    fake.launchHolds.insert(QStringLiteral("Discord"), &hold);
    fake.launchAnswers.insert(QStringLiteral("Battle.net"), false);
    // One program whose removal could not be checked: neither removed nor still installed.
    fake.launchAnswers.insert(QStringLiteral("OBS Studio"), false);
    fake.goneFails = {QStringLiteral("OBS Studio")};
    QList<InstalledAppInfo> queue{fake.inventory[0], fake.inventory[5], fake.inventory[1], fake.inventory[7]};
    QStringList dirs;
    // Seven folders plus the install location make eight, and with one file, two keys and one
    // service the panel has twelve leftovers to show.
    for (int i = 0; i < 7; ++i) dirs << QStringLiteral("C:\\ProgramData\\Steam Cache ") + QString::number(i);
    fake.scans.insert(
        QStringLiteral("Steam"),
        ResidualScanResult{{QStringLiteral("C:\\Users\\me\\AppData\\Local\\Temp\\steam_install.log")},
                           dirs << fake.inventory[0].installLocation,
                           {fake.inventory[0].registryPath, QStringLiteral("HKCU:\\Software\\Valve\\Steam")},
                           {QStringLiteral("Steam Client Service")}});
    // Started without waiting, because the queue stops at the gate and the test itself has to open
    // it.
    fireAndForget(module()->_confirmAndLaunchUninstall(queue), "[test]");
    runQueue();
    save("running");
    hold.open();
    runQueue();
    save("finished");
    // The service still runs: Windows removes it at its next start, and the panel keeps it, marked.
    fake.cleanAtRestart.insert(QStringLiteral("Steam Client Service"));
    click(QStringLiteral("residualCleanButton"));
    save("service_at_restart");
}

// The two unknown states: an inventory that could not be read, and a queue whose leftover scan failed
// for one program while another's leftovers went.
TEST_F(UninstallRenderForReview, UnreadInventoryAndUncheckedLeftovers) {
    fake.inventoryError = BoostService::_readFailure(BoostService::PsResult{});  // not started
    openUninstall();
    save("inventory_error");

    // The error is cleared and the inventory filled before the reload, since the screen is already
    // open and shows the failed read until it loads again.
    fake.inventoryError.reset();
    fill();
    await(module()->_loadInstalledApps());
    // The scan fails for the second program, while the first one's finds its install folder, so
    // one picture shows both outcomes.
    fake.scanFailsFor = {QStringLiteral("Discord")};
    fake.scans.insert(QStringLiteral("Steam"),
                      ResidualScanResult{{}, {fake.inventory[0].installLocation}, {}, {}});
    fireAndForget(module()->_confirmAndLaunchUninstall({fake.inventory[0], fake.inventory[1]}), "[test]");
    runQueue();
    save("leftovers_unchecked");
}

}  // namespace uninstall_render_review
}  // namespace vantrel::testing
