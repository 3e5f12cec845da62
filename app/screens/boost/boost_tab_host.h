#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>

class QWidget;

namespace vantrel {

// What a tab module asks of the screen that hosts it. It names no tab: a module reaches another tab's
// state through shared state and another tab's operation through a request that tab serves (both in
// boost_state_store.h, the types under shared/). The boost screen implements it; every call comes from
// the UI thread, and the host outlives its modules.
class BoostTabHost {
public:
    virtual ~BoostTabHost() = default;

    // The screen's widget: the modules' parent, and what their dialogs and snacks are shown over.
    virtual QWidget& widget() = 0;
    // The theme's accent colour, which the views draw with.
    virtual QColor accentColor() const = 0;
    // The tab shown now (also an id outside the table).
    virtual int currentTab() const = 0;
    // Selects a tab with every hook of a tab change, as a tap on its navigation item does: the
    // watchdog and the stored tab follow.
    virtual QCoro::Task<> selectTab(int tabId) = 0;
    // The screen's snackbar (2 s, floating), neutral; messages asked in a row show one after another.
    virtual void showMessage(const QString& text) = 0;
    // The same bar in the error colour, for a step that failed or could not run: it has a close button
    // and stays until the user closes it or another message takes its place, 8 s at the least and as
    // long as its text takes to read. It belongs to the tab shown now and leaves when that tab does.
    virtual void showFailure(const QString& text) = 0;
    // One of the two, as the step went.
    void showOutcome(bool done, const QString& text) { done ? showMessage(text) : showFailure(text); }
    // The module's overlay came, went or must be built again (BoostTabModule::overlayShown): the
    // screen lays its overlays anew.
    virtual void overlayChanged() = 0;
    // Reads the system figures (process count, disks) again now, as the five-second tick would;
    // nothing once the screen is closing.
    virtual void refreshReadings() = 0;
};

}  // namespace vantrel
