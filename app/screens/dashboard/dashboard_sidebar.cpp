/*
 * Builds the column on the left of the home screen and refreshes the parts that follow the state
 * object. The building method creates the fixed widgets and leaves the welcome text, the counters
 * and the filter area empty. Two refresh methods fill those in later and return or skip quietly
 * while the widgets do not exist. A click on a chip sets the filter in the state object, and the
 * chips show it at the next refresh. The chips sit in a small wrapping container that computes its
 * own height from its width.
 */
#include "app/common/async.h"
#include "app/config/build_config.h"
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/services/vantrel_provider.h"
#include "app/shell/theme.h"
#include "app/widgets/glyphs.h"
#include "app/widgets/logo_badge.h"
#include "app/widgets/styled_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// The home screen's sidebar: logo and welcome, the two main actions, the counters and the category
// filters.
namespace vantrel {

namespace {

// Chips that wrap onto as many rows as the width needs.
class ChipWrap : public QWidget {
public:
    explicit ChipWrap(QWidget* parent) : QWidget(parent) {}
    void addChip(QWidget* chip) {
        chip->setParent(this);
        chip->ensurePolished();  // the style sheet decides the size
        _chips << chip;
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing share one routine, so the height promised to the parent layout is the
    // height the chips really take at that width.
    int heightForWidth(int w) const override { return _layout(w, false); }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }

protected:
    void resizeEvent(QResizeEvent*) override { _layout(width(), true); }

private:
    // Fills rows from left to right with gaps of 8 and returns the total height; chips are moved
    // only when apply is true. With w = 190 and chips 80, 60 and 70 wide, all 30 high, the third
    // would end at 156 + 70 = 226, so it starts a second row at y = 38 and the result is 68.
    int _layout(int w, bool apply) const {
        int x = 0, y = 0, rowH = 0;
        for (QWidget* c : _chips) {
            const QSize s = c->sizeHint();
            // The test on x keeps a chip wider than the row at the start of its row. Without it,
            // such a chip in first place would be pushed down by 8 for an empty row.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += rowH + 8;
                rowH = 0;
            }
            // A chip wider than the row is narrowed to it: 250 in a width of 190 becomes 190.
            if (apply) c->setGeometry(x, y, std::min(s.width(), w), s.height());
            x += s.width() + 8;
            rowH = std::max(rowH, s.height());
        }
        return y + rowH;
    }
    QList<QWidget*> _chips;
};

}  // namespace

QWidget* DashboardScreen::_buildPrimaryButton(QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("Ajouter des applications"), parent);
    b->setObjectName(QStringLiteral("addAppsButton"));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(theme::filledButtonStyle(_provider.accentColor(), Qt::white, false));
    connect(b, &QPushButton::clicked, this, [this] { fireAndForget(_addFromPicker(), "[Dashboard]"); });
    return b;
}

// The object name does three jobs: it scopes the style, picks the icon when it contains
// "Selection", and with "Value" appended names the number's label. _buildSidebar finds that label
// by this name, so a rename on one side leaves its pointer null and the counter blank.
QWidget* DashboardScreen::_statTile(QWidget* parent, const QString& label, const QString& objectName) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(objectName);
    tile->setStyleSheet(theme::panelStyle(objectName, theme::white(10 / 255.0), 10));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(tile);
    icon->setPixmap(
        glyphPixmap(objectName.contains(QLatin1String("Selection")) ? Glyph::CheckCircle : Glyph::Apps, 18,
                    _provider.accentColor(), devicePixelRatioF()));
    auto* l = makeStyledLabel(label, 13, theme::white(170 / 255.0), 400, tile);
    auto* v = makeStyledLabel(QString(), 14, Qt::white, 700, tile);
    v->setObjectName(objectName + QStringLiteral("Value"));
    row->addWidget(icon);
    row->addWidget(l, 1);
    row->addWidget(v);
    return tile;
}

QWidget* DashboardScreen::_buildSidebar(QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("sidebar"));
    bar->setFixedWidth(220);
    bar->setStyleSheet(theme::panelStyle(bar->objectName(), QColor(theme::kPanel), 14));
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(14, 16, 14, 14);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* logo = new LogoBadge(40, 10, false, Glyph::Rocket, bar);
    logo->setObjectName(QStringLiteral("homeLogo"));
    logo->setAccent(_provider.accentColor());
    header->addWidget(logo);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = makeStyledLabel(QStringLiteral("Vantrel"), 18, Qt::white, 800, bar);
    _welcome = makeStyledLabel(QString(), 12, theme::white(150 / 255.0), 400, bar);
    _welcome->setObjectName(QStringLiteral("welcomeLabel"));
    titles->addWidget(title);
    titles->addWidget(_welcome);
    header->addLayout(titles, 1);
    col->addLayout(header);
    col->addSpacing(6);

    QWidget* add = _buildPrimaryButton(bar);
    _tutAddAppKey = add;
    col->addWidget(add);

    auto* boost = new QPushButton(QStringLiteral("Mode Boost"), bar);
    boost->setObjectName(QStringLiteral("boostButton"));
    boost->setIcon(glyphIcon(Glyph::Rocket, QColor(theme::kBoost), 18));
    boost->setCursor(Qt::PointingHandCursor);
    boost->setStyleSheet(theme::filledButtonStyle(theme::withAlpha(QColor(theme::kBoost), 40 / 255.0)));
    connect(boost, &QPushButton::clicked, this, [this] { _openBoostMode(); });
    _tutBoostKey = boost;
    col->addWidget(boost);

    auto* divider = new QFrame(bar);
    divider->setFixedHeight(1);
    divider->setStyleSheet(theme::dividerStyle(theme::white(22 / 255.0)));
    col->addWidget(divider);

    QWidget* apps = _statTile(bar, QStringLiteral("Applications"), QStringLiteral("statApplications"));
    QWidget* sel = _statTile(bar, QStringLiteral("Sélection"), QStringLiteral("statSelection"));
    _statApps = apps->findChild<QLabel*>(QStringLiteral("statApplicationsValue"));
    _statSelection = sel->findChild<QLabel*>(QStringLiteral("statSelectionValue"));
    col->addWidget(apps);
    col->addWidget(sel);

    auto* filtersScroll = new QScrollArea(bar);
    filtersScroll->setObjectName(QStringLiteral("categoryFiltersScroll"));
    filtersScroll->setFrameShape(QFrame::NoFrame);
    // Lets the filter area follow the viewport's width, which is what makes the chips wrap again
    // instead of running out sideways, where there is no scroll bar.
    filtersScroll->setWidgetResizable(true);
    filtersScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filtersScroll->setStyleSheet(theme::transparentScrollAreaStyle());
    _filters = new QWidget(filtersScroll);
    _filters->setObjectName(QStringLiteral("categoryFilters"));
    // The layout installs itself on the widget. _refreshCategoryFilters empties it and casts it
    // back to QVBoxLayout, so its type must stay the same.
    new QVBoxLayout(_filters);
    _filters->layout()->setContentsMargins(0, 4, 0, 0);
    filtersScroll->setWidget(_filters);
    // The stretch gives the filters all the spare height and keeps the version at the bottom.
    col->addWidget(filtersScroll, 1);

    auto* version = makeStyledLabel(QStringLiteral("Version ") + QString::fromUtf8(config::kAppVersionText),
                                    11, theme::white(100 / 255.0), 400, bar);
    version->setObjectName(QStringLiteral("versionLabel"));
    col->addWidget(version);
    return bar;
}

// Each label is tested separately, so a call before the sidebar is built does nothing. A name of "
// Ana " gives "Bienvenue Ana", and a blank one gives "Bienvenue Personne".
void DashboardScreen::_refreshSidebar() {
    if (_welcome) {
        const QString name = _provider.userName().trimmed();
        _welcome->setText(QStringLiteral("Bienvenue ") +
                          (name.isEmpty() ? QStringLiteral("Personne") : name));
    }
    // The count follows the current filter, not the whole library.
    if (_statApps) _statApps->setText(QString::number(_provider.filteredApps().size()));
    if (_statSelection)
        _statSelection->setText(_selectedIds.isEmpty() ? QStringLiteral("aucune")
                                                       : QString::number(_selectedIds.size()));
}

void DashboardScreen::_refreshCategoryFilters() {
    if (!_filters) return;
    const QStringList categories = _provider.categories();
    const std::optional<QString> filter = _provider.categoryFilter();
    // Chips are rebuilt only when what they show changed, not on every keystroke.
    const QString key =
        categories.join(QLatin1Char('\n')) + QLatin1Char('\t') + filter.value_or(QStringLiteral("\r"));
    // The key joins the categories and the filter: "Jeux" and "Outils" filtered on "Jeux" give
    // "Jeux\nOutils\tJeux". A lone "\r" stands for no filter, which keeps it distinct from an
    // empty one. Key and flag live on the widget, so a new filter area starts without them and is
    // filled.
    if (_filters->property("chipsKey").toString() == key && _filters->property("chipsBuilt").toBool()) return;
    _filters->setProperty("chipsKey", key);
    _filters->setProperty("chipsBuilt", true);
    QLayout* l = _filters->layout();
    // takeAt hands over the item, which is deleted here, but the widget goes through deleteLater
    // because this can run inside the click of one of these chips. Hiding it at once keeps it from
    // showing beside its replacement.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Without categories even "Toutes" is left out. The key is already stored, so the empty area
    // is not rebuilt either.
    if (categories.isEmpty()) return;
    auto* wrap = new ChipWrap(_filters);
    const QColor accent = _provider.accentColor();
    auto chip = [&](const QString& text, bool selected, const QString& name, std::optional<QString> value) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setChecked(selected);
        b->setProperty("category", value.value_or(QString()));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(theme::chipStyle(accent));
        // Choosing the chip already selected sets the same filter again; there is no toggle-off, so the
        // click's own toggle is undone before anything else is shown.
        connect(b, &QPushButton::clicked, this, [this, b, selected, value] {
            // setChecked emits toggled and not clicked, so this does not call the handler again.
            b->setChecked(selected);
            _provider.setCategoryFilter(value);
        });
        wrap->addChip(b);
    };
    chip(QStringLiteral("Toutes"), !filter.has_value(), QStringLiteral("categoryChipAll"), std::nullopt);
    for (const QString& c : categories) {
        // The comparison ignores case, so a filter "jeux" marks the chip "Jeux"; a click then
        // sends the chip's own spelling.
        chip(c, filter && filter->compare(c, Qt::CaseInsensitive) == 0, QStringLiteral("categoryChip"), c);
    }
    l->addWidget(wrap);
    // The stretch keeps the chips at the top. At the next rebuild it comes out of the layout as an
    // item without a widget.
    static_cast<QVBoxLayout*>(l)->addStretch(1);
}

}  // namespace vantrel
