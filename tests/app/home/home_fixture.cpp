/*
 * Runs a real DashboardScreen over the provider and store of ProviderTest, with choosers, dialogs
 * and timings replaced by hooks that give the answers set in the fixture's fields and record what
 * the screen asked for. A test fills the store and the fields, calls showScreen(), acts on the
 * widgets, then reads back either the provider's view or the stored rows. Fields that hooks()
 * copies, such as introAtStart, introMinimum or signInForBoost, must be set before showScreen();
 * the chooser answers, watchdogTab and preloadTime are read when the hook runs and may change
 * later.
 */
#include "tests/app/home/home_fixture.h"

#include "tests/support/eventually.h"
#include "tests/support/layout_checks.h"

#include <QCoroTimer>
#include <QDir>

#include <sqlite3.h>

namespace vantrel::testing {

// The screen was built on *provider and its hooks capture this fixture, so it goes before the base
// class takes its own state down.
void HomeFixture::TearDown() {
    screen.reset();
    ProviderTest::TearDown();
}

// One pass can post events for the next, hence several. The short wait also delivers deferred
// deletions, which processEvents() alone can leave pending.
void HomeFixture::settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QTest::qWait(1);
}

// 300 tries of 10 ms, about three seconds at least. A dialog that exists but is not shown yet does
// not count; on a timeout the result is null, which callers have to check.
QDialog* HomeFixture::openDialog(const char* name) const {
    for (int i = 0; i < 300; ++i) {
        auto* d = screen->window()->findChild<QDialog*>(QString::fromLatin1(name));
        if (d && d->isVisible()) return d;
        QTest::qWait(10);
    }
    return nullptr;
}

void HomeFixture::longPress(const QString& id) {
    ASSERT_NE(tile(id), nullptr) << id.toStdString();
    QTest::mousePress(tile(id), Qt::LeftButton, {}, QPoint(30, 30));
    // Held until the screen has answered the long press (every caller starts the selection with it): a
    // fixed wait can end first on a loaded machine, and the release then counts as a tap.
    VANTREL_EVENTUALLY(screen->selectionMode());
    settle();
    // Looked up again, since the tile that took the press may have been replaced.
    QTest::mouseRelease(tile(id), Qt::LeftButton, {}, QPoint(30, 30));
    settle();
}

QString HomeFixture::reviewFolder() {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    return folder;
}

// A bad layout is reported under the picture's name through the trace, and the picture is written
// all the same, so the failure can be looked at.
void HomeFixture::saveForReview(const QString& name) {
    settle();
    QTest::qWait(20);
    SCOPED_TRACE(name.toStdString());
    expectLaidOut(screen.get());
    EXPECT_TRUE(screen->grab().save(reviewFolder() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Each entry gets a small file at Games/<id>.exe as its executable. Positions go on from one call
// to the next: two entries take 0 and 1, a later third takes 2. A provider already started is
// reloaded, since the rows go into the store without passing through it.
void HomeFixture::addEntries(const QList<EntrySpec>& entries) {
    for (const EntrySpec& s : entries) {
        const QString exe =
            home.file(QStringLiteral("Games/") + s.id + QStringLiteral(".exe"), QByteArray("MZ"));
        AppItem a = AppItem::create(s.name, exe, std::nullopt, _nextPosition++,
                                    s.category.isEmpty() ? std::nullopt : std::optional<QString>(s.category));
        a.id = s.id;  // readable ids in the expectations
        storage.addApp(a);
    }
    if (provider) await(provider->loadApps());
}

DashboardScreen::Hooks HomeFixture::hooks() {
    DashboardScreen::Hooks h;
    h.startSequenceOnShow = false;
    // Once the queue is empty and pickerAnswer is unset, the answer is nullopt, as when the user
    // cancels. That ends a flow that asks for files repeatedly.
    h.pickFile = [this](QString, QStringList) -> QCoro::Task<std::optional<QString>> {
        if (!pickerQueue.isEmpty()) co_return pickerQueue.takeFirst();
        co_return pickerAnswer;
    };
    h.pickDirectory = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return folderAnswer; };
    h.showAccountDialog = [this](QWidget*) { ++accountDialogs; };
    h.signInForBoost = signInForBoost;
    h.reportPageToWatchdog = [this](const QString& page, int tab) {
        watchdogReports << page + QLatin1Char(':') + QString::number(tab);
    };
    h.lastKnownTab = [this] { return watchdogTab; };
    h.quitApplication = [this] { ++quitRequests; };
    if (recordBoostScreens) {
        h.makeBoostScreen = [this](QWidget* parent, int tab, std::optional<QString> message,
                                   std::function<void()>) -> QWidget* {
            boostScreensBuilt << QString::number(tab) + QLatin1Char(':') + message.value_or(QString());
            auto* page = new QWidget(parent);
            page->setObjectName(QStringLiteral("boostScreen"));
            return page;
        };
    }
    h.introAtStart = introAtStart;
    h.preloadBoostModeData = [this]() -> QCoro::Task<> {
        ++preloads;
        // At zero the coroutine ends without suspending, so the preload is over at once.
        if (preloadTime.count() > 0) co_await QCoro::sleepFor(preloadTime);
    };
    // The start-up sequence at a test's pace; the splash's own figures are checked where they matter.
    h.timings.providerCheck = std::chrono::milliseconds(10);
    h.timings.introMinimum = introMinimum;
    h.timings.introStatusPeriod = introStatusPeriod;
    h.timings.introFade = std::chrono::milliseconds(10);
    h.timings.introLeave = std::chrono::milliseconds(20);
    h.timings.tutorialDelay = std::chrono::milliseconds(20);
    h.timings.tutorialCheck = std::chrono::milliseconds(20);
    return h;
}

void HomeFixture::showScreen(int width, int height) {
    if (!provider) start();
    // Stored only when there is none yet, so a screen built again keeps the name already in the
    // store.
    if (!userName.isEmpty() && provider->userName().isEmpty()) await(provider->setUserName(userName));
    screen = std::make_unique<DashboardScreen>(*provider, hooks(), recovery);
    screen->resize(width, height);
    screen->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    settle();
}

// Plays a restart: the store stays, while the provider and screen are built anew from it. The
// screen goes first because it was built on that provider.
void HomeFixture::recreateScreen() {
    screen.reset();
    provider.reset();
    showScreen();
}

// A missing id fails the test but still returns a default item, so the caller's next expectations
// run on blank values.
AppItem HomeFixture::entry(const QString& id) const {
    for (const AppItem& a : provider->apps())
        if (a.id == id) return a;
    ADD_FAILURE() << "no entry " << id.toStdString();
    return {};
}

QString HomeFixture::storedOrder() const {
    QStringList out;
    for (const AppItem& a : storage.getAllApps())
        out << a.id + QLatin1Char(':') + a.category.value_or(QString());
    return out.join(QLatin1Char(','));
}

QStringList HomeFixture::storedIds() const {
    QStringList out;
    for (const AppItem& a : storage.getAllApps()) out << a.id;
    return out;
}

QString HomeFixture::categoriesText() const {
    return provider->categories().join(QLatin1Char(','));
}

void HomeFixture::bindShortcut(const QString& id, const QString& text) {
    if (!provider) start();
    await(provider->setAppShortcut(id, text));
}

// Unlike bindShortcut(), this starts nothing: the provider must exist already.
std::optional<QString> HomeFixture::shortcutOf(const QString& id) const {
    return provider->getAppShortcut(id);
}

void HomeFixture::signIn() {
    storage.setAccountToken(QStringLiteral("jeton-de-test"));
}

bool HomeFixture::tutorialSeenStored() const {
    return storage.dashboardTutorialSeen();
}

// Adds the triggers through a second connection to the same file. They are part of the database
// schema, so they also bind the store's own connection; reads still work.
void HomeFixture::breakStorageWrites() {
    sqlite3* db = nullptr;
    const QByteArray path = (storage.storageFolder() + QStringLiteral("/vantrel_apps.sqlite")).toUtf8();
    ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
    const char* sql =
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON entries BEGIN SELECT RAISE(ABORT, 'disque plein'); "
        "END;"
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON entries BEGIN SELECT RAISE(ABORT, 'disque plein'); "
        "END;"
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON entries BEGIN SELECT RAISE(ABORT, 'disque plein'); "
        "END;";
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // Copied before sqlite3_free() releases the text. The assertion comes after the close because
    // it returns from the function when it fails.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

}  // namespace vantrel::testing
