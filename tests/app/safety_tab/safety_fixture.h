/*
 * Runs the backup and analysis tabs of a real boost screen against services answered from memory.
 * SetUp registers a factory, so opening a screen builds a module whose callbacks lead to the
 * coroutines of the fake. These record the call, wait on a gate if one is set, then answer from
 * public fields that the test fills. The fields are read at each call, so a test can change them
 * between two actions, but must set them before the action that reads them.
 */
#pragma once

#include "app/screens/boost/tabs/safety/safety_module.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/snack_recorder.h"

#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace vantrel::testing {

// Answers in place of the backup and conflict-detection services, recording every call. A gate set
// holds that operation until the test opens it.
class FakeSafetyServices {
public:
    // Backups
    QList<BoostBackupEntry> stored;  // what a listing gives, newest first
    int listCalls = 0;
    // Borrowed, like the other gates: it must stay alive while it is set. Null answers without
    // waiting. The call waits for the next opened signal, so a gate that was opened earlier holds
    // a new call again.
    Gate* holdList = nullptr;
    QString listError;
    QList<QStringList> created;                  // label, note
    std::optional<BoostBackupEntry> nextBackup;  // none: the box is unavailable
    QString createError;
    Gate* holdCreate = nullptr;
    QList<BoostBackupEntry> restored;
    BoostBackupService::RestoreReport restoreReport{
        QStringLiteral("3 clé(s) de registre restaurée(s) • Services Windows restaurés"), 2, 0};
    QString restoreError;
    Gate* holdRestore = nullptr;
    QList<BoostBackupEntry> deleted;
    // Analysis
    int quickChecks = 0;
    int scans = 0;
    PriorOptimizationVerdict verdict;
    QList<DetectedConflict> conflicts;
    QStringList scanFailures;               // the full scan's readings that could not be made
    std::optional<int> scanFailedReadings;  // how many; default: one per reason
    QString analysisError;
    Gate* holdAnalysis = nullptr;

    // The callbacks keep a pointer to this object, not a copy of its fields. Later changes are
    // therefore seen by modules already built, and the fake must outlive any use of the callbacks.
    boosttabs::SafetyServices services() {
        boosttabs::SafetyServices s;
        s.createBackup = [this](QString label, QString note) {
            return create(std::move(label), std::move(note));
        };
        s.listBackups = [this] { return list(); };
        s.restoreBackup = [this](BoostBackupEntry entry) { return restore(std::move(entry)); };
        s.deleteBackup = [this](BoostBackupEntry entry) { return remove(std::move(entry)); };
        s.quickCheck = [this] { return quickCheck(); };
        s.scan = [this] { return scan(); };
        return s;
    }

private:
    QCoro::Task<QList<BoostBackupEntry>> list() {
        // Counted before the gate, so a test can wait for listCalls to reach 1 while the call is
        // still suspended.
        ++listCalls;
        if (holdList) co_await qCoro(holdList, &Gate::opened);
        if (!listError.isEmpty()) throw std::runtime_error(listError.toStdString());
        // Taken after the gate, so entries added or removed during the wait are in the answer.
        QList<BoostBackupEntry> copy = stored;
        co_return copy;
    }
    QCoro::Task<std::optional<BoostBackupEntry>> create(QString label, QString note) {
        // Recorded before the gate and the error, so held and failed attempts count too: with
        // createError set, created grows by one while stored stays as it was.
        created << QStringList{label, note};
        if (holdCreate) co_await qCoro(holdCreate, &Gate::opened);
        if (!createError.isEmpty()) throw std::runtime_error(createError.toStdString());
        std::optional<BoostBackupEntry> made = nextBackup;
        if (made) {
            // The label asked for replaces the one in nextBackup, which is why tests can leave
            // that one empty. The id is kept, so two creations from the same nextBackup store two
            // entries with one id.
            made->label = label;
            stored.prepend(*made);
        }
        co_return made;
    }
    QCoro::Task<BoostBackupService::RestoreReport> restore(BoostBackupEntry entry) {
        restored << entry;
        if (holdRestore) co_await qCoro(holdRestore, &Gate::opened);
        if (!restoreError.isEmpty()) throw std::runtime_error(restoreError.toStdString());
        BoostBackupService::RestoreReport copy = restoreReport;
        co_return copy;
    }
    QCoro::Task<> remove(BoostBackupEntry entry) {
        deleted << entry;
        // Removes every entry with this id; an unknown id changes nothing but is still recorded
        // above.
        stored.removeIf([&](const BoostBackupEntry& e) { return e.id == entry.id; });
        co_return;
    }
    QCoro::Task<PriorOptimizationVerdict> quickCheck() {
        ++quickChecks;
        // Only this half of the analysis can be held or made to fail by an exception; scan() has
        // neither a gate nor an error text.
        if (holdAnalysis) co_await qCoro(holdAnalysis, &Gate::opened);
        if (!analysisError.isEmpty()) throw std::runtime_error(analysisError.toStdString());
        PriorOptimizationVerdict copy = verdict;
        co_return copy;
    }
    QCoro::Task<ConflictScan> scan() {
        ++scans;
        ConflictScan copy;
        copy.conflicts = conflicts;
        copy.failures = scanFailures;
        // One reason can cover several readings: one reason with a count of 2 gives 2, and with no
        // count gives 1.
        copy.failedReadings = scanFailedReadings.value_or(int(scanFailures.size()));
        copy.readings = 7;
        co_return copy;
    }
};

// A backup record as the service gives it; `holds` says whether anything restorable was saved.
inline BoostBackupEntry backupEntry(const QString& id, const QString& label, int day, bool holds = true,
                                    bool restorePoint = false) {
    BoostBackupEntry e;
    e.id = id;
    e.label = label;
    // Built as 09:07 local time, so the hour shown in local time does not depend on the time zone
    // of the machine. The day must exist in March.
    const QDateTime local(QDate(2026, 3, day), QTime(9, 7));
    e.createdAt = SystemTime(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    e.folderPath = QStringLiteral("/backups/") + id;
    e.hasRestorePoint = restorePoint;
    // One digest is the whole difference between an entry that holds something and an empty one.
    if (holds) e.registryDigests.insert(QStringLiteral("reg_0.reg"), QString(64, QLatin1Char('a')));
    return e;
}

// Presses one of a confirmation's buttons ("confirmAccept" or "confirmCancel").
inline void answerDialog(QDialog* question, const char* button) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(question, nullptr);
    auto* b = question->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr);
    b->click();
}

// A boost screen whose only real module is the safety group, over fake services.
class SafetyTabsTest : public BoostScreenTest {
protected:
    FakeSafetyServices fake;
    // Borrowed from the screen opened last. It is null before the first opening and dangles once
    // that screen is destroyed, so a test that resets the screen must not use it until another is
    // opened.
    boosttabs::SafetyModule* module = nullptr;

    void SetUp() override {
        tabModules = {[this](const BoostModuleContext& context) {
            auto made = std::make_unique<boosttabs::SafetyModule>(context, fake.services());
            module = made.get();
            return made;
        }};
    }

    // Opens with a fixed size, so that layouts are comparable, but does not show the screen; tests
    // that need it visible call show() themselves.
    BoostScreen& openOn(int tab) {
        BoostScreen::Args args;
        args.initialTab = tab;
        BoostScreen& s = open(std::move(args));
        s.resize(1100, 760);
        return s;
    }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return screen->findChild<T*>(name);
    }
    template <typename T = QWidget>
    QList<T*> all(const QString& name) const {
        return screen->findChildren<T*>(name);
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // The snack the messages asked so far end with (those before it had their turn), or the empty text.
    QString snack() const { return lastSnack(screen.get()); }
    QDialog* dialog(const QString& name) const { return screen->findChild<QDialog*>(name); }
    static void answer(QDialog* question, const char* button) { answerDialog(question, button); }
    static QStringList texts(const QList<QLabel*>& labels) {
        QStringList out;
        for (QLabel* l : labels) out << l->text();
        return out;
    }
};

}  // namespace vantrel::testing
