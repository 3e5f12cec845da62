#pragma once

#include "app/common/json.h"
#include "app/screens/boost/tweak_rows.h"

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
        QList<Json> entries;
        QString error;
        QDateTime readAt;
        bool operator==(const Shown&) const = default;
    };
    void refresh();
    QWidget* build();
    QWidget* actions(QWidget* parent);
    QWidget* emptyState(QWidget* parent);
    QWidget* failedState(QWidget* parent);
    QWidget* staleCaption(QWidget* parent);
    QWidget* table(QWidget* parent);
    QWidget* entryRow(int position, const Json& entry, QWidget* parent);

    SpeedtestModule& _module;
    std::optional<Shown> _shown;
};

}  // namespace vantrel::boosttabs
