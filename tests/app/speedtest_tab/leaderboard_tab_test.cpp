// Tab 24: when the list is fetched, how its rows read (medals, cells, missing members), the empty state,
// a load over an empty list, failed and overlapping loads, and the web page.
#include "app/config/api_endpoint.h"
#include "app/platform/link_opener.h"
#include "app/widgets/palette.h"
#include "tests/app/speedtest_tab/speedtest_tab_fixture.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace leaderboard_tab_test {

using namespace boostview;

// Wraps the entries in the reply the service would send. The list starts as an explicit JSON
// array, so calling this with nothing still gives an empty list, which the tab must read as a
// leaderboard nobody has published to.
WireJson entriesOf(std::initializer_list<WireJson> entries) {
    WireJson list = WireJson::array();
    for (const WireJson& entry : entries) list.push_back(entry);
    return WireJson{{"success", true}, {"entries", list}};
}

WireJson entry(const char* name, double down, double up, double ping, double jitter) {
    return {{"username", name},
            {"download_mbps", down},
            {"upload_mbps", up},
            {"ping_ms", ping},
            {"jitter_ms", jitter}};
}

// Reads the tab the way a user would, through the widgets on screen, and counts the requests the
// service received. The tests can then tell a list that was redrawn from one that was fetched
// again.
class LeaderboardTabTest : public SpeedtestTabTest {
protected:
    // The rows shown: each row's label texts, in order.
    QList<QStringList> rows() const {
        // Built afresh from the live widgets on each call, so it can be polled while the tab
        // redraws. The texts are copies, and a list kept from before a reload stays valid for
        // comparison.
        QList<QStringList> out;
        for (QWidget* row : findAll(QStringLiteral("leaderboardRow"))) out << textsOf(row);
        return out;
    }
    // Counts requests that arrived, not loads that ended. A test that needs the result has to wait
    // for the loading flag or the rows as well.
    size_t leaderboardLoads() const { return requestsTo("GET"); }
};

// The count tells the story: one request for the first visit, a second because the list came back
// empty, a third for the button, and still three after a last visit, since a row is now there.
TEST_F(LeaderboardTabTest, ShowingTheTabLoadsOnlyWhileTheListIsEmpty) {
    web->on("GET", "/api/speedtest.php?limit=500", Reply::json(entriesOf({})));
    openSpeedtest(kLeaderboardTab);
    VANTREL_EVENTUALLY(leaderboardLoads() == 1u);
    VANTREL_EVENTUALLY(find(QStringLiteral("leaderboardEmpty")) != nullptr);
    // Still empty: the next visit asks again.
    showTab(kSpeedtestTab);
    showTab(kLeaderboardTab);
    // The request is counted before its answer has been handled. Waiting for the flag too makes
    // sure the button pressed below is no longer busy, because a busy button ignores the press.
    VANTREL_EVENTUALLY(leaderboardLoads() == 2u && !module()->leaderboardLoading());
    settle();
    web->on("GET", "/api/speedtest.php?limit=500", Reply::json(entriesOf({entry("a", 1, 1, 1, 1)})));
    click(QStringLiteral("leaderboardRefreshButton"));
    VANTREL_EVENTUALLY(rows().size() == 1);
    EXPECT_EQ(leaderboardLoads(), 3u);
    showTab(kSpeedtestTab);
    showTab(kLeaderboardTab);
    // Gives an unwanted load the time to show itself. Checked straight away, the count could still
    // be 3 only because the extra request had not arrived yet.
    settle();
    EXPECT_EQ(leaderboardLoads(), 3u);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(LeaderboardTabTest, RowsKeepTheServicesOrderWithMedalsForTheFirstThree) {
    // The second entry has a faster download than the first and must still stay second: the ranks
    // follow the service's order. The last entry has an unusable name and a single figure, which
    // is enough for a row.
    web->on("GET", "/api/speedtest.php?limit=500",
            Reply::json(entriesOf({entry("Zed", 999.6, 1000, 9.9, 0.5), entry("Ana", 2500, 40, 10, 1.26),
                                   entry("Bob", 300, 20, 40, 12), entry("Cid", 100, 10, 5, 0.1),
                                   WireJson{{"username", 12}, {"ping_ms", 3}}})));
    openSpeedtest(kLeaderboardTab);
    VANTREL_EVENTUALLY(rows().size() == 5);
    // The unit is chosen before rounding: 999.6 stays in megabits and shows as 1000, while 1000
    // itself becomes 1,00 Gb. Ping has one decimal throughout. Jitter has two below 1 ms, so 0.5
    // reads 0,50, and one above, so 1.26 reads 1,3.
    EXPECT_EQ(rows(), (QList<QStringList>{
                          {"#1", "Zed", nb("1000_Mb"), nb("1,00_Gb"), nb("9,9_ms"), nb("0,50_ms")},
                          {"#2", "Ana", nb("2,50_Gb"), nb("40_Mb"), nb("10,0_ms"), nb("1,3_ms")},
                          {"#3", "Bob", nb("300_Mb"), nb("20_Mb"), nb("40,0_ms"), nb("12,0_ms")},
                          {"#4", "Cid", nb("100_Mb"), nb("10_Mb"), nb("5,0_ms"), nb("0,10_ms")},
                          {"#5", "???", "--", "--", nb("3,0_ms"), "--"},
                      }));
    const QList<QWidget*> shown = findAll(QStringLiteral("leaderboardRow"));
    const QList<QColor> medals = {QColor(0xFF, 0xD7, 0x00), QColor(0xC0, 0xC0, 0xC0),
                                  QColor(0xCD, 0x7F, 0x32)};
    for (int i = 0; i < 3; ++i) {
        // The medal is checked twice, as the property set on the row and as the colour the rank
        // label really has, so that one cannot change without the other.
        EXPECT_EQ(shown[i]->property("medal").value<QColor>(), medals[i]) << i;
        EXPECT_EQ(colorOf(shown[i]->findChild<QLabel*>(QStringLiteral("leaderboardRank"))), medals[i]) << i;
    }
    // From the fourth row on no medal applies, and the property must be unset, not set to some
    // neutral colour.
    EXPECT_FALSE(shown[3]->property("medal").isValid());
    // The ping's grade: green, amber, red.
    QStringList pingTones;
    for (QWidget* row : shown.mid(0, 4)) {
        const QList<QLabel*> cells = row->findChildren<QLabel*>(QStringLiteral("leaderboardValue"));
        // An assertion, because the lines below index into the cells: download, upload, ping,
        // jitter, in that order.
        ASSERT_EQ(cells.size(), 4);
        pingTones << colorOf(cells[2]).name();
        EXPECT_EQ(colorOf(cells[0]), palette::kToneSuccess);
        EXPECT_EQ(colorOf(cells[1]), palette::kToneInfo);
    }
    // The pings are 9.9, 10, 40 and 5 ms. The first two fix the edge between green and amber: 9.9
    // is still green and 10 already amber. 40 is red.
    EXPECT_EQ(pingTones, (QStringList{palette::kToneSuccess.name(), palette::kToneCaution.name(),
                                      palette::kToneDanger.name(), palette::kToneSuccess.name()}));
    // The last entry is missing three figures but was still read, so it does not count as left
    // out.
    EXPECT_EQ(find(QStringLiteral("leaderboardLeftOut")), nullptr);
}

// One damaged entry and the four cells it must show. The grade is a separate field because the
// text of a ping does not tell whether its cell is coloured.
struct MalformedRow {
    const char* name;
    WireJson entry;
    QStringList cells;  // after the rank and the name
    bool pingGraded;    // the ping cell in a grade's colour
};

class LeaderboardMalformedEntry : public LeaderboardTabTest,
                                  public ::testing::WithParamInterface<MalformedRow> {};

// A figure the entry does not carry as a measurement is a dim "--", never a number nor a grade; the
// good entry beside it shows whole.
TEST_P(LeaderboardMalformedEntry, ShowsOnlyTheFiguresItRead) {
    // The sound entry goes first, so the damaged one is at index 1 in all the cases. Having two
    // rows also proves that a bad figure does not remove its entry.
    web->on("GET", "/api/speedtest.php?limit=500",
            Reply::json(entriesOf({entry("good", 940.4, 512, 8.6, 1.5), GetParam().entry})));
    openSpeedtest(kLeaderboardTab);
    VANTREL_EVENTUALLY(rows().size() == 2);
    EXPECT_EQ(rows().at(0),
              (QStringList{"#1", "good", nb("940_Mb"), nb("512_Mb"), nb("8,6_ms"), nb("1,5_ms")}));
    // Drops the rank and the name, which leaves the download, upload, ping and jitter texts.
    EXPECT_EQ(rows().at(1).mid(2), GetParam().cells);
    const QList<QLabel*> cells = findAll(QStringLiteral("leaderboardRow"))
                                     .at(1)
                                     ->findChildren<QLabel*>(QStringLiteral("leaderboardValue"));
    ASSERT_EQ(cells.size(), 4);
    const QList<QColor> grades = {palette::kToneSuccess, palette::kToneCaution, palette::kToneDanger};
    // Checks both directions: a ping that was read must have one of the three grade colours, and a
    // missing one must have none of them.
    EXPECT_EQ(grades.contains(colorOf(cells[2])), GetParam().pingGraded)
        << colorOf(cells[2]).name().toStdString();
    for (QLabel* cell : cells) {
        if (cell->text() == QStringLiteral("--")) {
            // The dim colour is not named here but defined by what it may not be: one of the
            // grades, or the tone used for upload speeds. A "--" in such a colour would look like
            // a measured value.
            EXPECT_FALSE(grades.contains(colorOf(cell)) || colorOf(cell) == palette::kToneInfo);
        }
    }
    EXPECT_EQ(find(QStringLiteral("leaderboardLeftOut")), nullptr);
}

// Five of the six entries spoil one figure and NoPing leaves one out. Only the ping decides the
// last field: JitterNull expects true because its ping of 12 is sound, while the two cases without
// a usable ping expect false.
INSTANTIATE_TEST_SUITE_P(
    Entries, LeaderboardMalformedEntry,
    ::testing::Values(
        MalformedRow{"DownloadAsText",
                     {{"username", "x"},
                      {"download_mbps", "rapide"},
                      {"upload_mbps", 20},
                      {"ping_ms", 12},
                      {"jitter_ms", 1}},
                     {"--", nb("20_Mb"), nb("12,0_ms"), nb("1,0_ms")},
                     true},
        MalformedRow{"NegativeDownload",
                     {{"username", "x"},
                      {"download_mbps", -5},
                      {"upload_mbps", 20},
                      {"ping_ms", 12},
                      {"jitter_ms", 1}},
                     {"--", nb("20_Mb"), nb("12,0_ms"), nb("1,0_ms")},
                     true},
        MalformedRow{"HugeUpload",
                     {{"username", "x"},
                      {"download_mbps", 5},
                      {"upload_mbps", 1e308},
                      {"ping_ms", 12},
                      {"jitter_ms", 1}},
                     {nb("5_Mb"), "--", nb("12,0_ms"), nb("1,0_ms")},
                     true},
        MalformedRow{"NoPing",
                     {{"username", "x"}, {"download_mbps", 5}, {"upload_mbps", 20}, {"jitter_ms", 1}},
                     {nb("5_Mb"), nb("20_Mb"), "--", nb("1,0_ms")},
                     false},
        MalformedRow{
            "NegativePing",
            {{"username", "x"}, {"download_mbps", 5}, {"upload_mbps", 20}, {"ping_ms", -3}, {"jitter_ms", 1}},
            {nb("5_Mb"), nb("20_Mb"), "--", nb("1,0_ms")},
            false},
        MalformedRow{"JitterNull",
                     {{"username", "x"},
                      {"download_mbps", 5},
                      {"upload_mbps", 20},
                      {"ping_ms", 12},
                      {"jitter_ms", nullptr}},
                     {nb("5_Mb"), nb("20_Mb"), nb("12,0_ms"), "--"},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries that cannot be read at all are left out and counted under the list: the good ones still show.
TEST_F(LeaderboardTabTest, EntriesThatCannotBeReadAreLeftOutAndCounted) {
    // Two of the four are dropped for different reasons: 3 is not an object, and the other has a
    // name but no figure. The sound entries stand on either side of them, so reading must go on
    // past a bad one.
    web->on("GET", "/api/speedtest.php?limit=500",
            Reply::json(entriesOf({entry("a", 1, 1, 1, 1), WireJson(3), WireJson{{"username", "rien"}},
                                   entry("b", 2, 2, 2, 2)})));
    openSpeedtest(kLeaderboardTab);
    VANTREL_EVENTUALLY(rows().size() == 2);
    EXPECT_EQ(text(QStringLiteral("leaderboardLeftOut")),
              QStringLiteral("2 entrées illisibles du classement ne sont pas affichées."));
    // Nothing readable at all: not "nobody has published", the count.
    web->on("GET", "/api/speedtest.php?limit=500", Reply::json(entriesOf({WireJson("x")})));
    click(QStringLiteral("leaderboardRefreshButton"));
    // Both conditions are needed: rows that are gone do not prove by themselves that the new
    // answer has been handled.
    VANTREL_EVENTUALLY(rows().isEmpty() && !module()->leaderboardLoading());
    settle();
    // A single entry takes the singular sentence, where the two above took the plural.
    EXPECT_EQ(text(QStringLiteral("leaderboardLeftOut")),
              QStringLiteral("1 entrée illisible du classement n'est pas affichée."));
    EXPECT_EQ(find(QStringLiteral("leaderboardEmpty")), nullptr);
}

TEST_F(LeaderboardTabTest, AFirstLoadShowsThatItLoadsAndTheBusyButton) {
    // The service keeps this answer back until release is called. The loading state therefore
    // lasts as long as the checks need, without a delay that would have to be guessed.
    FakeWebService::HeldReply slow(Reply::json(entriesOf({entry("a", 1, 1, 1, 1)})));
    web->on("GET", "/api/speedtest.php?limit=500", slow.handler());
    openSpeedtest(kLeaderboardTab);
    // The flag must already be set when opening the tab returns. It is asserted because the checks
    // below describe a running load and would mean nothing without one.
    ASSERT_TRUE(module()->leaderboardLoading());
    EXPECT_EQ(text(QStringLiteral("leaderboardLoadingTitle")), QStringLiteral("Chargement du classement…"));
    EXPECT_EQ(find(QStringLiteral("leaderboardHeadingRow")), nullptr);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(find(QStringLiteral("leaderboardEmpty")), nullptr);
    EXPECT_TRUE(find(QStringLiteral("leaderboardRefreshButton"))->property("busy").toBool());
    // A press while busy does nothing.
    click(QStringLiteral("leaderboardRefreshButton"));
    slow.release();
    VANTREL_EVENTUALLY(rows().size() == 1);
    // Still one request, although the button was pressed during the load: the press was ignored,
    // not queued for later.
    EXPECT_EQ(leaderboardLoads(), 1u);
    EXPECT_FALSE(find(QStringLiteral("leaderboardRefreshButton"))->property("busy").toBool());
    EXPECT_EQ(find(QStringLiteral("leaderboardLoading")), nullptr);
    EXPECT_EQ(textsOf(find(QStringLiteral("leaderboardHeadingRow"))),
              (QStringList{"#", "Joueur", "↓ DL", "↑ UL", "Ping", "Jitter"}));
}

// A reload running after a failure shows its spinner, not the last failure's banner beside it: that
// failure is not what the running load will say.
TEST_F(LeaderboardTabTest, AReloadThatRunsDoesNotKeepTheLastFailuresBanner) {
    web->on("GET", "/api/speedtest.php?limit=500", Reply::html(500));
    openSpeedtest(kLeaderboardTab);
    VANTREL_EVENTUALLY(find(QStringLiteral("leaderboardFailed")) != nullptr);
    FakeWebService::HeldReply slow(Reply::json(entriesOf({entry("a", 1, 1, 1, 1)})));
    web->on("GET", "/api/speedtest.php?limit=500", slow.handler());
    click(QStringLiteral("leaderboardRefreshButton"));
    // The answer is held, so once the flag is up the load stays running until release, and the
    // checks below cannot be overtaken by its end.
    VANTREL_EVENTUALLY(module()->leaderboardLoading());
    settle();
    EXPECT_EQ(find(QStringLiteral("leaderboardFailed")), nullptr);
    EXPECT_NE(find(QStringLiteral("leaderboardLoading")), nullptr);
    EXPECT_TRUE(find(QStringLiteral("leaderboardRefreshButton"))->property("busy").toBool());
    slow.release();
    VANTREL_EVENTUALLY(rows().size() == 1);
    // Checked again after the load ended well: the old failure must not come back once the spinner
    // goes.
    EXPECT_EQ(find(QStringLiteral("leaderboardFailed")), nullptr);
}

struct ReloadFailure {
    const char* name;
    std::optional<Reply> reply;  // none: nobody listens at the service's address any more
    const char* says;
};

class LeaderboardReloadFails : public LeaderboardTabTest,
                               public ::testing::WithParamInterface<ReloadFailure> {};

// A reload that fails says so and why, over the list read before, which is labelled with the time it
// was read: never shown as if it were current, never replaced by "nobody has published yet".
TEST_P(LeaderboardReloadFails, NamesTheFailureOverTheListReadBefore) {
    // No reply is set beforehand, so the first list is the single entry the fake service gives by
    // default. It is the list that must survive the failed reload.
    openSpeedtest(kLeaderboardTab);
    VANTREL_EVENTUALLY(rows().size() == 1);
    const QList<QStringList> before = rows();
    EXPECT_EQ(find(QStringLiteral("leaderboardFailed")), nullptr);
    EXPECT_EQ(find(QStringLiteral("leaderboardStale")), nullptr);
    if (GetParam().reply) {
        web->on("GET", "/api/speedtest.php?limit=500", *GetParam().reply);
    } else {
        // The address is read before the service is destroyed. From the reset on the pointer is
        // null, so nothing further down this test may go through it in the case without a server.
        const QString unused = web->baseUrl();
        web.reset();
        ApiEndpoint::setBaseUrlOverride(unused);
    }
    click(QStringLiteral("leaderboardRefreshButton"));
    // A failed reload leaves the rows as they were, so there is no change in them to wait for. The
    // end of the loading flag is the signal instead.
    VANTREL_EVENTUALLY(!module()->leaderboardLoading());
    settle();
    // Restored before the checks, so that an address with nobody behind it does not outlive this
    // case.
    if (!GetParam().reply) ApiEndpoint::setBaseUrlOverride(std::nullopt);
    const QString failed = textsOf(find(QStringLiteral("leaderboardFailed"))).join(' ');
    EXPECT_TRUE(failed.startsWith(QStringLiteral("Classement non actualisé : "))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QString::fromUtf8(GetParam().says))) << failed.toStdString();
    EXPECT_EQ(rows(), before);
    // The time comes from the module's record of the last list it read. The check is on the start
    // of the label, and the text may go on after the minutes.
    EXPECT_TRUE(text(QStringLiteral("leaderboardStale"))
                    .startsWith(QStringLiteral("Dernier classement lu le ") +
                                module()->leaderboardReadAt().toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    EXPECT_EQ(find(QStringLiteral("leaderboardEmpty")), nullptr);
    // The failure is told in the tab itself and must not be announced a second time by a passing
    // message.
    EXPECT_TRUE(snacks.shown.isEmpty());
}

// The first case carries a well-formed empty list under a 500. If the body were read before the
// status, the old rows would vanish and the tab would claim that nobody has published.
INSTANTIATE_TEST_SUITE_P(
    Answers, LeaderboardReloadFails,
    ::testing::Values(
        ReloadFailure{"Status500", Reply::json(WireJson{{"entries", WireJson::array()}}, 500),
                      "le service Vantrel a refusé la demande (HTTP 500)"},
        ReloadFailure{"Status503", Reply::html(503), "le service Vantrel a refusé la demande (HTTP 503)"},
        ReloadFailure{"Status401", Reply::html(401), "le service Vantrel a refusé la demande (HTTP 401)"},
        ReloadFailure{"WrongShape", Reply::json(WireJson::array()), "réponse illisible du service Vantrel"},
        ReloadFailure{"NoList", Reply::json(WireJson{{"success", true}}),
                      "réponse illisible du service Vantrel"},
        ReloadFailure{"BadUtf8",
                      Reply::text(200, "{\"entries\":[{\"username\":\"Jos\xE9\"}]}", "application/json"),
                      "réponse illisible du service Vantrel"},
        ReloadFailure{"NoServer", std::nullopt, "le service Vantrel est injoignable"}),
    [](const auto& info) { return std::string(info.param.name); });

// A list that could not be read is never shown as one nobody has published to yet: the tab says the
// leaderboard is unavailable until a load reads it.
TEST_F(LeaderboardTabTest, ALoadThatFailsOverAnEmptyListSaysSoInsteadOfAnEmptyList) {
    // Looks the banner up again at each call instead of keeping a pointer, since the tab may
    // rebuild its widgets between loads. An empty string stands for no banner, which lets the
    // waits below poll it.
    const auto failedText = [this]() -> QString {
        QWidget* failed = find(QStringLiteral("leaderboardFailed"));
        return failed ? textsOf(failed).join(' ') : QString();
    };
    // The first load refused: not "Aucun résultat soumis pour le moment", and not loaded at all.
    web->on("GET", "/api/speedtest.php?limit=500", Reply::html(500));
    openSpeedtest(kLeaderboardTab);
    VANTREL_EVENTUALLY(!failedText().isEmpty());
    // With no list read so far the wording is "non chargé". A reload over a list that was read
    // says "non actualisé", as the test above checks.
    EXPECT_EQ(failedText(), QStringLiteral("Classement non chargé : le service Vantrel a refusé la demande "
                                           "(HTTP 500). Réessayez avec «\u00A0Actualiser\u00A0»."));
    EXPECT_EQ(find(QStringLiteral("leaderboardHeadingRow")), nullptr);
    EXPECT_EQ(find(QStringLiteral("leaderboardEmpty")), nullptr);
    // A load that reads the list, empty, says nobody has published yet.
    web->on("GET", "/api/speedtest.php?limit=500", Reply::json(entriesOf({})));
    click(QStringLiteral("leaderboardRefreshButton"));
    VANTREL_EVENTUALLY(find(QStringLiteral("leaderboardEmpty")) != nullptr);
    EXPECT_TRUE(failedText().isEmpty());
    // An answer that cannot be read is a failure too.
    web->on("GET", "/api/speedtest.php?limit=500", Reply::json(WireJson::array()));
    click(QStringLiteral("leaderboardRefreshButton"));
    VANTREL_EVENTUALLY(!failedText().isEmpty());
    // The load before this one did read an empty list, so the tab has just said that nobody
    // published. The failure must take that statement away, not stand beside it.
    EXPECT_EQ(find(QStringLiteral("leaderboardEmpty")), nullptr);
    EXPECT_TRUE(failedText().contains(QStringLiteral("réponse illisible du service Vantrel")))
        << failedText().toStdString();
    web->on("GET", "/api/speedtest.php?limit=500", Reply::json(entriesOf({entry("a", 1, 1, 1, 1)})));
    click(QStringLiteral("leaderboardRefreshButton"));
    VANTREL_EVENTUALLY(rows().size() == 1);
    EXPECT_TRUE(failedText().isEmpty());
}

TEST_F(LeaderboardTabTest, OfTwoOverlappingLoadsTheLastToEndWins) {
    // Atomic because two requests are in the handler at the same time: the first waits in it while
    // the second is answered.
    std::atomic<int> calls = 0;
    // The first load asked ends last: its answer waits for the second's end, not for a time a loaded
    // machine could outlast (the promise ends the wait on the way out if the case stops early).
    std::promise<void> firstMayEnd;
    // A shared future can be copied into the handler, which then holds its own handle on the
    // promise's state.
    const std::shared_future<void> firstReleased = firstMayEnd.get_future().share();
    web->on("GET", "/api/speedtest.php?limit=500", [&calls, firstReleased](const FakeWebService::Request&) {
        const bool first = ++calls == 1;
        // The wait has an upper limit, so a case that goes wrong ends with a failed check instead
        // of blocking the service for good.
        if (first) firstReleased.wait_for(std::chrono::milliseconds(kEventuallyMs));
        return Reply::json(entriesOf({entry(first ? "slow" : "quick", 1, 1, 1, 1)}));
    });
    // Opened on the other tab on purpose: showing the leaderboard with an empty list would start a
    // load of its own and upset the count of two.
    openSpeedtest(kSpeedtestTab);
    auto first = module()->_loadSpeedtestLeaderboard();
    // The second load may start only once the first request has arrived, because the handler takes
    // whichever comes first as the slow one.
    VANTREL_EVENTUALLY(leaderboardLoads() == 1u);
    auto second = module()->_loadSpeedtestLeaderboard();
    await(std::move(second));
    EXPECT_EQ(module()->leaderboard().front().username, QStringLiteral("quick"));
    // One load has ended and the other still runs, so the flag must stay up. A flag cleared by the
    // first load to end would fail here.
    EXPECT_TRUE(module()->leaderboardLoading());
    firstMayEnd.set_value();
    await(std::move(first));
    // The older request replaces the newer one's list because it ended later. What counts is the
    // order in which the loads end, not the order in which they were asked.
    EXPECT_EQ(module()->leaderboard().front().username, QStringLiteral("slow"));
    EXPECT_FALSE(module()->leaderboardLoading());
}

// Takes the place of the platform's link opener for as long as it lives, so no real browser is
// started. It has to exist before the button is pressed, and the destructor withdraws it so that
// no pointer to a dead object stays installed.
class RecordingOpener final : public LinkOpener {
public:
    RecordingOpener() { LinkOpener::install(this); }
    ~RecordingOpener() override { LinkOpener::install(nullptr); }
    bool canOpen(const QUrl&) override { return opens; }
    bool open(const QUrl& url) override {
        // The address is recorded even when opening is set to fail, which lets the failure test
        // compare the message with the address that was really asked for.
        opened << url;
        return opens;
    }
    QString failureText() const override { return opens ? QString() : why; }
    QList<QUrl> opened;
    // What the platform said when it could not open.
    QString why = QStringLiteral("le programme chargé d'ouvrir l'adresse s'est arrêté avec le code 1");
    // False: no browser takes the address.
    bool opens = true;
};

TEST_F(LeaderboardTabTest, TheWebButtonOpensTheSitesLeaderboardPage) {
    RecordingOpener opener;
    openSpeedtest(kLeaderboardTab);
    click(QStringLiteral("leaderboardWebButton"));
    ASSERT_EQ(opener.opened.size(), 1);
    // The first check uses the same function as the code under test, so the next one fixes the
    // path independently. The last makes sure the page is on the site and not under the address of
    // the API.
    EXPECT_EQ(opener.opened.front(), ApiEndpoint::sitePage(QStringLiteral("/speedtest.html")));
    EXPECT_TRUE(opener.opened.front().toString().endsWith(QStringLiteral("/speedtest.html")));
    EXPECT_FALSE(opener.opened.front().toString().startsWith(ApiEndpoint::baseUrl()));
}

// With no browser to take it, the button says so instead of doing nothing: why, in the platform's
// words, and the address to open by hand.
TEST_F(LeaderboardTabTest, AWebButtonThatCannotOpenSaysSo) {
    RecordingOpener opener;
    opener.opens = false;
    openSpeedtest(kLeaderboardTab);
    click(QStringLiteral("leaderboardWebButton"));
    // The address was handed over once even though canOpen answers false with this setting. The
    // failure is therefore reported after an actual attempt.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(
        lastSnack(screen.get()),
        QStringLiteral("Le navigateur n'a pas pu ouvrir le classement web (le programme chargé d'ouvrir "
                       "l'adresse s'est arrêté avec le code 1). Ouvrez cette adresse : ") +
            opener.opened.front().toString());
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
}

// A publication from tab 23 reloads the list tab 24 shows.
TEST_F(LeaderboardTabTest, APublicationReloadsTheLeaderboard) {
    username = QStringLiteral("kevin");
    openSpeedtest();
    finishOneTest();
    // Only the answer to the list is replaced. The publication itself gets the fake service's
    // default answer, which has to be a success for the reload to follow.
    web->on("GET", "/api/speedtest.php?limit=500",
            Reply::json(entriesOf({entry("kevin", 940.4, 1250, 8.6, 1.5)})));
    click(QStringLiteral("speedtestSubmitButton"));
    // Waits on the module and not on the rows, because the leaderboard tab is not the one being
    // shown at this point.
    VANTREL_EVENTUALLY(module()->leaderboard().size() == 1 && !module()->leaderboardLoading());
    showTab(kLeaderboardTab);
    EXPECT_EQ(rows(),
              (QList<QStringList>{{"#1", "kevin", nb("940_Mb"), nb("1,25_Gb"), nb("8,6_ms"), nb("1,5_ms")}}));
    // One request in all, made by the publication. Showing the tab afterwards adds none, since the
    // list is no longer empty.
    EXPECT_EQ(leaderboardLoads(), 1u);
}

}  // namespace leaderboard_tab_test
}  // namespace vantrel::testing
