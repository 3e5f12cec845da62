#pragma once

#include "app/screens/boost/tabs/storage/disks_tab.h"
#include "app/screens/boost/tabs/storage/large_files_tab.h"
#include "app/screens/boost/tabs/storage/storage_module.h"
#include "app/services/boost/script_values.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/shown_widgets.h"
#include "tests/support/snack_recorder.h"

#include <QComboBox>

#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include <memory>
#include <vector>

namespace vantrel::testing {

// One scan the fake holds until the test finishes it.
struct HeldScan {
    QString folder;
    int minimumMb = 0;
    BoostService::LargeFileProgress progress;
    std::shared_ptr<BoostService::LargeFileScan> scan;
    QList<LargeFileInfo> result;
    BoostService::LargeFileScanOutcome outcome = BoostService::LargeFileScanOutcome::Complete;
    bool fails = false;
    Gate done;

    void finish(QList<LargeFileInfo> files,
                BoostService::LargeFileScanOutcome how = BoostService::LargeFileScanOutcome::Complete) {
        result = std::move(files);
        outcome = how;
        done.open();
    }
    // The walk raises, as one that could not read the folder does.
    void fail() {
        fails = true;
        done.open();
    }
};

// Answers for the storage tabs: scans wait for the test, optimisations answer by drive (or wait on a
// gate), the folder chooser gives what the test says, and every row click is recorded.
class FakeStorage {
public:
    std::vector<std::unique_ptr<HeldScan>> scans;
    int cancels = 0;
    QMap<QString, QString> optimizeAnswers;
    QMap<QString, QPointer<Gate>> optimizeHolds;
    QStringList optimized;
    QStringList shown;
    // Whether the file manager starts when a row is clicked.
    bool fileManagerStarts = true;
    std::optional<QString> chosenFolder;
    QStringList chooserCalls;

    boosttabs::StorageServices services() {
        boosttabs::StorageServices s;
        s.findLargeFiles = [this](QString folder, int minimumMb, BoostService::LargeFileProgress progress,
                                  std::shared_ptr<BoostService::LargeFileScan> scan) {
            auto held = std::make_unique<HeldScan>();
            held->folder = folder;
            held->minimumMb = minimumMb;
            held->progress = std::move(progress);
            held->scan = std::move(scan);
            HeldScan* raw = held.get();
            scans.push_back(std::move(held));
            return waitFor(raw);
        };
        s.cancelLargeFileScan = [this](std::shared_ptr<BoostService::LargeFileScan> scan) {
            ++cancels;
            return BoostService::cancelLargeFileScan(std::move(scan));
        };
        s.optimizeDrive = [this](QString drive) { return optimize(std::move(drive)); };
        s.showFileInFolder = [this](const QString& path) {
            shown << path;
            return fileManagerStarts;
        };
        s.pickDirectory = [this](QString title, QString initial) {
            return choose(std::move(title), std::move(initial));
        };
        return s;
    }

private:
    static QCoro::Task<BoostService::LargeFileScanResult> waitFor(HeldScan* held) {
        co_await qCoro(&held->done, &Gate::opened);
        if (held->fails) throw std::runtime_error("folder unreadable");
        BoostService::LargeFileScanResult found{held->result, held->outcome};
        // A partly read search names what Windows refused, as the live one does.
        if (held->outcome == BoostService::LargeFileScanOutcome::PartlyRead) {
            found.unreadFolders = 3;
            found.unreadWhy = QStringLiteral("Accès refusé.");
        }
        co_return found;
    }
    // An answer succeeds when it ends with the script's "OK" line, as the live operation reads it.
    QCoro::Task<ToolRun> optimize(QString drive) {
        optimized << drive;
        const QPointer<Gate> gate = optimizeHolds.value(drive);
        if (gate) co_await qCoro(gate.data(), &Gate::opened);
        ToolRun run;
        run.output = optimizeAnswers.value(drive);
        run.ok = BoostService::_lastLineIsOk(run.output);
        co_return run;
    }
    QCoro::Task<std::optional<QString>> choose(QString title, QString initial) {
        chooserCalls << title << initial;
        std::optional<QString> copy = chosenFolder;
        co_return copy;
    }
};

// A boost screen, shown, with the storage module over the fake (or over the live services where a test
// says so) and the given drives in its disk list.
class StorageTabsTest : public BoostScreenTest {
protected:
    FakeStorage storage;
    bool liveOptimize = false;
    bool liveScan = false;

    void openStorage(int tab, QList<DiskUsageInfo> disks = {}) {
        systemInfo.disks = std::move(disks);
        tabModules = {boosttabs::makeOverviewModule,
                      [this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          boosttabs::StorageServices services = storage.services();
                          if (liveOptimize) services.optimizeDrive = &BoostService::optimizeDrive;
                          if (liveScan) {
                              services.findLargeFiles = &BoostService::findLargeFiles;
                              services.cancelLargeFileScan = &BoostService::cancelLargeFileScan;
                          }
                          return std::make_unique<boosttabs::StorageModule>(c, std::move(services));
                      }};
        open();
        screen->resize(1100, 720);
        screen->show();
        await(screen->_selectTab(tab));
        settle();
    }

    boosttabs::StorageModule* module() const { return screen->findChild<boosttabs::StorageModule*>(); }
    QWidget* view() const {
        if (auto* tab = screen->findChild<boosttabs::LargeFilesTab*>()) return tab;
        return screen->findChild<boosttabs::DisksTab*>();
    }

    // The widget of that name in the current view; parts it replaced (hidden, deleted later) do not count.
    QWidget* find(const QString& name) const { return shownChild(view(), name); }
    QList<QWidget*> findAll(const QString& name) const { return shownChildren(view(), name); }
    QString text(const QString& name) const { return labelText(find(name)); }
    // The label texts inside a widget, in order.
    static QStringList textsIn(QWidget* widget) { return labelTextsIn(widget); }
    void click(QWidget* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    void click(const QString& name) { click(find(name)); }
    // The snack the messages asked so far end with (those before it had their turn), or the empty text.
    QString snack() const { return lastSnack(screen.get()); }

    // --- The custom-size dialog ---
    QDialog* sizeDialog() const {
        return screen->window()->findChild<QDialog*>(QStringLiteral("largeFileSizeDialog"));
    }
    // Chooses "Personnalise..." in the selector; the dialog opens.
    void chooseCustom() {
        auto* selector = qobject_cast<QComboBox*>(find(QStringLiteral("largeFileMinSelector")));
        ASSERT_NE(selector, nullptr);
        selector->setCurrentIndex(5);
        emit selector->activated(5);
        settle();
    }
    void answerDialog(const QString& text, const QString& unit) {
        QDialog* dialog = sizeDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("largeFileSizeField"))->setText(text);
        dialog->findChild<QComboBox*>(QStringLiteral("largeFileSizeUnit"))->setCurrentText(unit);
        dialog->findChild<QPushButton*>(QStringLiteral("largeFileSizeAccept"))->click();
        settle();
    }
};

}  // namespace vantrel::testing
