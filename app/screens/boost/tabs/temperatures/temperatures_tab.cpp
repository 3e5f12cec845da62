/*
 * Turns the state held by TemperatureRefresh into the tab's widgets. The module's changed signal
 * and a one-second timer both lead to refresh(), which condenses the state into a text key, stops
 * if that key is the one on screen, and otherwise builds one of four views from scratch: install
 * progress, module missing, loader or readings. The views only read that state; a button press
 * goes back to the module's flows through startTabWork, and the result returns by the same signal.
 * Free functions hold the display rules (order, colours, number and time texts) and build the
 * tiles, which TileGridLayout then places in one to four columns.
 */
#include "app/screens/boost/tabs/temperatures/temperatures_tab.h"

#include "app/common/number_text.h"
#include "app/platform/windows_facilities.h"
#include "app/screens/boost/tabs/temperatures/temperatures_module.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const QColor kTabRed(0xE8, 0x45, 0x45);
const QColor kStatusRed(0xEF, 0x44, 0x44);
const QColor kStatusAmber(0xF5, 0x9E, 0x0B);
const QColor kStatusYellow(0xFA, 0xCC, 0x15);
const QColor kStatusGreen(0x22, 0xC5, 0x5E);
// Used for both the "--" and its unit, so that a tile without a reading never takes one of the
// status colours.
const QColor kNoValue(0x94, 0xA3, 0xB8);

// One row of the look table. The texts are UTF-8 literals and must be decoded with fromUtf8:
// "Carte mère" carries an accent that a Latin-1 reading would garble, and the category would then
// match nothing.
struct CategoryLook {
    const char* category;
    const char* title;
    const char* icon;
    QColor color;
};

// In tile order; "Autre" is the place of every text not named here.
const CategoryLook kCategories[] = {
    {"Carte mère", "Carte mère", "dashboard", QColor(0xA7, 0x8B, 0xFA)},
    {"Processeur", "CPU", "chip", QColor(0xE8, 0x45, 0x45)},
    {"GPU", "GPU", "gamepad", QColor(0x22, 0xC5, 0x5E)},
    {"RAM", "RAM", "memory", QColor(0xF5, 0x9E, 0x0B)},
    {"Stockage", "DISK", "storage", QColor(0x60, 0xA5, 0xFA)},
};
const QColor kOtherColor(0x94, 0xA3, 0xB8);

// The match is on the exact text, case included. The pointer leads into the static table, so it
// stays valid; null means the category is not one of the five, which includes "Autre", and each
// caller brings its own fallback.
const CategoryLook* lookOf(const QString& category) {
    for (const CategoryLook& look : kCategories) {
        if (category == QString::fromUtf8(look.category)) return &look;
    }
    return nullptr;
}

// A category's place in the tile order: the five named, then "Autre", then any other text.
int categoryRank(const QString& category) {
    // The loop leaves `rank` at the number of rows when nothing matched. With five rows, "GPU"
    // gives 2, "Autre" gives 5 and an unknown text gives 6, so a row added to the table moves the
    // last two along by itself.
    int rank = 0;
    for (const CategoryLook& look : kCategories) {
        if (category == QString::fromUtf8(look.category)) return rank;
        ++rank;
    }
    return category == QLatin1String("Autre") ? rank : rank + 1;
}

// Puts the card in the middle of a new box and makes the box its parent. The box itself comes back
// without a parent; refresh() passes it to setContent.
QWidget* centred(QWidget* card, int maxWidth, const QString& objectName) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    card->setParent(box);
    card->setMaximumWidth(maxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The weight of 100 against 1 on each side gives the card nearly the whole row until it
    // reaches maxWidth; what is left then goes to the two stretches in equal parts. In a box 1000
    // wide, the margins leave 952, a card limited to 460 takes its maximum and about 246 stays on
    // each side.
    row->addWidget(card, 100);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return box;
}

// The style is tied to the object name because QLabel is itself a QFrame: a plain "QFrame" rule
// would draw the border and background around every label in the card as well. The layout must
// remain a QVBoxLayout, since callers fetch it with layout() and static_cast it to that type.
QFrame* darkCard(const QString& objectName, QWidget* parent = nullptr) {
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
            .arg(objectName, cssColor(palette::kCard), cssColor(palette::kHairline)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(12);
    return card;
}

// The labels belong to `parent` at once, but the row has no owner until the caller adds it to a
// layout.
QHBoxLayout* iconTitleRow(const QString& icon, const QString& title, const QString& objectName,
                          QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(namedIconLabel(icon, kTabRed, 22, parent));
    QLabel* label = makeLabel(title, 15, palette::kText, QFont::Bold, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return row;
}

// `action` must be a phrase that "Oui" completes: "Cliquez sur" gives: Cliquez sur "Oui" à chaque
// popup.
QString uacWarning(const QString& action) {
    return QStringLiteral(
               "Important : pendant l'installation, une ou plusieurs fenêtres Windows (UAC / "
               "contrôle de compte d'utilisateur) vont apparaître pour autoriser l'accès aux "
               "capteurs. ") +
           action + QStringLiteral(" \"Oui\" à chaque popup pour que le module fonctionne correctement.");
}

// Filled by position in _temperatureTile and _powerTile, so the order of the fields matters: four
// texts followed by two colours, where the compiler would not notice a swap. Temperature tiles
// leave out the last field and get `false`.
struct TileArgs {
    QString category;
    QString subtitle;
    QString value;
    QString unit;
    QColor valueColor;
    QColor unitColor;
    bool estimated = false;
};

// The common body of temperature and power tiles. The category alone decides the title, icon and
// tint of the left part, while the figure's colours come from the caller, so a tile shows what it
// is and how it fares independently. Title and subtitle are elided, because the height is fixed
// and a long hardware name has no room to wrap.
QWidget* tile(const TileArgs& args, const QString& objectName, QWidget* parent) {
    const QColor color = _temperatureCategoryColor(args.category);
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setAccessibleName(args.category);
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(objectName, cssColor(palette::kCard), cssColor(palette::kHairline)));
    // The same constant is the row height in TileGridLayout. The grid computes its total height
    // from it, so a tile with a height of its own would no longer fill its cell or would overlap
    // the next row.
    frame->setFixedHeight(TileGridLayout::kTileHeight);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);

    auto* square = new QLabel(frame);
    square->setObjectName(QStringLiteral("tileIcon"));
    square->setFixedSize(38, 38);
    square->setAlignment(Qt::AlignCenter);
    square->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 10px;")
                              .arg(cssColor(withAlphaScaled(color, 0.14))));
    square->setPixmap(
        namedIconPixmap(_temperatureCategoryIcon(args.category), color, 20, frame->devicePixelRatioF()));
    row->addWidget(square, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* title = new ElidedLabel(_temperatureCategoryTitle(args.category), 13, palette::kText, QFont::Bold,
                                  Qt::ElideRight, frame);
    title->setObjectName(QStringLiteral("tileTitle"));
    auto* subtitle =
        new ElidedLabel(args.subtitle, 11, palette::kDimText, QFont::Normal, Qt::ElideRight, frame);
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    names->addStretch(1);
    names->addWidget(title);
    names->addWidget(subtitle);
    names->addStretch(1);
    row->addLayout(names, 1);

    // The three parts have different font sizes (18, 22 and 13); aligning each on the baseline
    // makes them read as one figure, as in "≈65 W".
    auto* figure = new QHBoxLayout;
    figure->setSpacing(1);
    if (args.estimated) {
        QLabel* approx = makeLabel(QStringLiteral("≈"), 18, args.valueColor, QFont::Bold, frame);
        approx->setObjectName(QStringLiteral("tileEstimate"));
        figure->addWidget(approx, 0, Qt::AlignBaseline);
    }
    QLabel* value = makeLabel(args.value, 22, args.valueColor, QFont::Bold, frame);
    value->setObjectName(QStringLiteral("tileValue"));
    figure->addWidget(value, 0, Qt::AlignBaseline);
    QLabel* unit = makeLabel(args.unit, 13, args.unitColor, QFont::DemiBold, frame);
    unit->setObjectName(QStringLiteral("tileUnit"));
    figure->addWidget(unit, 0, Qt::AlignBaseline);
    row->addLayout(figure);
    if (args.estimated) frame->setToolTip(QStringLiteral("Estimation (puissance non mesurée)"));
    return frame;
}

// The framed row of a panel above the tiles, tinted with `color`.
QHBoxLayout* tintedRow(QFrame* panel, const QString& objectName, const QColor& color, int rightMargin) {
    // Expects a fresh panel: it installs the layout, and Qt does not replace one that a widget
    // already has. The object name is set here too, because the style rule selects by it. Callers
    // give a right margin of 10 when the row ends in a button and 14 when it ends in text.
    panel->setObjectName(objectName);
    panel->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(objectName, cssColor(withAlphaScaled(color, 0.06)), cssColor(withAlphaScaled(color, 0.3))));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(14, 10, rightMargin, 10);
    row->setSpacing(10);
    return row;
}

// Takes over tiles that were built without a parent. Their order in the list is their order in the
// grid, left to right and then down.
QWidget* gridOf(const QList<QWidget*>& tiles, const QString& objectName, QWidget* parent) {
    auto* grid = new QWidget(parent);
    grid->setObjectName(objectName);
    auto* layout = new TileGridLayout(grid);
    for (QWidget* t : tiles) {
        t->setParent(grid);
        layout->addWidget(t);
    }
    return grid;
}

}  // namespace

// --- Rules ---

QString _temperatureCategoryTitle(const QString& category) {
    // A category outside the table is its own title, so a text that no row names still shows under
    // its name, with the fallback icon and grey.
    const CategoryLook* look = lookOf(category);
    return look ? QString::fromUtf8(look->title) : category;
}

QString _temperatureCategoryIcon(const QString& category) {
    const CategoryLook* look = lookOf(category);
    return QString::fromUtf8(look ? look->icon : "thermometer");
}

QColor _temperatureCategoryColor(const QString& category) {
    const CategoryLook* look = lookOf(category);
    return look ? look->color : kOtherColor;
}

// Each limit belongs to the higher band: 75 is amber, 74.9 is yellow. The raw value decides, not
// the rounded text, so 89.6 is shown as 90 and is still amber.
QColor temperatureStatusColor(double celsius) {
    if (celsius >= 90) return kStatusRed;
    if (celsius >= 75) return kStatusAmber;
    if (celsius >= 60) return kStatusYellow;
    return kStatusGreen;
}

// Here the limits belong to the lower band, unlike the temperatures: exactly 100 W is green and
// exactly 210 W is amber. The processor and the graphics card share this one scale.
QColor powerStatusColor(double watts) {
    if (watts > 210) return kStatusRed;
    if (watts > 100) return kStatusAmber;
    return kStatusGreen;
}

QString formatDegrees(double celsius) {
    // lround rounds halves away from zero: 64.5 is shown as 65 and 64.4 as 64.
    return QString::number(std::lround(celsius));
}

QString formatWatts(double watts) {
    // From 100 W up the figure is a whole number, so 142.6 reads 143; below that one decimal is
    // kept, where a tenth of a watt is a larger share of the draw.
    if (watts >= 100) return QString::number(std::lround(watts));
    return fixedDecimals(watts, 1);
}

// Returns a sorted copy: first by category rank, then by label. The sort is stable, so two
// readings with the same rank and label keep the order their source gave, and tiles do not trade
// places from one refresh to the next when that order holds.
QList<ComponentTemperature> _buildTemperatureGroups(const QList<ComponentTemperature>& readings) {
    QList<ComponentTemperature> sorted = readings;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ComponentTemperature& a, const ComponentTemperature& b) {
                         // All unknown categories share the last rank, so their readings are mixed
                         // together by label and not grouped by category.
                         const int ra = categoryRank(a.category);
                         const int rb = categoryRank(b.category);
                         if (ra != rb) return ra < rb;
                         // QString's < compares UTF-16 code units: the character-code order, no locale.
                         return a.label < b.label;
                     });
    return sorted;
}

QString _formatTempUpdatedAt(const QDateTime& updatedAt, const QDateTime& now) {
    // A negative age, possible when the system clock is set back after a load, counts as zero and
    // reads "à l'instant".
    const qint64 seconds = std::max<qint64>(0, updatedAt.secsTo(now));
    if (seconds < 5) return QStringLiteral("à l'instant");
    if (seconds < 60) return QStringLiteral("il y a ") + withUnit(QString::number(seconds), u"s");
    // The division drops the remainder: 119 seconds is still 1 min and 3599 seconds is 59 min.
    // From 3600 on the text gives the clock time of the update, without a date.
    if (seconds < 3600) return QStringLiteral("il y a ") + withUnit(QString::number(seconds / 60), u"min");
    return QStringLiteral("à ") + updatedAt.time().toString(QStringLiteral("HH:mm"));
}

// One column takes 230, its gap included. The last column has no gap after it, which is why one
// gap is added before dividing: four columns fit from 4 * 230 - kGap, not from 920. The lower
// bound of 1 also matters to the layout, which divides by this result even when the width is 0.
int temperatureGridColumns(int width) {
    return std::clamp((width + TileGridLayout::kGap) / 230, 1, 4);
}

// --- TileGridLayout ---

TileGridLayout::TileGridLayout(QWidget* parent) : QLayout(parent) {
    // The margins must stay at zero: heightForWidth and setGeometry work on the full rectangle and
    // do not subtract any.
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and QLayout does not delete those of a subclass. Deleting a widget's
// item leaves the widget alone; the tiles belong to the grid widget.
TileGridLayout::~TileGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

// QLayout::addWidget wraps the widget in an item and calls this. From here on the layout owns the
// item.
void TileGridLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

// Qt calls this with rising or repeated indexes until it gets null, and the destructor's loop ends
// the same way, so an index out of range has to give null. The caller becomes the owner of the
// item returned.
QLayoutItem* TileGridLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

// Rounds the number of rows up: five tiles in four columns give (5 + 3) / 4 = 2 rows, hence two
// tile heights and one gap. An empty grid leaves early, because zero rows would otherwise count as
// minus one gap.
int TileGridLayout::heightForWidth(int width) const {
    if (_items.isEmpty()) return 0;
    const int columns = temperatureGridColumns(width);
    const int rows = int((_items.size() + columns - 1) / columns);
    return rows * kTileHeight + (rows - 1) * kGap;
}

QSize TileGridLayout::minimumSize() const {
    // The height follows the width (heightForWidth): one row is all a grid needs at least.
    return QSize(0, _items.isEmpty() ? 0 : kTileHeight);
}

QSize TileGridLayout::sizeHint() const {
    // The narrowest width at which temperatureGridColumns gives four columns, so the preferred
    // size is the widest arrangement.
    const int width = 4 * 230 - kGap;
    return QSize(width, heightForWidth(width));
}

// The column count comes from the same function and width as in heightForWidth; if the two
// differed, rows would be placed outside the height the grid asked for. The base call records the
// rectangle that geometry() returns. With four columns, the tile at index 5 lands in column 1 of
// row 1.
void TileGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int columns = temperatureGridColumns(rect.width());
    // The gaps come off first and the rest is divided evenly; the division may leave a few pixels
    // unused at the right edge. The bound keeps a very narrow grid from giving tiles a negative
    // width.
    const int tileWidth = std::max(0, (rect.width() - (columns - 1) * kGap) / columns);
    for (int i = 0; i < _items.size(); ++i) {
        const int column = i % columns;
        const int row = i / columns;
        _items[i]->setGeometry(QRect(rect.x() + column * (tileWidth + kGap),
                                     rect.y() + row * (kTileHeight + kGap), tileWidth, kTileHeight));
    }
}

// --- Tiles ---

QWidget* _temperatureTile(const ComponentTemperature& reading, QWidget* parent) {
    // The hardware's name is the more useful subtitle, but a source may give none or only spaces;
    // the sensor's label then takes its place.
    const QString hardware = reading.hardware.trimmed();
    const QColor status = temperatureStatusColor(reading.celsius);
    return tile({reading.category, hardware.isEmpty() ? reading.label : hardware,
                 formatDegrees(reading.celsius), QStringLiteral("°"), status, status},
                QStringLiteral("temperatureTile"), parent);
}

// `missing` is the subtitle used when there is no reading, and the caller chooses it to tell a
// sensor that was not read from one that does not exist. `title` is only the accessible name; the
// visible title comes from the category.
QWidget* _powerTile(const QString& title, const QString& category,
                    const std::optional<ComponentPowerReading>& reading, QWidget* parent,
                    const QString& missing) {
    QWidget* made = nullptr;
    if (!reading) {
        // No reading is shown as none: never a zero that would read as a measurement.
        made = tile({category, missing, QStringLiteral("--"), QStringLiteral("W"), kNoValue, kNoValue},
                    QStringLiteral("powerTile"), parent);
    } else {
        const QString hardware = reading->hardware.trimmed();
        const QColor status = powerStatusColor(reading->watts);
        made = tile({category, hardware.isEmpty() ? reading->label : hardware, formatWatts(reading->watts),
                     QStringLiteral("W"), status, withAlphaScaled(status, 0.75), reading->estimated},
                    QStringLiteral("powerTile"), parent);
    }
    // Replaces the category that tile() set as the accessible name, so the tile is announced as
    // "CPU", as it is titled, and not as "Processeur".
    made->setAccessibleName(title);
    return made;
}

// --- The view ---

TemperaturesTab::TemperaturesTab(TemperaturesModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("temperaturesTab"), parent), _module(module) {
    // With `this` as the receiver, Qt drops the connection when the view is destroyed, so a module
    // that goes on loading does not call a view that is gone. The timer below is a child of the
    // view and ends with it too.
    connect(&module, &BoostTabModule::changed, this, &TemperaturesTab::refresh);
    // The update-time text ages while no load comes (the monitor paused): it is looked at every
    // second, and the view rebuilt only when it reads differently.
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, &TemperaturesTab::refresh);
    clock->start(1000);
    // The content is built before the module hears of the view, so whatever viewBuilt() sets off
    // finds something on screen to update.
    refresh();
    _module.viewBuilt();
}

bool TemperaturesTab::showsLoader() const {
    // Only until a first load has ended: a reload keeps what the last one gave on screen, whether
    // readings, the empty state or why nothing was read, rather than the loader for a moment each second.
    const TemperatureRefresh& s = _module.state();
    // Two situations count as waiting: a load under way, or native readings only with nothing
    // initialised yet, which covers the moment before the first load starts. Once any load has
    // ended, or a reading exists, this is false whatever else is going on.
    return s.temperatures().isEmpty() && !s.temperaturesLoadEnded() &&
           (s.temperaturesLoading() || (s.nativeReadingsOnly() && !s.temperaturesInitialised()));
}

// refresh() redraws only when this text changes, so a value newly shown by a view must be added
// here too, or its changes would stay off screen until something else changed. What the module's
// services fix for the platform and version, such as moduleInstallable(), is left out.
QString TemperaturesTab::stateKey() const {
    // Only what the view shows: a load that starts and ends with the same result changes nothing.
    const TemperatureRefresh& s = _module.state();
    // The update time enters as its displayed text, not as an instant: between 60 and 119 seconds
    // it remains "il y a 1 min" and the timer causes no rebuild. The status and that text go in
    // through one arg() call with two arguments, so a "%7" inside the status would not be taken
    // for a placeholder.
    QString key =
        QStringLiteral("%1|%2|%3|%4|%5|%6|%7|")
            .arg(s.hwinfoInstalling())
            .arg(s.hwinfoInstalled())
            .arg(s.hwinfoRunning())
            .arg(showsLoader())
            .arg(s.hwinfoInstallProgress())
            .arg(s.hwinfoInstallStatus(),
                 s.temperaturesUpdatedAt() ? _formatTempUpdatedAt(*s.temperaturesUpdatedAt()) : QString());
    // The label counts even when the tile shows the hardware's name, because it decides the order
    // within a category. The temperature is not rounded to the degree shown, and the order of the
    // list counts as well.
    for (const ComponentTemperature& t : s.temperatures())
        key += QStringLiteral("%1/%2/%3/%4;").arg(t.label, t.category, t.hardware).arg(t.celsius);
    for (const ComponentPowerReading& p : s.powerReadings())
        key += QStringLiteral("%1/%2/%3/%4/%5;")
                   .arg(p.label, p.category, p.hardware)
                   .arg(p.watts)
                   .arg(p.estimated);
    // What was not read shows too: a new why, or a reading that came back, is a new view.
    for (const std::optional<ReadFailure>* unread :
         {&s.temperaturesUnread(), &s.powerUnread(), &s.powerMonitorUnread()})
        key += *unread ? QStringLiteral("|unread:%1/%2").arg((*unread)->why).arg((*unread)->retryHelps)
                       : QStringLiteral("|read");
    return key;
}

void TemperaturesTab::refresh() {
    // A load that brings the same readings changes nothing on screen: the tiles stay as they are.
    const QString key = stateKey();
    // The test on widget() forces the first build, when there is no content yet to keep.
    if (widget() && key == _shownKey) return;
    _shownKey = key;

    const TemperatureRefresh& s = _module.state();
    const bool nativeOnly = s.nativeReadingsOnly();
    QWidget* content = nullptr;
    // The order of the tests matters. An install usually runs while the module is still absent, so
    // progress must be tested before the missing view. Native-only mode skips that view altogether
    // and goes on to the loader or the readings.
    if (s.hwinfoInstalling()) {
        content = _hwinfoInstallProgressView();
    } else if (!nativeOnly && !s.hwinfoInstalled()) {
        content = _temperaturesModuleMissingView();
    } else if (showsLoader()) {
        // Without the module the first load starts as the tab opens: no empty state before it has run.
        content = _tabLoader(QStringLiteral("Lecture des capteurs..."), QStringLiteral("temperaturesLoader"));
    } else {
        content = _readingsView();
    }
    setContent(content);
}

QWidget* TemperaturesTab::_hwinfoInstallProgressView() {
    const TemperatureRefresh& s = _module.state();
    QFrame* card = darkCard(QStringLiteral("hwinfoInstallProgress"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->addLayout(iconTitleRow(QStringLiteral("cloud"), QStringLiteral("Module température Vantrel"),
                                   QStringLiteral("hwinfoInstallTitle"), card));
    const double progress = s.hwinfoInstallProgress();
    // A progress of 0 is passed as no value at all, which keeps "nothing to measure yet" apart
    // from a real fraction; 0.4 is passed as it is.
    auto* bar = new ThinBar(progress > 0 ? std::optional<double>(progress) : std::nullopt, kTabRed, 6, card);
    bar->setObjectName(QStringLiteral("hwinfoInstallBar"));
    column->addWidget(bar);
    QLabel* status = makeLabel(s.hwinfoInstallStatus(), 12, palette::kDimText, QFont::Normal, card);
    status->setObjectName(QStringLiteral("hwinfoInstallStatus"));
    status->setWordWrap(true);
    column->addWidget(status);
    return centred(card, 460, QStringLiteral("hwinfoInstallView"));
}

QWidget* TemperaturesTab::_temperaturesModuleMissingView() {
    // refresh() shows the progress view during an install, so both buttons are normally live here.
    // If the flag is set they are blocked twice, by an empty callback and by being disabled, so
    // that no second flow starts beside the install.
    const bool installing = _module.state().hwinfoInstalling();
    QFrame* card = darkCard(QStringLiteral("temperaturesModuleMissing"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->addLayout(iconTitleRow(QStringLiteral("thermometer"),
                                   QStringLiteral("Module Températures non détecté"),
                                   QStringLiteral("moduleMissingTitle"), card));
    QLabel* text = makeLabel(
        QStringLiteral(
            "Le module de mesure des capteurs n'est pas installé sur ce PC. Sans lui, Vantrel ne peut "
            "pas lire les températures des composants. Lancez l'installation pour activer la lecture "
            "complète (carte mère, CPU, GPU, stockage, VRM...)."),
        12.5, palette::kDimText, QFont::Normal, card);
    text->setObjectName(QStringLiteral("moduleMissingText"));
    text->setWordWrap(true);
    column->addWidget(text);
    QWidget* warning = _infoBanner(namedIcon(QStringLiteral("shield"), palette::kToneCaution),
                                   uacWarning(QStringLiteral("Cliquez sur")), palette::kToneCaution, card);
    warning->setObjectName(QStringLiteral("moduleMissingWarning"));
    column->addWidget(warning);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The callbacks capture the module and not the view: the flow they start changes the state,
    // which makes refresh() replace this view and its buttons while the flow is still running.
    // Capturing this reference by reference refers to the module itself, so it stays valid after
    // the function returns.
    TemperaturesModule& module = _module;
    QWidget* install = _hoverBtn(
        {kTabRed, palette::kText, kTabRed.lighter(115), namedIcon(QStringLiteral("download"), palette::kText),
         QStringLiteral("Installer le module"),
         installing ? std::function<void()>()
                    : std::function<void()>([&module] { startTabWork(module._promptHwinfoInstall()); }),
         QStringLiteral("Télécharger et installer le module de mesure")},
        card);
    install->setObjectName(QStringLiteral("hwinfoInstallButton"));
    install->setEnabled(!installing);
    buttons->addWidget(install, 1);
    QWidget* detect = _hoverBtn(
        {withAlphaScaled(palette::kText, 0.06), palette::kText, withAlphaScaled(palette::kText, 0.12),
         namedIcon(QStringLiteral("refresh"), palette::kText), QStringLiteral("Re-détecter"),
         installing ? std::function<void()>()
                    : std::function<void()>([&module] { startTabWork(module._initTemperaturesFlow()); }),
         QStringLiteral("Chercher le module à nouveau")},
        card);
    detect->setObjectName(QStringLiteral("hwinfoRedetectButton"));
    detect->setEnabled(!installing);
    buttons->addWidget(detect);
    column->addLayout(buttons);
    return centred(card, 520, QStringLiteral("temperaturesModuleMissingView"));
}

// Builds the page from top to bottom: header, at most one module panel, temperatures or their
// empty state, then power. The power section is added in every case, so a PC without temperature
// sensors still shows its two power tiles.
QWidget* TemperaturesTab::_readingsView() {
    const TemperatureRefresh& s = _module.state();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("temperaturesReadings"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);

    // A load that read nothing updated nothing: the header does not say it did.
    const bool nothingRead = s.temperaturesUnread() && s.temperatures().isEmpty();
    // The time is withheld only when the load failed and no reading is left. Readings kept from an
    // earlier load keep their update time, and the note under the tiles tells that the latest
    // attempt failed.
    const QString subtitle =
        s.temperaturesUpdatedAt() && !nothingRead
            ? QStringLiteral("Mis à jour ") + _formatTempUpdatedAt(*s.temperaturesUpdatedAt())
            : QStringLiteral("Relevés en temps réel des capteurs.");
    QWidget* header = _tabHeader(QStringLiteral("Températures"), subtitle,
                                 namedIcon(QStringLiteral("thermometer"), kTabRed), kTabRed, content);
    header->setObjectName(QStringLiteral("temperaturesHeader"));
    column->addWidget(header);

    // This panel and the next exclude each other, since one needs the module installed and the
    // other needs it absent. An absent module gets this far only in native-only mode; otherwise
    // refresh() has chosen the missing view.
    if (_module.monitorModule() && s.hwinfoInstalled() && !s.hwinfoRunning())
        column->addWidget(_hwinfoStartButton(content));
    if (_module.monitorModule() && !s.hwinfoInstalled() && !_module.moduleInstallable())
        column->addWidget(_hwinfoUnavailablePanel(content));

    if (s.temperatures().isEmpty()) {
        column->addWidget(_temperaturesEmptyState(content));
    } else {
        column->addWidget(_temperatureTilesGrid(_buildTemperatureGroups(s.temperatures()), content));
        // The reason goes in a note only when there are tiles above it. Without tiles the empty
        // state gives the reason itself, and it would appear twice.
        if (s.temperaturesUnread())
            column->addWidget(_unreadNote(QStringLiteral("temperaturesUnreadNote"),
                                          QStringLiteral("Capteurs non lus"), *s.temperaturesUnread(),
                                          content));
    }

    QLabel* consumption =
        makeLabel(QStringLiteral("Consommation"), 13, palette::kDimText, QFont::Bold, content);
    consumption->setObjectName(QStringLiteral("powerSectionLabel"));
    column->addSpacing(6);
    column->addWidget(consumption);
    column->addWidget(_powerTilesGrid(content));
    if (const std::optional<ReadFailure> unread = _powerNotRead())
        column->addWidget(_unreadNote(QStringLiteral("powerUnreadNote"),
                                      QStringLiteral("Consommation non lue"), *unread, content));
    // "Capteur indisponible" is a finding of sources that were read: the note says which ones.
    if (const std::optional<QString> absent = _powerNotFound())
        column->addWidget(_unreadNote(QStringLiteral("powerAbsentNote"), QStringLiteral("Consommation"),
                                      ReadFailure{*absent, false}, content));
    column->addStretch(1);
    return content;
}

QWidget* TemperaturesTab::_hwinfoStartButton(QWidget* parent) {
    auto* panel = new QFrame(parent);
    QHBoxLayout* row = tintedRow(panel, QStringLiteral("hwinfoStartPanel"), kTabRed, 10);
    row->addWidget(namedIconLabel(QStringLiteral("bolt"), kTabRed, 18, panel));
    QLabel* text =
        makeLabel(QStringLiteral("Module de mesure en pause. Démarrer pour accéder aux capteurs avancés."),
                  12.5, palette::kText, QFont::Normal, panel);
    text->setObjectName(QStringLiteral("hwinfoStartText"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    TemperaturesModule& module = _module;
    QWidget* start = _hoverBtn(
        {kTabRed, palette::kText, kTabRed.lighter(115), namedIcon(QStringLiteral("play"), palette::kText),
         QStringLiteral("Démarrer"), [&module] { startTabWork(module._startHwinfo()); },
         QStringLiteral("Démarrer le module de mesure (demande Windows UAC)")},
        panel);
    start->setObjectName(QStringLiteral("hwinfoStartButton"));
    row->addWidget(start);
    return panel;
}

QWidget* TemperaturesTab::_hwinfoUnavailablePanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    QHBoxLayout* row = tintedRow(panel, QStringLiteral("hwinfoUnavailablePanel"), palette::kToneCaution, 14);
    // Aligned to the top so that the icon stays beside the title when the text below wraps over
    // several lines.
    row->addWidget(namedIconLabel(QStringLiteral("info"), palette::kToneCaution, 18, panel), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = makeLabel(QStringLiteral("Installation indisponible dans cette version"), 12.5,
                              palette::kText, QFont::DemiBold, panel);
    title->setObjectName(QStringLiteral("hwinfoUnavailableTitle"));
    texts->addWidget(title);
    QLabel* text = makeLabel(
        QStringLiteral("Le module de mesure avancé n'est pas fourni avec cette version de Vantrel : les "
                       "relevés ci-dessous viennent des seuls capteurs exposés par Windows."),
        12, palette::kDimText, QFont::Normal, panel);
    text->setObjectName(QStringLiteral("hwinfoUnavailableText"));
    text->setWordWrap(true);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    return panel;
}

// Two outcomes share this card and its icon: the sources were read and gave nothing, or they could
// not be read. In the second case the half-built card goes to _temperaturesUnreadState, which
// completes it. Both use the same object names for title and text.
QWidget* TemperaturesTab::_temperaturesEmptyState(QWidget* parent) {
    QFrame* card = darkCard(QStringLiteral("temperaturesEmptyState"), parent);
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    auto* circle = new QLabel(card);
    // The radius of 26 in the style is half this side, which makes the square a circle; the two
    // must change together.
    circle->setFixedSize(52, 52);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 26px;")
                              .arg(cssColor(withAlphaScaled(kTabRed, 0.14))));
    circle->setPixmap(namedIconPixmap(QStringLiteral("thermometer"), kTabRed, 26, card->devicePixelRatioF()));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    // The native sources differ by platform: the text names those that were asked.
    const bool windows = platform::windowsFacilitiesAvailable();
    // A reading that never ran found no sensor absent, and rights were not what stopped it: it says why.
    const std::optional<ReadFailure>& unread = _module.state().temperaturesUnread();
    if (unread) return _temperaturesUnreadState(card, column, *unread, windows);
    QLabel* title = makeLabel(windows ? QStringLiteral("Aucun capteur exposé par Windows")
                                      : QStringLiteral("Aucun capteur exposé par le système"),
                              15, palette::kText, QFont::Bold, card);
    title->setObjectName(QStringLiteral("emptyStateTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* text = makeLabel(
        windows
            ? QStringLiteral(
                  "Les ACPI thermal zones, SMART (disques) et nvidia-smi sont interrogés nativement. Aucune "
                  "lecture n'a renvoyé de valeur. Lancez Vantrel en administrateur pour débloquer plus de "
                  "capteurs.")
            : QStringLiteral(
                  "Les capteurs du noyau (hwmon) sont interrogés nativement. Aucune lecture n'a renvoyé "
                  "de valeur : cette machine n'expose aucun capteur de température."),
        12, palette::kDimText, QFont::Normal, card);
    text->setObjectName(QStringLiteral("emptyStateText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return card;
}

// Completes a card that already holds the icon, and returns that same card so the caller can pass
// it straight on.
QWidget* TemperaturesTab::_temperaturesUnreadState(QFrame* card, QVBoxLayout* column,
                                                   const ReadFailure& unread, bool windows) {
    QLabel* title = makeLabel(QStringLiteral("Températures non lues"), 15, palette::kText, QFont::Bold, card);
    title->setObjectName(QStringLiteral("emptyStateTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // The reason may come with its own full stop or an ellipsis. Trailing dots are removed because
    // one is added below: "Délai dépassé..." ends as "Délai dépassé."
    QString why = unread.why.trimmed();
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);
    QString said = (windows ? QStringLiteral("Les capteurs de Windows n'ont pas pu être interrogés : ")
                            : QStringLiteral("Les capteurs du système n'ont pas pu être interrogés : ")) +
                   why + QLatin1Char('.');
    // The sensor reader that ended names itself when it will start again ("nouvel essai à 14:05:32"): it is
    // not asked before, so "at the next refresh" would contradict it.
    const bool whenSaid = why.contains(QLatin1String("nouvel essai"), Qt::CaseInsensitive);
    // The general promise of a retry is added only if trying again can help and the reason does
    // not already name a time.
    if (unread.retryHelps && !whenSaid) said += QStringLiteral(" Nouvel essai à la prochaine actualisation.");
    QLabel* text = makeLabel(said, 12, palette::kDimText, QFont::Normal, card);
    text->setObjectName(QStringLiteral("emptyStateText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return card;
}

// Keeps the order it is given, so the caller sorts first with _buildTemperatureGroups. The tiles
// are made without a parent and gridOf adopts them.
QWidget* TemperaturesTab::_temperatureTilesGrid(const QList<ComponentTemperature>& readings,
                                                QWidget* parent) {
    QList<QWidget*> tiles;
    for (const ComponentTemperature& reading : readings) tiles << _temperatureTile(reading);
    return gridOf(tiles, QStringLiteral("temperatureGrid"), parent);
}

namespace {

// When several readings share a category, the first in the source's order wins. The result is a
// copy and does not depend on the list afterwards. The comparison is Latin-1, which is enough for
// the two plain ASCII categories asked for here.
std::optional<ComponentPowerReading> firstOf(const QList<ComponentPowerReading>& readings,
                                             const char* category) {
    for (const ComponentPowerReading& r : readings) {
        if (r.category == QLatin1String(category)) return r;
    }
    return std::nullopt;
}

}  // namespace

// Windows' own power source reads NVIDIA cards only: the processor's draw, and any other card's, come
// from the monitor. Where there is no monitor (Linux) the system's source (hwmon) reads the processor and
// the cards alike. A tile that nothing read says "Non lu" (the note below says why); "Capteur
// indisponible" is left for sources that were read and have no such sensor.
TemperaturesTab::PowerTileState TemperaturesTab::_powerTileState() const {
    const TemperatureRefresh& s = _module.state();
    const bool monitorNotRead = _monitorNotReadCause().has_value();
    const bool systemNotRead = s.powerUnread().has_value();
    PowerTileState state;
    state.cpu = firstOf(s.powerReadings(), "Processeur");
    state.gpu = firstOf(s.powerReadings(), "GPU");
    // A tile is unread only if it has no figure and a source that could have supplied it was not
    // read. With the monitor paused and a GPU figure from Windows, only the CPU is unread. With
    // the monitor read but the system's source failing, only the GPU is. Without a monitor on the
    // platform, a failure of the system's source marks both.
    state.cpuUnread = !state.cpu && (monitorNotRead || (!_module.monitorModule() && systemNotRead));
    state.gpuUnread = !state.gpu && (monitorNotRead || systemNotRead);
    return state;
}

QWidget* TemperaturesTab::_powerTilesGrid(QWidget* parent) {
    const PowerTileState state = _powerTileState();
    const auto missing = [](bool unread) -> QString {
        return unread ? QStringLiteral("Non lu") : QStringLiteral("Capteur indisponible");
    };
    // Both tiles are always made, in this order, so the section keeps its shape when a reading
    // comes or goes.
    return gridOf({_powerTile(QStringLiteral("CPU"), QStringLiteral("Processeur"), state.cpu, nullptr,
                              missing(state.cpuUnread)),
                   _powerTile(QStringLiteral("GPU"), QStringLiteral("GPU"), state.gpu, nullptr,
                              missing(state.gpuUnread))},
                  QStringLiteral("powerGrid"), parent);
}

// Gathers the reasons from the monitor and from the system's source into one sentence, or gives
// nothing when there is no failure to report.
std::optional<ReadFailure> TemperaturesTab::_powerNotRead() const {
    const TemperatureRefresh& s = _module.state();
    const PowerTileState state = _powerTileState();
    QStringList parts;
    // What the monitor alone reads, and did not: the tiles it leaves without a reading.
    if (const std::optional<QString> cause = _monitorNotReadCause()) {
        // When the system's source failed as well, its own reason below speaks for the graphics
        // card, so the monitor's part names only the processor. With a paused monitor, the text
        // then reads "processeur : module de mesure en pause ; " followed by the system's reason.
        const bool card = state.gpuUnread && !s.powerUnread();
        if (state.cpuUnread || card) {
            const QString what = state.cpuUnread && card ? QStringLiteral("processeur et carte graphique")
                                 : state.cpuUnread       ? QStringLiteral("processeur")
                                                         : QStringLiteral("carte graphique");
            parts << what + QStringLiteral(" : ") + *cause;
        }
    }
    bool retryHelps = true;
    // This failure is reported even if both tiles have a figure. Its closing dots are removed
    // because the parts are joined with " ; " and _unreadNote adds the final one. Its retryHelps
    // replaces the default, which holds when the monitor is the only cause.
    if (const std::optional<ReadFailure>& unread = s.powerUnread()) {
        QString why = unread->why.trimmed();
        while (why.endsWith(QLatin1Char('.'))) why.chop(1);
        parts << why;
        retryHelps = unread->retryHelps;
    }
    if (parts.isEmpty()) return std::nullopt;
    return ReadFailure{parts.join(QStringLiteral(" ; ")), retryHelps};
}

// Covers only tiles that have neither a reading nor an unread source, so a paused monitor never
// leads to a claim that the processor's sensor is missing. The word "celle" refers to
// "Consommation", which the caller puts in front, and the sentence has no final dot because
// _unreadNote adds it.
std::optional<QString> TemperaturesTab::_powerNotFound() const {
    const PowerTileState state = _powerTileState();
    const bool cpu = !state.cpu && !state.cpuUnread;
    const bool gpu = !state.gpu && !state.gpuUnread;
    if (!cpu && !gpu) return std::nullopt;
    const QString sources = _module.monitorModule()
                                ? QStringLiteral("le module de mesure et les capteurs de Windows ont été lus")
                                : QStringLiteral("les capteurs du noyau (hwmon) ont été lus");
    const QString which = cpu && gpu ? QStringLiteral("celle du processeur ni celle de la carte graphique")
                          : cpu      ? QStringLiteral("celle du processeur")
                                     : QStringLiteral("celle de la carte graphique");
    return sources + QStringLiteral(", aucun ne donne ") + which;
}

// Gives the first obstacle in the order in which they arise: absent, paused, then a failed read,
// since a later one means little while an earlier one holds. No value means either that the
// monitor was read or that the platform has none; a caller that must tell these apart asks
// monitorModule().
std::optional<QString> TemperaturesTab::_monitorNotReadCause() const {
    const TemperatureRefresh& s = _module.state();
    // No monitor on this platform: the system's source (hwmon) reads the processor and the cards alike.
    if (!_module.monitorModule()) return std::nullopt;
    if (!s.hwinfoInstalled()) return QStringLiteral("module de mesure absent");
    if (!s.hwinfoRunning()) return QStringLiteral("module de mesure en pause");
    if (const std::optional<ReadFailure>& unread = s.powerMonitorUnread()) return unread->why;
    return std::nullopt;
}

// Shows `what`, a colon and the reason as one sentence. Only `why` is used here; retryHelps does
// not change the text. The object name goes to the frame, and with "Text" appended to the label,
// so each note's two parts can be found separately.
QWidget* TemperaturesTab::_unreadNote(const QString& objectName, const QString& what,
                                      const ReadFailure& unread, QWidget* parent) {
    auto* panel = new QFrame(parent);
    QHBoxLayout* row = tintedRow(panel, objectName, palette::kToneCaution, 14);
    row->addWidget(namedIconLabel(QStringLiteral("info"), palette::kToneCaution, 18, panel), 0, Qt::AlignTop);
    QString why = unread.why.trimmed();
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);
    QLabel* text = makeLabel(what + QStringLiteral(" : ") + why + QLatin1Char('.'), 12, palette::kDimText,
                             QFont::Normal, panel);
    text->setObjectName(objectName + QStringLiteral("Text"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return panel;
}

}  // namespace vantrel::boosttabs
