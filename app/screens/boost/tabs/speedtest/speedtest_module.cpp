#include "app/screens/boost/tabs/speedtest/speedtest_module.h"

#include "app/common/async.h"
#include "app/config/api_endpoint.h"
#include "app/platform/link_opener.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/tabs/speedtest/leaderboard_tab.h"
#include "app/screens/boost/tabs/speedtest/speedtest_tab.h"
#include "app/services/boost/speedtest.h"
#include "app/services/vantrel_provider.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <utility>

namespace vantrel::boosttabs {

namespace {

constexpr const char* kTag = "[Speedtest]";

// The text a failure of the run or of the publication carries for the user.
QString failureText(const std::exception& e) {
    if (const auto* error = dynamic_cast<const BoostService::SpeedtestError*>(&e)) return error->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

SpeedtestModule::SpeedtestModule(const BoostModuleContext& context, std::function<QString()> accountUsername)
    : BoostTabModule(context), _accountUsername(std::move(accountUsername)) {
    if (!_accountUsername) {
        BoostScreenEnvironment* environment = &context.environment;
        _accountUsername = [environment] {
            const VantrelProvider* state = environment->stateObject();
            return state ? state->accountUsername() : QString();
        };
    }
}

QWidget* SpeedtestModule::buildTabView(int tabId, QWidget* parent) {
    if (tabId == kLeaderboardTab) return new LeaderboardTab(*this, parent);
    return new SpeedtestTab(*this, parent);
}

QCoro::Task<> SpeedtestModule::ensureLoaded(int tabId) {
    if (tabId == kLeaderboardTab && leaderboardEmpty()) co_await _loadSpeedtestLeaderboard();
}

QCoro::Task<> SpeedtestModule::_runSpeedtest() {
    QPointer self(this);
    if (_speedtestRunning) co_return;
    _speedtestRunning = true;
    _lastResult.reset();
    _publication = Publication::NotSent;
    _progressFraction = 0;
    _phaseText = QStringLiteral("Sélection du serveur…");
    _liveSpeed = 0;
    _uploadPhase = false;
    _lastError.clear();
    emit changed();

    // The callbacks come from the run, which the module outlives only while the screen is open.
    BoostService::SpeedtestSpeedCallback onSpeed = [self](double mbps, bool upload) {
        if (!self) return;
        self->_liveSpeed = mbps;
        self->_uploadPhase = upload;
        emit self->changed();
    };
    BoostService::SpeedtestPhaseCallback onPhase = [self](const QString& text, double fraction) {
        if (!self) return;
        self->_phaseText = text;
        self->_progressFraction = fraction;
        emit self->changed();
    };

    std::optional<SpeedtestResult> result;
    QString error;
    try {
        result = co_await BoostService::runSpeedtest(std::move(onSpeed), std::move(onPhase));
    } catch (const std::exception& e) {
        error = failureText(e);
    } catch (...) {
        error = BoostService::_speedtestFailureText(-1);
    }
    if (!self) co_return;
    if (result) {
        _lastResult = std::move(result);
        _liveSpeed = 0;
    } else {
        qDebug().noquote() << kTag << "test failed:" << error;
        _phaseText = QStringLiteral("Erreur : ") + error;
        _lastError = _phaseText;
    }
    _speedtestRunning = false;
    emit changed();
}

QCoro::Task<> SpeedtestModule::_submitSpeedtestResult(SpeedtestResult result) {
    QPointer self(this);
    const QString username = _accountUsername();
    if (username.isEmpty()) {
        host().showMessage(QStringLiteral("Connectez-vous pour soumettre au classement."));
        co_return;
    }
    // The last result, once sent or on its way, is not sent again: the leaderboard would hold it twice.
    const bool last = _lastResult && *_lastResult == result;
    if (last && _publication != Publication::NotSent) co_return;
    if (last) {
        _publication = Publication::Sending;
        emit changed();
    }
    std::optional<Json> reply;
    QString error;
    try {
        reply = co_await BoostService::submitSpeedtestResult(result, username);
    } catch (const std::exception& e) {
        error = failureText(e);
    }
    if (!self) co_return;
    // Still the result shown (no run replaced it meanwhile): its state follows the answer.
    const bool stillLast = last && _lastResult && *_lastResult == result;
    if (stillLast) {
        _publication = reply ? Publication::Published : Publication::NotSent;
        emit changed();
    }
    if (!reply) {
        qDebug().noquote() << kTag << "publication failed:" << error;
        host().showFailure(QStringLiteral("Erreur de soumission : ") + error);
        co_return;
    }
    // The service's own words when it gives a text; anything else it said reads as the plain success.
    host().showMessage(jsonString(*reply, "message").value_or(QStringLiteral("Classement mis à jour.")));
    fireAndForget(_loadSpeedtestLeaderboard(), kTag, EscapedError::Log);
}

QCoro::Task<> SpeedtestModule::_loadSpeedtestLeaderboard() {
    QPointer self(this);
    ++_leaderboardLoading;
    emit changed();
    std::optional<BoostService::LeaderboardRead> entries;
    // The service's refusal or the transport's failure in its words; anything else raised reads as
    // unreachable.
    QString error = QStringLiteral("Classement injoignable");
    try {
        entries = co_await BoostService::getSpeedtestLeaderboard();
    } catch (const BoostService::SpeedtestError& e) {
        qDebug().noquote() << kTag << "leaderboard not loaded:" << e.message();
        error = e.message();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "leaderboard not loaded:" << e.what();
    }
    if (!self) co_return;
    if (entries) {
        _leaderboard = std::move(entries->entries);
        _leaderboardLeftOut = entries->leftOut;
        _leaderboardError.clear();
        _leaderboardReadAt = QDateTime::currentDateTime();
    } else {
        // An unread list is never shown as an empty one, nor the list read before as the current one:
        // the view says it could not be read, and when the earlier list is read.
        _leaderboardError = error;
    }
    --_leaderboardLoading;
    emit changed();
}

void SpeedtestModule::openWebLeaderboard() {
    const QUrl page = ApiEndpoint::sitePage(QStringLiteral("/speedtest.html"));
    if (page.isValid() && linkOpener().open(page)) return;
    qDebug().noquote() << kTag << "could not open" << page.toString();
    // The opener's own words say why (no browser, the browser's launcher ended with an error); the address
    // is the way left to reach the page.
    host().showFailure(
        notOpenedText(QStringLiteral("Le navigateur n'a pas pu ouvrir le classement web"), page));
}

std::unique_ptr<BoostTabModule> makeSpeedtestModule(const BoostModuleContext& context) {
    return std::make_unique<SpeedtestModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_speedtest_module.cpp"
