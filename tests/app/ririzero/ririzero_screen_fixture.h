#pragma once

#include "app/screens/boost/tabs/ririzero/ririzero_module.h"
#include "app/screens/boost/tabs/ririzero/ririzero_tab.h"
#include "tests/app/ririzero/ririzero_fakes.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/powershell_recording.h"
#include "tests/support/snack_recorder.h"

#include <QApplication>
#include <QLabel>

namespace vantrel::testing {

// A boost screen with the one-click routine's module only, over fake Windows.
class RirIzeroScreenTest : public BoostScreenTest {
protected:
    FakeRirIzeroWindows windows;
    SnackRecorder snacks;
    // Every snack asked so far, in order (those still waiting get their turn first).
    const QStringList& asked() {
        (void)lastSnack(screen.get());
        return snacks.shown;
    }
    // The mode dialog's answer; unset: the real dialog.
    std::optional<boosttabs::GameBoostModeChoice> modeAnswer;

    boosttabs::RirIzeroRun& run() { return env.boostSession.get<boosttabs::RirIzeroRun>(); }

    void SetUp() override {
        tabModules = {boosttabs::makeRirIzeroModule};
        run().setTimings(shortRirIzeroTimings());
    }

    // Opens a shown screen on tab 1 at the width, with the fake Windows as it is now.
    BoostScreen& openRirIzero(int width = 1280) {
        run().setServices(windows.services());
        BoostScreen& s = open({kRirIzeroTab});
        s.resize(width, 820);
        s.show();
        if (modeAnswer) {
            const boosttabs::GameBoostModeChoice answer = *modeAnswer;
            module()->setModeDialog([answer](QWidget*) { return answerMode(answer); });
        }
        settle();
        return s;
    }

    boosttabs::RirIzeroModule* module() const { return screen->findChild<boosttabs::RirIzeroModule*>(); }
    boosttabs::RirIzeroTab* tab() const { return screen->findChild<boosttabs::RirIzeroTab*>(); }

    // The widgets of that name under the tab's view that are not on their way out.
    QList<QWidget*> shownNamed(const QString& name) const {
        QList<QWidget*> out;
        if (!tab()) return out;
        for (QWidget* w : tab()->findChildren<QWidget*>(name)) {
            if (!w->isHidden()) out << w;
        }
        return out;
    }
    QWidget* shownOne(const QString& name) const {
        const QList<QWidget*> all = shownNamed(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }

private:
    static QCoro::Task<boosttabs::GameBoostModeChoice> answerMode(boosttabs::GameBoostModeChoice answer) {
        co_return answer;
    }
};

}  // namespace vantrel::testing
