#pragma once

#include "app/models/app_item.h"
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/screens/dashboard/library_grid.h"
#include "app/widgets/app_tile.h"
#include "tests/app/provider/provider_fixture.h"
#include "tests/support/async.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vantrel::testing {

struct EntrySpec {
    QString id;
    QString name;
    QString category;  // blank: uncategorised
};

// A home screen over the real state object, on a real store in a temporary home, with a fake launcher
// and the fake web service behind the account and presence calls.
class HomeFixture : public ProviderTest {
protected:
    void TearDown() override;

    void addEntries(const QList<EntrySpec>& entries);
    void showScreen(int width = 1100, int height = 720);
    void recreateScreen();
    static void settle();

    template <typename T = QWidget>
    T* find(const char* name) const {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
    // Dialogs open inside the screen's window, over its barrier; waits a few seconds for one to show.
    QDialog* openDialog(const char* name) const;
    dashboard::GridContent* grid() const { return find<dashboard::GridContent>("gridContent"); }
    AppTile* tile(const QString& id) const { return grid() ? grid()->tileFor(id) : nullptr; }
    // Press and hold until selection mode starts; the grid rebuilds the tile in selection mode meanwhile,
    // so the release lands on the new tile, which never saw the press.
    void longPress(const QString& id);
    static QRect rectIn(QWidget* w, QWidget* ancestor) {
        return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
    }
    // build/linux/review, where screens are rendered for a look.
    static QString reviewFolder();
    // The screen as it stands once the events are handled, as review/<name>.png.
    void saveForReview(const QString& name);

    AppItem entry(const QString& id) const;
    QString storedOrder() const;  // "id:category,…" in stored position order
    QStringList storedIds() const;
    QString categoriesText() const;
    void bindShortcut(const QString& id, const QString& text);
    std::optional<QString> shortcutOf(const QString& id) const;
    void signIn();
    bool tutorialSeenStored() const;
    void breakStorageWrites();  // the apps box refuses every write from now on
    int launchCount() const { return int(launcher.launched.size()); }
    QString lastLaunchedId() const {
        return launcher.launched.isEmpty() ? QString() : launcher.launched.last();
    }

    std::unique_ptr<DashboardScreen> screen;
    int accountDialogs = 0;
    // The boost entry's sign-in; none: only the account dialog hook, counted above.
    std::function<QCoro::Task<>(QWidget*)> signInForBoost;
    QStringList watchdogReports;
    std::optional<QString> pickerAnswer;
    QStringList pickerQueue;              // answered first, one per chooser, before pickerAnswer
    std::optional<QString> folderAnswer;  // the folder chooser's answer
    RecoveryNotice recovery;              // handed to the next screen built
    // Boost screens stand in as empty pages recorded as "<tab>:<startup message>" (instead of the
    // screen's own placeholder with its way back).
    bool recordBoostScreens = false;
    QStringList boostScreensBuilt;
    std::optional<int> watchdogTab;                // what the watchdog's last state says
    QString userName = QStringLiteral("Testeur");  // stored before the screen is built; empty: none
    bool introAtStart = false;  // most tests look at the library, not at the splash before the sequence
    int quitRequests = 0;
    int preloads = 0;
    std::chrono::milliseconds preloadTime{0};
    std::chrono::milliseconds introMinimum{30};
    std::chrono::milliseconds introStatusPeriod{850};

private:
    DashboardScreen::Hooks hooks();
    int _nextPosition = 0;
};

}  // namespace vantrel::testing
