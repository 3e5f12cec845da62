#pragma once

#include "app/screens/boost/shared/cleaning_state.h"
#include "app/screens/boost/tabs/cleaner/cleaner_module.h"
#include "app/screens/boost/tabs/cleaner/cleaner_tab.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/shown_widgets.h"
#include "tests/support/snack_recorder.h"

#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <stdexcept>
#include <utility>

namespace vantrel::testing {

// Answers for the cleaner tab's Windows work: sizes and freed bytes by name, failures, and gates that
// hold an operation until the test opens them. Names: the estimates by their rows' keys ("userTemp",
// "windowsTemp", "prefetch", "recycleBin", "browser", "thumb", "update", "errorReports", …; a key without a
// size measures 0); the cleaners by their operation's name (kCleanerNames), the others by their key.
class FakeCleaner {
public:
    QMap<QString, qint64> sizes;
    QMap<QString, qint64> freed;
    QMap<QString, QStringList> keptParts;  // a cleaner's failedParts: part of its places left
    QSet<QString> failing;
    QMap<QString, QString> failureWords;  // what a failing operation says; "probe failed" and the like else
    QList<BoostService::CleaningEstimate::Shared> shared;  // files several rows reach
    QMap<QString, QPointer<Gate>> holds;
    QStringList calls;
    // The full clean reports these steps (label, bytes; a negative count fails the step). Before the
    // step `holdBefore`, it waits for fullCleanGate.
    QList<std::pair<QString, qint64>> steps;
    int holdBefore = -1;
    Gate fullCleanGate;
    std::chrono::microseconds fullCleanTime{0};
    bool fullCleanPartial = false;  // a step could not measure all it removed
    int reportsAfterClose = 0;
    QString stepDetail;  // what a failed step says

    // The operation each row's click runs, by the row's key.
    static QString cleanerOf(const QString& key) {
        static const QMap<QString, QString> names{
            {QStringLiteral("userTemp"), QStringLiteral("cleanUserTemp")},
            {QStringLiteral("windowsTemp"), QStringLiteral("cleanWindowsTemp")},
            {QStringLiteral("prefetch"), QStringLiteral("cleanPrefetch")},
            {QStringLiteral("browser"), QStringLiteral("clearBrowserCaches")},
            {QStringLiteral("thumb"), QStringLiteral("clearThumbnailCache")},
            {QStringLiteral("recycleBin"), QStringLiteral("emptyRecycleBin")},
            {QStringLiteral("update"), QStringLiteral("clearUpdateCache")},
            {QStringLiteral("icon"), QStringLiteral("clearIconCache")}};
        return names.value(key, key);
    }

    boosttabs::CleanerServices services() {
        boosttabs::CleanerServices s;
        s.estimate = [this](QStringList keys) { return estimate(std::move(keys)); };
        s.clean = [this](QString key) { return clean(cleanerOf(key)); };
        s.cleanAllJunkWithProgress = [this](bool deep, BoostService::CleanProgress onProgress) {
            return fullClean(deep, std::move(onProgress));
        };
        return s;
    }

    int callsOf(const QString& name) const { return int(calls.count(name)); }

private:
    QCoro::Task<> wait(QString name) {
        const QPointer<Gate> gate = holds.value(name);
        if (gate) co_await qCoro(gate.data(), &Gate::opened);
    }
    // Every key is asked at once, then each answers in turn.
    QCoro::Task<BoostService::CleaningEstimate> estimate(QStringList keys) {
        for (const QString& key : keys) calls << QStringLiteral("probe:") + key;
        BoostService::CleaningEstimate answer;
        for (const QString& key : keys) {
            co_await wait(key);
            const BoostService::CleaningRow* row = BoostService::cleaningRow(key);
            if (row && !row->unmeasured.isEmpty())
                answer.failures.insert(key, row->unmeasured);
            else if (failing.contains(key))
                answer.failures.insert(key, failureWords.value(key, QStringLiteral("probe failed")));
            else
                answer.sizes.insert(key, sizes.value(key));
        }
        answer.shared = shared;
        co_return answer;
    }
    QCoro::Task<BoostResult> clean(QString name) {
        calls << name;
        co_await wait(name);
        if (failing.contains(name)) {
            const QString words = name == QLatin1String("clearIconCache")
                                      ? QStringLiteral("icon cache failed")
                                      : QStringLiteral("cleaner failed");
            throw std::runtime_error(words.toStdString());
        }
        co_return BoostResult{freed.value(name), std::chrono::microseconds(10), false, keptParts.value(name)};
    }
    QCoro::Task<BoostResult> fullClean(bool deep, BoostService::CleanProgress onProgress) {
        calls << (deep ? QStringLiteral("fullClean:deep") : QStringLiteral("fullClean"));
        qint64 total = 0;
        const int count = int(steps.size());
        const QList<std::pair<QString, qint64>> plan = steps;
        for (int i = 0; i < count; ++i) {
            if (i == holdBefore) co_await qCoro(&fullCleanGate, &Gate::opened);
            onProgress(i, count, plan[i].first, QStringLiteral("running"), total, QString());
            if (plan[i].second < 0) {
                onProgress(i, count, plan[i].first, QStringLiteral("error"), total, stepDetail);
            } else {
                total += plan[i].second;
                onProgress(i, count, plan[i].first, QStringLiteral("done"), total, QString());
            }
        }
        co_return BoostResult{total, fullCleanTime, fullCleanPartial};
    }
};

// Stands for the network tab: it reads the cleaner's busy flag without knowing the cleaner.
class NetworkWatcher final : public BoostTabModule {
public:
    explicit NetworkWatcher(const BoostModuleContext& context) : BoostTabModule(context) {
        connect(&shared<CleaningState>(), &SharedTabState::changed, this, [this] { ++heard; });
    }
    QList<int> tabIds() const override { return {kNetworkTab}; }
    bool cleaningSeen() const { return shared<CleaningState>().cleaning(); }
    int heard = 0;
};

// A boost screen, shown, with the cleaner module over the fake and a network watcher.
class CleanerTabTest : public BoostScreenTest {
protected:
    FakeCleaner cleaner;

    void openCleaner() { openCleaner(cleaner.services()); }
    void openCleaner(boosttabs::CleanerServices services) {
        tabModules = {boosttabs::makeOverviewModule,
                      [services](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          return boosttabs::makeCleanerModule(c, services);
                      },
                      [](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          return std::make_unique<NetworkWatcher>(c);
                      }};
        open();
        screen->resize(1100, 720);
        screen->show();
        await(screen->_selectTab(kCleanerTab));
        settle();
    }

    boosttabs::CleanerModule* module() const { return screen->findChild<boosttabs::CleanerModule*>(); }
    // The watcher has no meta-object of its own, so findChild<NetworkWatcher*> would return the
    // first tab module of any kind.
    NetworkWatcher* network() const {
        for (BoostTabModule* m : screen->findChildren<BoostTabModule*>()) {
            if (auto* watcher = dynamic_cast<NetworkWatcher*>(m)) return watcher;
        }
        return nullptr;
    }
    boosttabs::CleanerTab* tab() const { return screen->findChild<boosttabs::CleanerTab*>(); }

    // The widget of that name inside the current tab view; blocks the view replaced (hidden, deleted
    // later) do not count.
    QWidget* find(const QString& name) const { return shownChild(tab(), name); }
    QList<QWidget*> findAll(const QString& name) const { return shownChildren(tab(), name); }
    QString text(const QString& name) const { return labelText(find(name)); }
    QString textIn(const QString& parent, const QString& name) const {
        QWidget* outer = find(parent);
        auto* label = outer ? outer->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    void click(const QString& name) {
        QWidget* target = find(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    // The snack the messages asked so far end with (those before it had their turn), or the empty text.
    QString snack() const { return lastSnack(screen.get()); }
    // The question "Tout nettoyer" asks before anything is deleted; none while it is not shown.
    QDialog* fullCleanQuestion() const {
        auto* question = screen->findChild<QDialog*>(QStringLiteral("fullCleanDialog"));
        return question && question->isVisible() ? question : nullptr;
    }
    // What the shown full-clean question says: its labels' texts, one per line.
    QString fullCleanQuestionText() const {
        QStringList texts;
        for (QLabel* l : fullCleanQuestion()->findChildren<QLabel*>()) texts << l->text();
        return texts.join(QLatin1Char('\n'));
    }
    // "Tout nettoyer", answered with the named button ("confirmAccept" or "confirmCancel").
    void fullClean(const char* answer = "confirmAccept") {
        click(QStringLiteral("cleanerFullCleanButton"));
        VANTREL_EVENTUALLY(fullCleanQuestion() != nullptr);
        auto* button = fullCleanQuestion()->findChild<QPushButton*>(QString::fromLatin1(answer));
        ASSERT_NE(button, nullptr);
        button->click();
        settle();
    }
};

}  // namespace vantrel::testing
