// A screen that opens on a tab (the tab saved before a restart, a graphics recovery, a start on the
// stored tab) reads that tab as a click on it would, and shows the user where they are in the
// navigation.
#include "app/common/worker_task.h"
#include "app/screens/boost/boost_nav.h"
#include "app/screens/boost/tabs/boost_tab_modules.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QThreadPool>

#include <future>

namespace vantrel::testing {
namespace {

// Answers for every tab and records each ensureLoaded, "load <tab>", the one hook a chosen tab's data
// waits on.
class LoadRecorder final : public BoostTabModule {
public:
    LoadRecorder(const BoostModuleContext& context, QStringList& log) : BoostTabModule(context), _log(log) {}
    QList<int> tabIds() const override {
        QList<int> ids;
        for (int id = 0; id < kTabCount; ++id) {
            if (id != kRemovedTab) ids << id;
        }
        return ids;
    }
    QCoro::Task<> ensureLoaded(int tabId) override {
        _log << QStringLiteral("load %1").arg(tabId);
        co_return;
    }

private:
    QStringList& _log;
};

// Every tab the screen can show, by id.
std::vector<int> everyTab() {
    std::vector<int> ids;
    for (int id = 0; id < kTabCount; ++id) {
        if (id != kRemovedTab) ids.push_back(id);
    }
    return ids;
}

// A case's name: the tab's id.
std::string tabCaseName(const ::testing::TestParamInfo<int>& info) {
    return "tab" + std::to_string(info.param);
}

class ReopenedTab : public BoostScreenTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        tabModules = {[this](const BoostModuleContext& context) {
            return std::make_unique<LoadRecorder>(context, log);
        }};
    }
    QStringList loads() const { return log.filter(QStringLiteral("load ")); }
};

TEST_P(ReopenedTab, LoadsAsWhenChosen) {
    const int tab = GetParam();
    // The warm-up would load some tabs anyway; only what the opening asks counts here.
    open({.initialTab = tab, .warmUpDelay = std::chrono::hours(1)});
    settle();
    EXPECT_EQ(loads(), QStringList{QStringLiteral("load %1").arg(tab)})
        << "the tab the screen opened on was shown without its data being asked for";

    // The same as a click on it.
    clearLog();
    await(screen->_selectTab(tab));
    settle();
    EXPECT_EQ(loads(), QStringList{QStringLiteral("load %1").arg(tab)});
}

TEST_P(ReopenedTab, ItsGroupIsOpenAndItsEntryCurrent) {
    const int tab = GetParam();
    open({.initialTab = tab, .warmUpDelay = std::chrono::hours(1)});
    screen->resize(1100, 720);
    screen->show();
    settle();
    for (const TabGroupDef& group : tabGroups()) {
        const bool holds = group.tabs.contains(tab);
        EXPECT_EQ(screen->isGroupExpanded(group.id), holds) << group.id.toStdString();
        auto* view = screen->findChild<boostnav::NavGroup*>(QStringLiteral("navGroup_") + group.id);
        ASSERT_NE(view, nullptr) << group.id.toStdString();
        EXPECT_EQ(view->isOpen(), holds) << group.id.toStdString();
    }
    // The low-latency tab has no entry: reached by id only.
    if (tab == kLowLatencyTab) return;
    auto* entry = screen->findChild<boostnav::NavItem*>(QStringLiteral("navItem_%1").arg(tab));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isCurrent());
    EXPECT_TRUE(entry->isVisible()) << "the entry of the tab shown is out of sight";
}

INSTANTIATE_TEST_SUITE_P(EveryTab, ReopenedTab, ::testing::ValuesIn(everyTab()), tabCaseName);

// The application's own tabs, opened on each while nothing they asked for has answered yet (every
// program waits, every request to the service is held): what they show is what the user sees between
// a restart and the first reading, so no list says it is empty and no count or measure is a figure.
class ReopenedTabBeforeItsReading : public BoostScreenTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        tabModules = boosttabs::boostTabModules();
        // The screen's own readings wait too.
        holdSystemInfo = holdPcConfig = holdModules = true;
        launcher.hangUntilTimeout([](const FakeProcessLauncher::Call&) { return true; });
        for (const char* route : {"/api/speedtest.php?limit=500", "/api/account.php?action=my-benchmarks"})
            web.on("GET", route, held.handler());
        // Files are read on the blocking work's pool, and a read that ends before its caller awaits it
        // goes on without the event loop (the benchmark history of a home with none): held as well.
        pool->setMaxThreadCount(1);
        ASSERT_TRUE(pool->tryStart([files = filesHeld.get_future().share()] { files.wait(); }));
    }
    void TearDown() override {
        screen.reset();
        held.release();
        filesHeld.set_value();
        pool->waitForDone();
        pool->setMaxThreadCount(poolThreads);
    }

    QThreadPool* pool = vantrel::detail::workerPool();
    const int poolThreads = pool->maxThreadCount();
    std::promise<void> filesHeld;

    // What the tab's view says: its labels and buttons as shown.
    QStringList shownTexts() const {
        QStringList texts;
        QWidget* body = screen->findChild<QWidget*>(QStringLiteral("boostBody"));
        if (!body) return texts;
        for (QLabel* label : body->findChildren<QLabel*>()) {
            if (label->isVisibleTo(body) && !label->text().trimmed().isEmpty()) texts << label->text();
        }
        for (QAbstractButton* button : body->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(body) && !button->text().trimmed().isEmpty()) texts << button->text();
        }
        return texts;
    }

    // Words that only a reading may say: an empty list, or a count or measure of nothing.
    static QStringList unreadClaims(const QStringList& texts) {
        static const QRegularExpression claims(QStringLiteral(
            "^\\s*Aucun|pour le moment|(^|[^\\d,.:/])0([,.]0+)?\\s*(logiciels?|applications?|mises? à jour|"
            "résultats?|tests?|entrées?|éléments?|fichiers?|pilotes?|services?|processus|Mo|Go|Ko|Mb|ms|%)"));
        QStringList found;
        for (const QString& text : texts) {
            if (claims.match(text).hasMatch()) found << text;
        }
        return found;
    }

    TempHome home;
    FakeProcessLauncher launcher;
    FakeWebService web;
    FakeWebService::HeldReply held{
        FakeWebService::Reply::json({{"ok", true}, {"items", FakeWebService::Json::array()}})};
};

TEST_P(ReopenedTabBeforeItsReading, ClaimsNothingItHasNotRead) {
    // The view as the screen builds it, before anything it asked for has answered: what the first
    // frame shows.
    open({.initialTab = GetParam(), .warmUpDelay = std::chrono::hours(1)});
    EXPECT_EQ(unreadClaims(shownTexts()).join(QStringLiteral(" | ")).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryTab, ReopenedTabBeforeItsReading, ::testing::ValuesIn(everyTab()), tabCaseName);

}  // namespace
}  // namespace vantrel::testing
