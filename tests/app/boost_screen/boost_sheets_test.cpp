// Every dialog the boost screen and its tabs open is one kind of sheet: a card inside the main window
// over its dimmed picture, never a window of its own, that Escape and a click beside the card close.
#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/tabs/benchmark/benchmark_name_dialog.h"
#include "app/screens/boost/tabs/drivers/driver_dialogs.h"
#include "app/screens/boost/tabs/network/network_adapter_picker.h"
#include "app/screens/boost/tabs/ririzero/ririzero_dialogs.h"
#include "app/screens/boost/tabs/storage/large_file_size_dialog.h"
#include "app/screens/boost/tabs/uninstall/uninstall_dialogs.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/help_dialogs.h"
#include "app/widgets/sheet_dialog.h"
#include "tests/support/layout_checks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace vantrel {
namespace boost_sheets {
namespace {

using namespace boosttabs;

// Each asks over `screen` and waits for the answer, whatever it is.
QCoro::Task<> askNetworkWarning(QWidget* screen) {
    // The answer is discarded. What matters to the tests is that the coroutine ends when the
    // dialog has been answered, so that the returned task becomes ready.
    co_await showNetworkWarningDialog(screen);
}
QCoro::Task<> askBoostConfirm(QWidget* screen) {
    BoostConfirmArgs args;
    args.title = QStringLiteral("Tout nettoyer ?");
    args.text = QStringLiteral("Les fichiers temporaires et les caches seront supprimés (environ 1,2 Go).");
    args.confirmLabel = QStringLiteral("Nettoyer");
    // This dialog takes its object name from the caller. It must stay equal to the objectName of
    // the boost_confirm row below, or openSheet() never finds the sheet.
    args.objectName = QStringLiteral("cleanAllConfirmDialog");
    co_await showBoostConfirmDialog(screen, std::move(args));
}
QCoro::Task<> askGpuHeat(QWidget* screen) {
    co_await showGpuHeatWarningDialog(screen);
}
QCoro::Task<> askAdapter(QWidget* screen) {
    // One adapter is up and one disconnected, so the card is laid out with both states in its
    // list.
    QList<NetworkAdapterInfo> adapters{
        {QStringLiteral("Ethernet"), QStringLiteral("Intel(R) Ethernet Connection I219-V"),
         QStringLiteral("Up")},
        {QStringLiteral("Wi-Fi"), QStringLiteral("Intel(R) Wi-Fi 6 AX201 160MHz"),
         QStringLiteral("Disconnected")}};
    co_await showNetworkAdapterPicker(screen, std::move(adapters));
}
QCoro::Task<> askLargeFileSize(QWidget* screen) {
    co_await askLargeFileMinimum(screen, LargeFileSizeEntry{QStringLiteral("500"), false});
}
QCoro::Task<> askUninstall(QWidget* screen) {
    UninstallConfirmation confirmation;
    InstalledAppInfo app;
    app.id = QStringLiteral("cod");
    app.name = QStringLiteral("Call of Duty® HQ");
    confirmation.apps = {app};
    co_await confirmUninstallDialog(screen, std::move(confirmation));
}
QCoro::Task<> askGameBoostMode(QWidget* screen) {
    co_await _askGameBoostModeDialog(screen);
}
QCoro::Task<> askFirstEverAnalyse(QWidget* screen) {
    co_await showFirstEverAnalyseDialog(screen);
}
QCoro::Task<> askBenchmarkName(QWidget* screen) {
    co_await promptBenchmarkNameDialog(
        screen, QStringLiteral("Benchmark du 16/12"), QColor(0x6B, 0x4F, 0xBB),
        QStringLiteral("Ce résultat sera publié dans le comparatif en ligne."));
}
QCoro::Task<> askRestorePoint(QWidget* screen) {
    co_await askDriverRestorePoint(screen, 1, false, QStringLiteral("NVIDIA GeForce"),
                                   QColor(0x6B, 0x4F, 0xBB));
}
QCoro::Task<> askRestart(QWidget* screen) {
    co_await askDriverRestart(screen, QColor(0x6B, 0x4F, 0xBB));
}
QCoro::Task<> reportGpuInstall(QWidget* screen) {
    co_await showGpuInstallSuccess(screen, QStringLiteral("Le pilote graphique est installé."));
}
QCoro::Task<> askFeedback(QWidget* screen) {
    co_await showFeedbackDialog(screen, QColor(0x6B, 0x4F, 0xBB));
}
QCoro::Task<> askHelp(QWidget* screen) {
    co_await showHelpDialog(screen);
}
QCoro::Task<> askDelete(QWidget* screen) {
    ConfirmRequest request;
    request.title = QStringLiteral("Supprimer l'application ?");
    // The no-break spaces keep each guillemet on the same line as the name when the card wraps the
    // text, and the newline gives the warning a line of its own.
    request.text = QStringLiteral(
        "Voulez-vous vraiment supprimer «\u00A0Alpha\u00A0» ?\nCette action est irréversible.");
    co_await askConfirmation(screen, std::move(request));
}

// One dialog to test. `name` becomes both the test's suffix and part of the saved picture's file
// name, so it must be unique and hold only letters, digits and underscores. `ask` is a plain
// function pointer, which is why each asker above is a free function that builds its own
// arguments.
struct SheetCase {
    const char* name;
    const char* objectName;
    QCoro::Task<> (*ask)(QWidget*);
    // Not dismissible (a report that must be read): Escape and a click beside it leave it open, and this
    // button closes it.
    const char* onlyButton;
};

// The window is painted in this known colour so that the dimming can be measured against it.
const QColor kScreenColour(0x30, 0x60, 0x90);

class BoostSheets : public ::testing::TestWithParam<SheetCase> {
protected:
    void SetUp() override {
        // The style rule is tied to this object name. A rule for every QWidget would also be
        // inherited by the sheet and its card, and would repaint them.
        window.setObjectName(QStringLiteral("sheetTestWindow"));
        window.setStyleSheet(
            QStringLiteral("QWidget#sheetTestWindow { background: %1; }").arg(kScreenColour.name()));
        // The window owns the screen through the parent link, so the raw pointer needs no delete.
        // The screen is created before show(), which makes it visible together with its parent; a
        // child added later would stay hidden until shown itself.
        screen = new QWidget(&window);
        window.show();
        // A fatal failure in SetUp() keeps the test body from running, so no test measures a
        // window that was never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
    }
    // No layout manages the screen, so it has to be given the window's new rectangle by hand after
    // each resize. The events are then run so that the new size has been handled before a dialog
    // opens.
    void resizeTo(QSize size) {
        window.resize(size);
        screen->setGeometry(window.rect());
        QCoreApplication::processEvents();
    }
    // Finds the case's sheet by object name anywhere below the window, and returns null when none
    // is visible. The visibility check matters because the same dialog is opened several times in
    // one test: a closed sheet that still exists must not be taken for the new one.
    SheetDialog* openSheet() const {
        for (SheetDialog* sheet :
             window.findChildren<SheetDialog*>(QString::fromLatin1(GetParam().objectName)))
            if (sheet->isVisible()) return sheet;
        return nullptr;
    }
    // The folder is a sibling of the one that holds the test program. mkpath() also succeeds when
    // the folder exists, so each caller can simply ask for it.
    static QString reviewFolder() {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        return folder;
    }

    QWidget window;
    QWidget* screen = nullptr;
};

TEST_P(BoostSheets, InsideTheWindowOverItsBarrierAndEscapeCloses) {
    // The default window first: the Mode Permanent card was seen without its last line ("clic.") there.
    for (const QSize size : {QSize(1100, 720), QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        resizeTo(size);
        // The task is kept and not awaited, so the test can act on the sheet while the question is
        // still pending. From here on, asking.isReady() tells whether the dialog has answered.
        QCoro::Task<> asking = GetParam().ask(screen);
        SheetDialog* sheet = nullptr;
        // The condition stores the sheet it finds while it waits, with events running. The
        // assertion guards the uses of `sheet` below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = openSheet()) != nullptr; }));
        QTest::qWait(50);

        EXPECT_FALSE(sheet->isWindow()) << "a window of its own, which a window manager decorates";
        EXPECT_EQ(sheet->window(), &window);
        EXPECT_EQ(sheet->geometry(), window.rect()) << "the barrier covers the whole window";
        // The card's own geometry is relative to its parent, so its corner is mapped to the window
        // before the two rectangles are compared.
        const QRect card(sheet->card()->mapTo(&window, QPoint(0, 0)), sheet->card()->size());
        EXPECT_TRUE(window.rect().contains(card)) << "the card leaves the window";
        // Centres are whole pixels, hence the tolerance. In a window 1100 wide the centre is 549,
        // and a card 500 wide placed at x = 300 spans 300 to 799, which also gives 549.
        EXPECT_NEAR(card.center().x(), window.rect().center().x(), 2);
        vantrel::testing::expectLaidOut(sheet->card());

        // The screen beside the card shows dimmed.
        const QImage picture = window.grab().toImage();
        // Samples the point (4, 4) of the window, scaled to the picture's pixels. On a display
        // with a pixel ratio of 2, the 1100 wide window gives a picture 2200 wide, so the sample
        // is taken at 2200 * 4 / 1100 = 8.
        const QColor beside =
            picture.pixelColor(picture.width() * 4 / window.width(), picture.height() * 4 / window.height());
        // value() is the largest of the three channels, here 0x90 = 144, so the dimmed pixel has
        // to be below 144 * 3 / 4 = 108. The check after it sets the lower limit.
        EXPECT_LT(beside.value(), kScreenColour.value() * 3 / 4) << beside.name().toStdString();
        EXPECT_GT(beside.value(), 0) << "a black window, not the screen dimmed";
        // The width in the file name keeps the pictures of the three sizes apart, as in
        // sheet_help_1100.png. The result of save() is not checked, so a picture that cannot be
        // written does not fail the test.
        picture.save(
            reviewFolder() +
            QStringLiteral("/sheet_%1_%2.png").arg(QString::fromLatin1(GetParam().name)).arg(size.width()));

        // The keyboard is the sheet's: Escape, sent where a user's key goes, closes it.
        // The window's own focus child: another program on the display may hold the activation.
        QWidget* focused = window.focusWidget();
        ASSERT_NE(focused, nullptr);
        // isAncestorOf() is false for the widget itself, so the case where the sheet holds the
        // focus is tested separately.
        EXPECT_TRUE(sheet == focused || sheet->isAncestorOf(focused)) << focused->objectName().toStdString();
        QTest::keyClick(focused, Qt::Key_Escape);
        // For a report, Escape must change nothing. The short wait gives a wrong closing time to
        // finish the task before it is checked, and only then is the button clicked, so both kinds
        // of sheet reach the common end below.
        if (const char* only = GetParam().onlyButton) {
            QTest::qWait(50);
            EXPECT_FALSE(asking.isReady()) << "a report that must be read went with Escape";
            auto* button = sheet->findChild<QPushButton*>(QString::fromLatin1(only));
            ASSERT_NE(button, nullptr);
            button->click();
        }
        // The answer may arrive through the event loop, so it is waited for. It has to be in
        // before the next size opens the same dialog again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asking.isReady(); }));
        EXPECT_EQ(openSheet(), nullptr);
    }
}

// A click beside the card closes a dismissible sheet too; a click on the card does not.
TEST_P(BoostSheets, AClickBesideTheCardCloses) {
    // A report would still be open after the click, and the final wait would run into its timeout.
    if (GetParam().onlyButton) GTEST_SKIP() << "not dismissible";
    resizeTo(QSize(1280, 800));
    QCoro::Task<> asking = GetParam().ask(screen);
    SheetDialog* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = openSheet()) != nullptr; }));
    // The click goes to the sheet itself, at a point 30 to the right of and 8 below the card's
    // corner. The sheet therefore has to tell the card's area from the barrier by position.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->card()->geometry().topLeft() + QPoint(30, 8));
    QCoreApplication::processEvents();
    EXPECT_FALSE(asking.isReady());
    // (6, 6) is in the sheet's corner, well outside the centred card.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asking.isReady(); }));
}

// A new dialog needs an asker above and a row here, and both tests then cover it. The object name
// must be the one the dialog really carries; a wrong one shows up as a timeout while waiting for
// the sheet to open.
INSTANTIATE_TEST_SUITE_P(
    EveryBoostDialog, BoostSheets,
    ::testing::Values(SheetCase{"network_warning", "networkWarningDialog", askNetworkWarning, nullptr},
                      SheetCase{"boost_confirm", "cleanAllConfirmDialog", askBoostConfirm, nullptr},
                      SheetCase{"gpu_heat", "gpuHeatWarningDialog", askGpuHeat, nullptr},
                      SheetCase{"adapter_picker", "networkAdapterPicker", askAdapter, nullptr},
                      SheetCase{"large_file_size", "largeFileSizeDialog", askLargeFileSize, nullptr},
                      SheetCase{"uninstall_confirm", "uninstallConfirmDialog", askUninstall, nullptr},
                      SheetCase{"game_boost_mode", "gameBoostModeDialog", askGameBoostMode, nullptr},
                      SheetCase{"first_ever_analyse", "firstEverAnalyseDialog", askFirstEverAnalyse, nullptr},
                      SheetCase{"benchmark_name", "benchmarkNameDialog", askBenchmarkName, nullptr},
                      SheetCase{"driver_restore_point", "driverRestorePointDialog", askRestorePoint, nullptr},
                      SheetCase{"driver_restart", "driverRestartDialog", askRestart, nullptr},
                      SheetCase{"gpu_install_success", "gpuInstallSuccessDialog", reportGpuInstall,
                                "gpuInstallSuccessOk"},
                      SheetCase{"feedback", "feedbackDialog", askFeedback, nullptr},
                      SheetCase{"help", "helpDialog", askHelp, nullptr},
                      SheetCase{"delete_confirm", "confirmDialog", askDelete, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace boost_sheets
}  // namespace vantrel
