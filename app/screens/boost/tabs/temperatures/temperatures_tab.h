#pragma once

#include "app/models/component_readings.h"
#include "app/screens/boost/tweak_rows.h"

#include <QColor>
#include <QDateTime>
#include <QLayout>
#include <QList>
#include <QString>

#include <optional>

class QFrame;
class QVBoxLayout;

namespace vantrel::boosttabs {

class TemperaturesModule;

// --- The tab's rules, pure ---

// How a category is presented: the tile's title, its icon and its colour.
QString _temperatureCategoryTitle(const QString& category);
QString _temperatureCategoryIcon(const QString& category);
QColor _temperatureCategoryColor(const QString& category);
// The status colour of a value: red from 90 °C, amber from 75, yellow from 60, else green.
QColor temperatureStatusColor(double celsius);
// Red above 210 W, amber above 100 W, else green.
QColor powerStatusColor(double watts);
// Whole degrees, halves away from zero.
QString formatDegrees(double celsius);
// One decimal below 100 W, none from 100 W.
QString formatWatts(double watts);
// The readings in tile order: by category ("Carte mère", "Processeur", "GPU", "RAM", "Stockage",
// "Autre", then any other), then by label in character-code order.
QList<ComponentTemperature> _buildTemperatureGroups(const QList<ComponentTemperature>& readings);
// "a l'instant", "il y a 12s", "il y a 3 min", or "à 09:05" from an hour on.
QString _formatTempUpdatedAt(const QDateTime& updatedAt, const QDateTime& now = QDateTime::currentDateTime());
// The columns of a tile grid for an available width: ⌊(width + 10) / 230⌋ within 1..4.
int temperatureGridColumns(int width);

// Lays fixed-height tiles out in the columns the width allows, 10 apart both ways.
class TileGridLayout final : public QLayout {
public:
    explicit TileGridLayout(QWidget* parent = nullptr);
    ~TileGridLayout() override;

    static constexpr int kTileHeight = 72;
    static constexpr int kGap = 10;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> _items;
};

// The view of tab 3. Shows, by the module's state: the install progress, the module-missing card, the
// loading line, or the readings (header, start panel, temperature tiles or the empty state, the two
// power tiles). Rebuilt from the module on each change; builds nothing of its own.
class TemperaturesTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    TemperaturesTab(TemperaturesModule& module, QWidget* parent = nullptr);

private:
    void refresh();
    // The loading line stands for the readings until the first load has ended.
    bool showsLoader() const;
    QString stateKey() const;
    QWidget* _hwinfoInstallProgressView();
    QWidget* _temperaturesModuleMissingView();
    QWidget* _readingsView();
    QWidget* _hwinfoStartButton(QWidget* parent);
    // Where this version cannot install the module: the native readings only, and why.
    QWidget* _hwinfoUnavailablePanel(QWidget* parent);
    QWidget* _temperaturesEmptyState(QWidget* parent);
    // The empty state's words when the reading did not run: why, never "no sensor".
    QWidget* _temperaturesUnreadState(QFrame* card, QVBoxLayout* column, const ReadFailure& unread,
                                      bool windows);
    QWidget* _temperatureTilesGrid(const QList<ComponentTemperature>& readings, QWidget* parent);
    QWidget* _powerTilesGrid(QWidget* parent);
    // The two power tiles' readings, and whether each one without a reading was not read.
    struct PowerTileState {
        std::optional<ComponentPowerReading> cpu;
        std::optional<ComponentPowerReading> gpu;
        bool cpuUnread = false;
        bool gpuUnread = false;
    };
    PowerTileState _powerTileState() const;
    // What of the power was not read, and why: the monitor's share and Windows' own source's refusal.
    std::optional<ReadFailure> _powerNotRead() const;
    // Which tiles show "Capteur indisponible" although their sources were read, and which sources those
    // were; none when every tile has a reading or was not read.
    std::optional<QString> _powerNotFound() const;
    // Why the power the hardware monitor alone reads was not read: the module is not installed, paused,
    // or did not answer. None where it was read, and where the system's own source reads it all.
    std::optional<QString> _monitorNotReadCause() const;
    // A reading that is only part of what is there: which sources were not read, and why.
    QWidget* _unreadNote(const QString& objectName, const QString& what, const ReadFailure& unread,
                         QWidget* parent);

    TemperaturesModule& _module;
    QString _shownKey;
};

// The tiles: the category's icon square, title and subtitle, the value and its unit on the right.
QWidget* _temperatureTile(const ComponentTemperature& reading, QWidget* parent = nullptr);
// A tile without a reading says `missing` under its title: "Non lu" when its source was not read (a note
// below the tiles says why), "Capteur indisponible" only when the source was read and has no such sensor.
QWidget* _powerTile(const QString& title, const QString& category,
                    const std::optional<ComponentPowerReading>& reading, QWidget* parent = nullptr,
                    const QString& missing = QStringLiteral("Capteur indisponible"));

}  // namespace vantrel::boosttabs
