#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/common/json.h"
#include "app/models/speedtest_result.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/services/boost/speedtest.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::boosttabs {

// Tabs 23, "Speedtest", and 24, "Classement": one speed test at a time with its live phase, speed and
// result, the publication of a result, and the community leaderboard. All of it lives here, with the
// screen, so a test goes on while the user visits other tabs and coming back shows it as it is now.
class SpeedtestModule final : public BoostTabModule {
    Q_OBJECT
public:
    // accountUsername: the signed-in account's name, empty when signed out; by default the
    // application's state object says (none: signed out).
    explicit SpeedtestModule(const BoostModuleContext& context,
                             std::function<QString()> accountUsername = {});

    QList<int> tabIds() const override { return {kSpeedtestTab, kLeaderboardTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // --- Hooks ---
    // The leaderboard is fetched the first time its tab is shown, and again whenever it is still empty.
    QCoro::Task<> ensureLoaded(int tabId) override;

    // --- Operations, public under their design names ---
    // One test: nothing while one runs. A failure leaves no result and keeps its text for the view.
    QCoro::Task<> _runSpeedtest();
    // Publishes a result under the signed-in account, then reloads the leaderboard without waiting.
    // The last result is published once: while its publication runs and after the service accepted it,
    // a second press sends nothing. A result with a figure not measured is not sent (said as a failure).
    QCoro::Task<> _submitSpeedtestResult(SpeedtestResult result);
    // Fetches the leaderboard; a failure keeps the list shown and its text for the view, a success
    // clears that text. Loads may overlap: the last to end wins.
    QCoro::Task<> _loadSpeedtestLeaderboard();

    // --- State of tab 23, as the view reads it ---
    bool speedtestRunning() const { return _speedtestRunning; }
    const std::optional<SpeedtestResult>& lastResult() const { return _lastResult; }
    const QString& phaseText() const { return _phaseText; }
    double progressFraction() const { return _progressFraction; }
    double liveSpeed() const { return _liveSpeed; }
    bool uploadPhase() const { return _uploadPhase; }
    // The text of the last run's failure ("Erreur : …"); empty once a run starts or succeeds.
    const QString& lastError() const { return _lastError; }
    // Where the last result stands with the leaderboard.
    enum class Publication { NotSent, Sending, Published };
    Publication publication() const { return _publication; }

    // --- State of tab 24 ---
    const QList<BoostService::LeaderboardEntry>& leaderboard() const { return _leaderboard; }
    // Of the list shown, the entries the service sent that could not be read and are left out.
    int leaderboardLeftOut() const { return _leaderboardLeftOut; }
    bool leaderboardLoading() const { return _leaderboardLoading > 0; }
    bool leaderboardEmpty() const { return _leaderboard.isEmpty(); }
    // Why the last load that ended could not read the list; empty after a load that read it. The list
    // then is the one read at leaderboardReadAt (empty when none was ever read), no longer current.
    const QString& leaderboardError() const { return _leaderboardError; }
    const QDateTime& leaderboardReadAt() const { return _leaderboardReadAt; }

    // Opens the leaderboard's page of the makers' web site in the default browser; says so when no
    // browser took it.
    void openWebLeaderboard();

private:
    std::function<QString()> _accountUsername;

    bool _speedtestRunning = false;
    std::optional<SpeedtestResult> _lastResult;
    QString _phaseText;
    double _progressFraction = 0;
    double _liveSpeed = 0;
    bool _uploadPhase = false;
    QString _lastError;
    Publication _publication = Publication::NotSent;

    QList<BoostService::LeaderboardEntry> _leaderboard;
    int _leaderboardLeftOut = 0;
    int _leaderboardLoading = 0;  // loads running now
    QString _leaderboardError;
    QDateTime _leaderboardReadAt;
};

std::unique_ptr<BoostTabModule> makeSpeedtestModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
