#pragma once

// What a benchmark gives the boost screen or one of its tab modules in place of the application: the
// environment the screen asks for its settings, and a host for a module run without the screen. Both
// answer at once and keep nothing, so only the measured code takes time.

#include "app/common/boost_tab_ids.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/boost_tab_host.h"
#include "app/widgets/palette.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdio>

namespace vantrel::bench {

// The screen's settings: the tutorial seen, every write dropped.
class BenchEnvironment final : public BoostScreenEnvironment {
public:
    QColor accentColor() const override { return palette::kDefaultAccent; }
    bool boostTutorialSeen() const override { return true; }
    void setBoostTutorialSeen() override {}
    void setBoostMode(bool) override {}
    void setAppSetting(const QString&, const QVariant&) override {}
    void updateWatchdogState(const QString&, int) override {}
    void setDriverInstallFlag(bool) override {}
    BoostSession& session() override { return _session; }

private:
    BoostSession _session;
};

// A module's host with `tab` always current; its messages are printed.
class BenchHost final : public BoostTabHost {
public:
    explicit BenchHost(int tab) : _tab(tab) {}
    QWidget& widget() override { return _widget; }
    QColor accentColor() const override { return palette::kDefaultAccent; }
    int currentTab() const override { return _tab; }
    QCoro::Task<> selectTab(int) override { co_return; }
    void showMessage(const QString& text) override { std::printf("snack: %s\n", qPrintable(text)); }
    void showFailure(const QString& text) override { std::printf("snack (failure): %s\n", qPrintable(text)); }
    void overlayChanged() override {}
    void refreshReadings() override {}

private:
    int _tab;
    QWidget _widget;
};

}  // namespace vantrel::bench
