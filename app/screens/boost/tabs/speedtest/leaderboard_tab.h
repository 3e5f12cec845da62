#pragma once

#include "app/screens/boost/tweak_rows.h"
#include "app/services/boost/speedtest.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantrel::boosttabs {

class SpeedtestModule;

// The view of tab 24: the community leaderboard as the service ranked it, with its web page and a
// reload. Rebuilt from the module whenever the list or the loading state changes.
//
// A first load shows that it loads; a load that failed says why, "non chargé" when no list was ever
// read and "non actualisé" over the list read before (with when that was), and the banner goes while a
// reload runs. Entries the service sent that could not be read are counted under the table; a figure
// not read shows "--", without a grade.
class LeaderboardTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    LeaderboardTab(SpeedtestModule& module, QWidget* parent = nullptr);

    // A right-aligned column cell 74 wide: a dim heading, or a bold coloured value.
    static QWidget* _lbCol(const QString& heading, QWidget* parent);
    static QWidget* _lbVal(const QString& value, const QColor& color, QWidget* parent);

private:
    struct Shown {
        bool loading = false;
        QList<BoostService::LeaderboardEntry> entries;
        int leftOut = 0;
        QString error;
        QDateTime readAt;
        bool operator==(const Shown&) const = default;
    };
    void refresh();
    QWidget* build();
    QWidget* actions(QWidget* parent);
    QWidget* emptyState(QWidget* parent);
    QWidget* loadingState(QWidget* parent);
    QWidget* notReadState(QWidget* parent);
    QWidget* failedState(QWidget* parent);
    QWidget* leftOutCaption(QWidget* parent);
    QWidget* staleCaption(QWidget* parent);
    QWidget* table(QWidget* parent);
    QWidget* entryRow(int position, const BoostService::LeaderboardEntry& entry, QWidget* parent);

    SpeedtestModule& _module;
    std::optional<Shown> _shown;
};

}  // namespace vantrel::boosttabs
