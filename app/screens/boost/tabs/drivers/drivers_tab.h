#pragma once

#include "app/screens/boost/tabs/drivers/drivers_module.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace vantrel::boosttabs {

class DriverOrb;

// The view of tab 12: the header, then either the orb with the analysis status (and its cancel button
// while a scan runs) or the results with their actions and one card per update. It reads the module
// and follows its changes; it owns no state.
class DriversTab final : public QScrollArea {
    Q_OBJECT
public:
    DriversTab(DriversModule& module, QWidget* parent = nullptr);

private:
    void refresh();
    QWidget* _analysisView(QWidget* parent);
    QWidget* _resultsView(QWidget* parent);
    QWidget* _resultsActions(QWidget* parent);
    QWidget* _updateCard(const DriversModule::Row& update, QWidget* parent);
    // What the results view shows, so progress of the scan or a stage of an unchanged row costs no
    // rebuild of the cards.
    QString resultsSignature() const;

    DriversModule& _module;
    QVBoxLayout* _column = nullptr;
    QWidget* _analysis = nullptr;
    DriverOrb* _orb = nullptr;
    QLabel* _status = nullptr;
    QWidget* _cancel = nullptr;
    QPointer<QWidget> _results;
    QString _shownResults;
};

}  // namespace vantrel::boosttabs
