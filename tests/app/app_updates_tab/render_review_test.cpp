// Renders tab 27 into the build folder's review/ for a visual review: winget missing, a listing under
// way, the list with icons and a selection, an install run, and a failed listing.
#include "tests/app/app_updates_tab/app_updates_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace app_updates_render_test {

// Drives the tab through the fixture's fake services and saves a picture of each state. Besides
// leaving images to look at, every save also checks the layout, so these tests can fail by
// themselves.
class RenderUpdatesForReview : public AppUpdatesTabTest {
protected:
    void save(const char* name) {
        settle();
        // Gives pending painting a little real time after the services have settled, so that the
        // grab shows the finished view.
        QTest::qWait(60);
        // Adds the picture's name to any failure reported by the layout check, which is shared by
        // all the states.
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        // The folder sits beside the one holding the test program, so the result does not depend
        // on the working directory.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        const QImage image = screen->grab().toImage();
        EXPECT_TRUE(
            image.save(folder + QStringLiteral("/updates_") + QLatin1String(name) + QStringLiteral(".png")));
    }

    // A round coloured badge, as an application's icon would be.
    static QString badge(const QTemporaryDir& dir, const char* name, QColor color, int width = 64,
                         int height = 64) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4, 4, width - 8, height - 8));
        // The painter must be finished with the image before it is saved.
        p.end();
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        image.save(path);
        return path;
    }

    // Picked to strain the layout: long names, one already ending in an ellipsis, accents, long
    // version numbers and one unknown current version.
    static QList<AppUpdateInfo> offered() {
        return {updateOf("Mozilla Firefox (x64 fr)", "Mozilla.Firefox.fr", "120.0.1", "121.0"),
                updateOf("Notepad++ (64-bit x64)", "Notepad++.Notepad++", "8.5.8", "8.6"),
                updateOf("Microsoft Visual C++ 2015-2022 Redistributable (x64) - 14…",
                         "Microsoft.VCRedist.2015+.x64", "14.36.32532.0", "14.38.33135.0"),
                updateOf("Éditeur Vidéo Créatif", "Crea.Video", "", "1.1"),
                updateOf("Discord", "Discord.Discord", "1.0.9013", "1.0.9028"),
                updateOf("Git", "Git.Git", "2.42.0", "2.43.0.2"),
                updateOf("7-Zip 23.01 (x64)", "7zip.7zip", "22.01", "23.01")};
    }
};

TEST_F(RenderUpdatesForReview, MissingLoadingListAndFailure) {
    updates.available = false;
    openUpdates();
    save("missing");

    QTemporaryDir dir;
    updates.available = true;
    updates.offered = offered();
    // Three of the seven applications get a picture and the others show letter tiles. Discord's is
    // twice as wide as high, to show how it fits a square.
    updates.icons = {
        {QStringLiteral("Mozilla.Firefox.fr"), badge(dir, "firefox", QColor(0xFF, 0x7A, 0x1A))},
        {QStringLiteral("Discord.Discord"), badge(dir, "discord", QColor(0x58, 0x65, 0xF2), 96, 48)},
        {QStringLiteral("Git.Git"), badge(dir, "git", QColor(0xF0, 0x50, 0x33))}};
    updates.holdListing = true;
    click(QStringLiteral("appUpdatesCheckButton"));
    save("loading");
    updates.listingGate.open();
    settle();
    clickRow(QStringLiteral("Notepad++.Notepad++"));
    clickRow(QStringLiteral("Git.Git"));
    save("list_selected");
    click(QStringLiteral("appUpdatesToggleButton"));
    save("list_all");

    // Without the hold the next check runs straight to its failure instead of stopping at the
    // gate.
    updates.holdListing = false;
    updates.listingFails = true;
    click(QStringLiteral("appUpdatesCheckButton"));
    save("failed");
}

TEST_F(RenderUpdatesForReview, InstallRun) {
    QTemporaryDir dir;
    updates.offered = offered();
    updates.icons = {{QStringLiteral("Mozilla.Firefox.fr"), badge(dir, "firefox", QColor(0xFF, 0x7A, 0x1A))}};
    updates.holdInstalls = true;
    updates.installResults = {{QStringLiteral("Notepad++.Notepad++"), false}};
    openUpdates();
    click(QStringLiteral("appUpdatesToggleButton"));
    click(QStringLiteral("appUpdatesInstallButton"));
    // Each opening releases one install. After two, Firefox is installed, Notepad++ has failed and
    // the third is running, so one picture shows every queue state.
    updates.installGate.open();
    settle();
    updates.installGate.open();
    settle();
    save("progress");
    // Lets the remaining installs run to the end without further gates; the offers are unchanged,
    // so the list afterwards is full again.
    updates.holdInstalls = false;
    updates.installGate.open();
    settle();
    save("after_run");
}

}  // namespace app_updates_render_test
}  // namespace vantrel::testing
