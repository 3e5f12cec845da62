// Renders the storage tabs into the build folder's review/ for a visual review: the large-file tab idle,
// scanning and with results, the custom-size dialog, and the drives tab with one drive being optimised.
#include "app/platform/process_launcher.h"
#include "tests/app/storage_tab/storage_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace render_review_test {

// Puts the storage tabs into chosen states and saves a picture of each, checking the layout on the
// way. Each test sets up the fake storage, opens a tab and calls save(), which settles pending
// work first, so callers need not. Scans and optimisations are held open to capture the states in
// between.
class RenderForReview : public StorageTabsTest {
protected:
    void save(const char* name, QWidget* what = nullptr) {
        settle();
        QTest::qWait(60);
        // Adds the picture's name to a failure in the layout check, which would otherwise not tell
        // which of the test's states it came from.
        SCOPED_TRACE(name);
        expectLaidOut(what ? what : screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        const QImage image = (what ? what : screen.get())->grab().toImage();
        EXPECT_TRUE(
            image.save(folder + QStringLiteral("/storage_") + QLatin1String(name) + QStringLiteral(".png")));
    }
};

TEST_F(RenderForReview, LargeFilesFromIdleToResults) {
    openStorage(kLargeFilesTab);
    save("large_idle");
    click(QStringLiteral("largeFileScanButton"));
    storage.scans.back()->progress(48213, 7);
    save("large_scanning");
    QList<LargeFileInfo> files;
    const QStringList names = {
        QStringLiteral("Call of Duty/Data/data.0.pak"),
        QStringLiteral("Vidéos/Vacances 2024/rush.mkv"),
        QStringLiteral("Téléchargements/debian-12.iso"),
        QStringLiteral("AppData/Local/Docker/wsl/ext4.vhdx"),
        QStringLiteral("Jeux/Cyberpunk 2077/archive/pc/content/basegame_4_gamedata.archive"),
        QStringLiteral("backup.zip")};
    // Each file is two fifths of the one before, from 48 Go down to about 503 Mo for the sixth, so
    // even the last stays above the default minimum of 500.
    qint64 size = 48LL << 30;
    for (const QString& name : names) {
        files.append({screen->userProfile() + QLatin1Char('/') + name, size});
        // The multiplication must come first: 2 / 5 in integers is 0.
        size = size * 2 / 5;
    }
    storage.scans.back()->finish(files);
    save("large_results");
    module()->setLargeFileMinMb(3000);
    chooseCustom();
    ASSERT_NE(sizeDialog(), nullptr);
    save("large_dialog", sizeDialog());
    sizeDialog()->reject();
    settle();
}

TEST_F(RenderForReview, DrivesWithOneBeingOptimised) {
    Gate hold;
    // Drive D: waits on this gate, which keeps its card in the running state for the picture.
    storage.optimizeHolds = {{QStringLiteral("D:"), &hold}};
    openStorage(kDisksTab, {{QStringLiteral("C:"), 500LL << 30, 60LL << 30},
                            {QStringLiteral("D:"), 2000LL << 30, 900LL << 30},
                            {QStringLiteral("E:"), 0, 0},
                            {QStringLiteral("F:"), 0, 0, false}});
    // Card 1 is D:, the second drive given. With no card shown, null makes click() fail cleanly
    // instead of indexing an empty list.
    click(find(QStringLiteral("diskCard")) ? findAll(QStringLiteral("diskCard"))[1]->findChild<QWidget*>(
                                                 QStringLiteral("diskOptimizeButton"))
                                           : nullptr);
    save("disks");
    // Lets the held optimisation finish before openStorage() builds the next screen.
    hold.open();
    settle();
    openStorage(kDisksTab);
    save("disks_none");
    systemInfoError = std::make_exception_ptr(
        ProcessStartError(QStringLiteral("powershell"), startFailureReason(StartFailureCause::Missing)));
    openStorage(kDisksTab);
    save("disks_unread");
}

}  // namespace render_review_test
}  // namespace vantrel::testing
