/*
 * Gives the uninstall tab's tests a scripted backend and a shown boost screen to drive it through.
 * A test fills the fake's fields, opens the tab, then reads widgets by name and clicks them; the
 * module reaches the fake through the function objects that services() returns. Each of those
 * lands in a coroutine that logs itself, may wait on a gate or throw, then answers. The fields are
 * read when a call runs, not when the tab opens, so a test may change them between two steps.
 */
#pragma once

#include "app/common/async.h"
#include "app/screens/boost/tabs/uninstall/installed_app_list_view.h"
#include "app/screens/boost/tabs/uninstall/uninstall_module.h"
#include "app/screens/boost/tabs/uninstall/uninstall_progress_view.h"
#include "app/screens/boost/tabs/uninstall/uninstall_tab.h"
#include "app/services/boost/runner.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/shown_widgets.h"
#include "tests/support/snack_recorder.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QLabel>
#include <QListView>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <optional>
#include <stdexcept>

namespace vantrel::testing {

// The name drives the whole entry: program("Steam") has the id "Steam|HKLM\Uninstall\Steam" and
// the install folder "C:\Programs\Steam". Two programs of the same name would share an id, so
// names must differ within an inventory.
inline InstalledAppInfo program(const QString& name, const QString& drive = QStringLiteral("C:"),
                                qint64 size = 0, const QString& publisher = QString()) {
    InstalledAppInfo app;
    app.id = name + QStringLiteral("|HKLM\\Uninstall\\") + name;
    app.name = name;
    app.publisher = publisher;
    app.drive = drive;
    app.estimatedSizeBytes = size;
    // Never empty here; a test that needs a program without an uninstaller clears it afterwards.
    app.uninstallCommand =
        QStringLiteral("\"") + drive + QStringLiteral("\\") + name + QStringLiteral("\\unins.exe\"");
    app.installLocation = drive + QStringLiteral("\\Programs\\") + name;
    app.registryPath = QStringLiteral("HKLM:\\Software\\Uninstall\\") + name;
    return app;
}

// Answers for tab 16: the inventory and icons as set, uninstallers by program name (true unless told,
// held on a gate, or failing), verifications by name, scans by name; every call is logged in order.
class FakeUninstall {
public:
    QList<InstalledAppInfo> inventory;
    // Icon file paths by program id, unlike the answers below, which go by name.
    QHash<QString, QString> icons;
    QMap<QString, bool> launchAnswers;
    QSet<QString> launchFails;
    // The gates belong to the test; one already destroyed reads as null here and the launch does
    // not wait.
    QMap<QString, QPointer<Gate>> launchHolds;
    // A name not set counts as still installed, so a launch that answers false ends as a failure
    // by default.
    QMap<QString, bool> goneAnswers;
    QSet<QString> goneFails;
    QMap<QString, ResidualScanResult> scans;
    bool scanFails = false;
    QSet<QString> scanFailsFor;                 // by program name
    std::optional<ReadFailure> inventoryError;  // what the inventory fails on, when it does
    // What each clean was asked to remove, refused items included; a clean that throws is not
    // recorded.
    QList<ResidualScanResult> cleaned;
    // Compared with the size of `cleaned`, so -1 never matches. A failed clean adds nothing there,
    // so the next try fails as well until the test changes this number.
    int cleanFailsAfter = -1;             // the clean of that number (0 first) fails
    QMap<QString, QString> cleanRefuses;  // item -> Windows' reason: the removal leaves it there
    QSet<QString> cleanAtRestart;         // services Windows only marks for deletion
    bool confirmAnswer = true;
    bool folderAnswer = true;  // the answer to "Supprimer le dossier d'installation ?"
    // Kept whatever the answer, so a declined question can be examined too.
    QList<boosttabs::UninstallConfirmation> confirmations;
    QPointer<Gate> inventoryHold;
    // Written before a call waits or throws, so a held or failed call shows up as well.
    QStringList calls;
    // The inventory handed to each scan, failed scans included.
    QList<QList<InstalledAppInfo>> scanListed;

    boosttabs::UninstallServices services() {
        boosttabs::UninstallServices s;
        // These lambdas are not coroutines themselves: they forward to member coroutines that take
        // their arguments by value, so the arguments live in the coroutine's frame across a wait.
        s.getInstalledApps = [this] { return load(); };
        s.extractIcons = [this](QList<InstalledAppInfo> apps) { return iconsFor(std::move(apps)); };
        s.launchUninstall = [this](InstalledAppInfo app) { return launch(std::move(app)); };
        s.isAppActuallyGone = [this](InstalledAppInfo app) { return gone(std::move(app)); };
        s.scanResidualFiles = [this](InstalledAppInfo app, QList<InstalledAppInfo> listed) {
            return scan(std::move(app), std::move(listed));
        };
        s.cleanResidualFiles = [this](ResidualScanResult r) { return clean(std::move(r)); };
        // The parent widget is dropped: no dialog opens, the answer comes from confirmAnswer.
        s.confirm = [this](QWidget*, boosttabs::UninstallConfirmation c) { return confirm(std::move(c)); };
        s.confirmFolderRemoval = [this](QWidget*, InstalledAppInfo app, QString folder) {
            return confirmFolder(std::move(app), std::move(folder));
        };
        // Short enough for runQueue() to get through several programs.
        s.pauseBetweenMs = 1;
        return s;
    }

private:
    QCoro::Task<QList<InstalledAppInfo>> load() {
        calls << QStringLiteral("inventory");
        // Ends at the gate's next `opened` signal, so the test opens the gate after the call has
        // begun. The error is looked at only afterwards.
        if (inventoryHold) co_await qCoro(inventoryHold.data(), &Gate::opened);
        if (inventoryError) throw BoostService::ReadingUnavailable(*inventoryError);
        QList<InstalledAppInfo> copy = inventory;
        co_return copy;
    }
    QCoro::Task<QHash<QString, QString>> iconsFor(QList<InstalledAppInfo>) {
        calls << QStringLiteral("icons");
        QHash<QString, QString> copy = icons;
        co_return copy;
    }
    // Hold, failure, answer, in that order: a program with both a gate and a failure waits first,
    // then throws.
    QCoro::Task<bool> launch(InstalledAppInfo app) {
        calls << QStringLiteral("launch ") + app.name;
        const QPointer<Gate> gate = launchHolds.value(app.name);
        if (gate) co_await qCoro(gate.data(), &Gate::opened);
        if (launchFails.contains(app.name)) throw std::runtime_error("cannot start powershell");
        co_return launchAnswers.value(app.name, true);
    }
    QCoro::Task<bool> gone(InstalledAppInfo app) {
        calls << QStringLiteral("gone ") + app.name;
        // Throwing is not the same as answering false: the module shows the first as "unverified"
        // and the second as "failed".
        if (goneFails.contains(app.name)) throw std::runtime_error("cannot start powershell");
        co_return goneAnswers.value(app.name, false);
    }
    QCoro::Task<ResidualScanResult> scan(InstalledAppInfo app, QList<InstalledAppInfo> listed) {
        calls << QStringLiteral("scan ") + app.name;
        scanListed << listed;
        if (scanFails) throw std::runtime_error("scan failed");
        // A typed failure that carries its cause, where scanFails throws a plain exception; the
        // tab words the two differently.
        if (scanFailsFor.contains(app.name))
            throw BoostService::ReadingUnavailable(
                BoostService::_notStartedFailure(QStringLiteral("le programme est introuvable.")));
        // A program with no scan set gets an empty result, that is, no leftovers.
        ResidualScanResult copy = scans.value(app.name);
        co_return copy;
    }
    // Sorts each item into one of three ends: marked for the restart, refused, or removed. With a
    // log file and a service "ASvc" set in cleanAtRestart, `removed` is 1 and atRestart holds only
    // the service.
    QCoro::Task<ResidualCleanResult> clean(ResidualScanResult r) {
        calls << QStringLiteral("clean ") + QString::number(r.totalCount());
        if (cleanFailsAfter == cleaned.size()) throw std::runtime_error("clean failed");
        cleaned << r;
        ResidualCleanResult result;
        for (const boosttabs::ResidualKind kind :
             {boosttabs::ResidualKind::File, boosttabs::ResidualKind::Folder,
              boosttabs::ResidualKind::RegistryKey, boosttabs::ResidualKind::Service}) {
            for (const QString& item : boosttabs::residualItems(r, kind)) {
                // Looked at before the refusals, so an item set in both counts as marked for the
                // restart.
                if (cleanAtRestart.contains(item)) {
                    boosttabs::residualItems(result.atRestart, kind) << item;
                    result.restartNotes << item + QStringLiteral(" : marqué pour suppression");
                    continue;
                }
                const auto refusal = cleanRefuses.constFind(item);
                if (refusal == cleanRefuses.cend()) {
                    ++result.removed;
                    continue;
                }
                boosttabs::residualItems(result.refused, kind) << item;
                result.reasons << item + QStringLiteral(" : ") + *refusal;
            }
        }
        co_return result;
    }
    QCoro::Task<bool> confirmFolder(InstalledAppInfo app, QString folder) {
        calls << QStringLiteral("folder ") + app.name + QLatin1Char(' ') + folder;
        co_return folderAnswer;
    }
    QCoro::Task<bool> confirm(boosttabs::UninstallConfirmation c) {
        calls << QStringLiteral("confirm ") + QString::number(c.apps.size());
        confirmations << c;
        co_return confirmAnswer;
    }
};

// A boost screen, shown, with the uninstall module over the fake.
class UninstallTabTest : public BoostScreenTest {
protected:
    // To be filled before openUninstall(), which already triggers the first inventory.
    FakeUninstall fake;

    // The modules are set before open(), and the screen is shown before the tab is selected, since
    // the lookups below only find shown widgets.
    void openUninstall() {
        tabModules = {boosttabs::makeOverviewModule,
                      [this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          return std::make_unique<boosttabs::UninstallModule>(c, fake.services());
                      }};
        open();
        screen->resize(1100, 720);
        screen->show();
        await(screen->_selectTab(kUninstallTab));
        settle();
    }

    // Needs a live screen: not to be called once a test has reset it.
    boosttabs::UninstallModule* module() const { return screen->findChild<boosttabs::UninstallModule*>(); }
    // Null while another tab is selected.
    QWidget* view() const { return screen->findChild<boosttabs::UninstallTab*>(); }
    QWidget* find(const QString& name) const { return shownChild(view(), name); }
    QList<QWidget*> findAll(const QString& name) const { return shownChildren(view(), name); }
    QString text(const QString& name) const { return labelText(find(name)); }
    QStringList texts(const QString& name) const {
        QStringList out;
        for (QWidget* w : findAll(name))
            if (auto* label = qobject_cast<QLabel*>(w)) out << label->text();
        return out;
    }
    // The ASSERT leaves this helper only; the test that called it goes on.
    void click(QWidget* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    void click(const QString& name) { click(find(name)); }
    // Null when the list is not shown, for instance while the progress view takes its place.
    boosttabs::InstalledAppListView* listView() const {
        return qobject_cast<boosttabs::InstalledAppListView*>(find(QStringLiteral("installedAppListView")));
    }
    // The names the list shows, in order.
    QStringList listed() const {
        QStringList out;
        if (auto* v = listView())
            for (const InstalledAppInfo& app : v->model()->apps()) out << app.name;
        return out;
    }
    // `row` counts in the shown order, which is sorted by name, not in the inventory's order.
    void clickRowPart(int row, const QString& part) {
        auto* v = listView();
        ASSERT_NE(v, nullptr);
        const QPoint at = v->partRect(row, part).center();
        // The pointer arrives and the view settles before the press, so a reaction to hovering is
        // over by then.
        QTest::mouseMove(v->list()->viewport(), at);
        settle();
        QTest::mouseClick(v->list()->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    // The items of the residual panel whose tick is set, in the panel's order.
    QStringList tickedItems() const {
        QStringList out;
        for (QWidget* w : findAll(QStringLiteral("residualItemTick")))
            if (auto* tick = qobject_cast<QAbstractButton*>(w); tick && tick->isChecked())
                out << tick->property("item").toString();
        return out;
    }
    // Look the tick up again after a clean: the panel may have changed by then.
    QWidget* tickOf(const QString& item) const {
        for (QWidget* w : findAll(QStringLiteral("residualItemTick")))
            if (w->property("item").toString() == item) return w;
        return nullptr;
    }
    // The snack the messages asked so far end with (those before it had their turn), or the empty text.
    QString snack() const { return lastSnack(screen.get()); }
    // Lets the queue run to its end (its short pauses included).
    void runQueue() {
        // At least 100 ms in 20 turns. A queue held on a gate simply stays there, so this also
        // serves to bring a queue up to its gate.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(5);
            settle();
        }
    }
};

}  // namespace vantrel::testing
