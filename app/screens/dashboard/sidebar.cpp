/*
 * Builds a fixed-width column with a header, two action buttons, two count tiles, a scrolling list
 * of category chips and a version line. Clicks go out as signals, and the setters bring state back
 * in, so the panel decides nothing about filter or selection itself. The chips are rebuilt as a
 * whole when the categories or the filter change, and a small wrapping widget arranges them in
 * rows.
 */
#include "app/screens/dashboard/sidebar.h"

#include "app/config/build_config.h"
#include "app/widgets/coachmark_overlay.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/logo_badge.h"
#include "app/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::dashboard {

namespace {

// Chips that wrap onto as many rows as the width needs.
class ChipWrap : public QWidget {
public:
    explicit ChipWrap(QWidget* parent) : QWidget(parent) {}
    // Add all chips before the wrap is shown: nothing here triggers a new layout for a chip that
    // arrives later.
    void addChip(QWidget* chip) {
        chip->setParent(this);
        chip->ensurePolished();  // the style sheet decides the size
        _chips << chip;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return _layout(w, false); }
    // The 200 is only a nominal width for the hint; the real height follows from heightForWidth()
    // once the width is known.
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }

protected:
    void resizeEvent(QResizeEvent*) override { _layout(width(), true); }

private:
    // Measuring and placing share this one pass, so the reported height matches the rows drawn;
    // apply false moves nothing. With w = 192 and chips 80, 70 and 60 wide, all 28 high, the first
    // two start at 0 and 88. The third would end at 166 + 60 = 226, so it wraps to y = 36 and the
    // result is 64. No chips give 0.
    int _layout(int w, bool apply) const {
        int x = 0, y = 0, rowH = 0;
        for (QWidget* c : _chips) {
            const QSize s = c->sizeHint();
            // The x > 0 test keeps a chip wider than the row from leaving an empty row above it;
            // it stays where it is and is cut to w when placed.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += rowH + 8;
                rowH = 0;
            }
            if (apply) c->setGeometry(x, y, std::min(s.width(), w), s.height());
            x += s.width() + 8;
            rowH = std::max(rowH, s.height());
        }
        return y + rowH;
    }
    QList<QWidget*> _chips;
};

}  // namespace

Sidebar::Sidebar(const QColor& accent, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("sidebar"));
    // The side margins of 14 leave 192 of these 220 pixels for the content.
    setFixedWidth(220);
    setStyleSheet(theme::panelStyle(objectName(), QColor(palette::kHomePanel), 14));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 16, 14, 14);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* logo = new LogoBadge(40, 10, false, Glyph::Rocket, this);
    logo->setObjectName(QStringLiteral("homeLogo"));
    logo->setAccent(accent);
    // The tutorial's skip button goes elsewhere: the product's mark stays in sight at every step.
    keepClearOfCoachmarkSkip(logo);
    header->addWidget(logo);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = makeLabel(LabelLook::OwnSheet, QStringLiteral("Vantrel"), 18, Qt::white, 800, this);
    keepClearOfCoachmarkSkip(title);
    _welcome = makeLabel(LabelLook::OwnSheet, QString(), 12, palette::white(150 / 255.0), 400, this);
    _welcome->setObjectName(QStringLiteral("welcomeLabel"));
    titles->addWidget(title);
    titles->addWidget(_welcome);
    header->addLayout(titles, 1);
    col->addLayout(header);
    col->addSpacing(6);

    _addApps = new QPushButton(QStringLiteral("Ajouter des applications"), this);
    _addApps->setObjectName(QStringLiteral("addAppsButton"));
    _addApps->setCursor(Qt::PointingHandCursor);
    _addApps->setStyleSheet(theme::filledButtonStyle(accent, Qt::white, false));
    connect(_addApps, &QPushButton::clicked, this, &Sidebar::addAppsRequested);
    col->addWidget(_addApps);

    _boost = new QPushButton(QStringLiteral("Mode Boost"), this);
    _boost->setObjectName(QStringLiteral("boostButton"));
    _boost->setIcon(glyphIcon(Glyph::Rocket, QColor(palette::kBoostButton), 18));
    _boost->setCursor(Qt::PointingHandCursor);
    _boost->setStyleSheet(theme::filledButtonStyle(withAlphaSet(QColor(palette::kBoostButton), 40 / 255.0)));
    connect(_boost, &QPushButton::clicked, this, &Sidebar::boostRequested);
    col->addWidget(_boost);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(theme::dividerStyle(palette::white(22 / 255.0)));
    col->addWidget(divider);

    col->addWidget(
        _statTile(QStringLiteral("Applications"), QStringLiteral("statApplications"), accent, &_statApps));
    col->addWidget(
        _statTile(QStringLiteral("Sélection"), QStringLiteral("statSelection"), accent, &_statSelection));

    auto* filtersScroll = new QScrollArea(this);
    filtersScroll->setObjectName(QStringLiteral("categoryFiltersScroll"));
    filtersScroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what makes the chips wrap; only the
    // height can outgrow the view and scroll.
    filtersScroll->setWidgetResizable(true);
    filtersScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filtersScroll->setStyleSheet(theme::transparentScrollAreaStyle());
    _filters = new QWidget(filtersScroll);
    _filters->setObjectName(QStringLiteral("categoryFilters"));
    new QVBoxLayout(_filters);
    _filters->layout()->setContentsMargins(0, 4, 0, 0);
    filtersScroll->setWidget(_filters);
    // This is the only stretching item in the column, so it takes the spare height and keeps the
    // version line at the bottom.
    col->addWidget(filtersScroll, 1);

    auto* version = makeLabel(LabelLook::OwnSheet,
                              QStringLiteral("Version ") + QString::fromUtf8(config::kAppVersionText), 11,
                              palette::white(100 / 255.0), 400, this);
    version->setObjectName(QStringLiteral("versionLabel"));
    col->addWidget(version);
}

// Hands the value label back through value, which setCounts() fills later; until then it is empty.
// The icon depends on the object name: "statSelection" gets the check mark, "statApplications" the
// apps glyph.
QWidget* Sidebar::_statTile(const QString& label, const QString& objectName, const QColor& accent,
                            QLabel** value) {
    auto* tile = new QFrame(this);
    tile->setObjectName(objectName);
    tile->setStyleSheet(theme::panelStyle(objectName, palette::white(10 / 255.0), 10));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(tile);
    icon->setPixmap(
        glyphPixmap(objectName.contains(QLatin1String("Selection")) ? Glyph::CheckCircle : Glyph::Apps, 18,
                    accent, devicePixelRatioF()));
    auto* l = makeLabel(LabelLook::OwnSheet, label, 13, palette::white(170 / 255.0), 400, tile);
    auto* v = makeLabel(LabelLook::OwnSheet, QString(), 14, Qt::white, 700, tile);
    v->setObjectName(objectName + QStringLiteral("Value"));
    row->addWidget(icon);
    row->addWidget(l, 1);
    row->addWidget(v);
    *value = v;
    return tile;
}

// A name of nothing but spaces counts as empty and gives "Bienvenue Personne".
void Sidebar::setUserName(const QString& name) {
    const QString trimmed = name.trimmed();
    _welcome->setText(QStringLiteral("Bienvenue ") +
                      (trimmed.isEmpty() ? QStringLiteral("Personne") : trimmed));
}

void Sidebar::setCounts(int shownEntries, int selectedEntries) {
    _statApps->setText(QString::number(shownEntries));
    _statSelection->setText(selectedEntries == 0 ? QStringLiteral("aucune")
                                                 : QString::number(selectedEntries));
}

void Sidebar::setCategories(const QStringList& categories, const std::optional<QString>& filter,
                            const QColor& accent) {
    // The key tells whether the chips on show still fit. Categories A and B with filter B give
    // "A\nB\tB"; without a filter the end is "\r", which keeps "no filter" distinct from an empty
    // filter text.
    const QString key =
        categories.join(QLatin1Char('\n')) + QLatin1Char('\t') + filter.value_or(QStringLiteral("\r"));
    if (_chipsKey == key) return;
    _chipsKey = key;
    QLayout* l = _filters->layout();
    // takeAt() passes the item to the caller, hence the delete; the trailing stretch has no widget
    // and needs only that. The widget itself goes through deleteLater() because this call can come
    // from a chip's own click, by way of categoryChosen, and that button must outlive its handler.
    // It is hidden at once so that old and new chips never show together.
    while (QLayoutItem* item = l->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Without categories there is nothing to filter, so "Toutes" is left out as well.
    if (categories.isEmpty()) return;
    auto* wrap = new ChipWrap(_filters);
    auto chip = [&](const QString& text, bool selected, const QString& name, std::optional<QString> value) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setChecked(selected);
        b->setProperty("category", value.value_or(QString()));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(theme::chipStyle(accent));
        // The click's own toggle is undone before anything else is shown: the chip shows the filter, and
        // only a new filter changes it.
        connect(b, &QPushButton::clicked, this, [this, b, selected, value] {
            b->setChecked(selected);
            emit categoryChosen(value);
        });
        wrap->addChip(b);
    };
    chip(QStringLiteral("Toutes"), !filter.has_value(), QStringLiteral("categoryChipAll"), std::nullopt);
    // Case is ignored, so the filter "jeux" checks the chip "Jeux". A filter that matches no
    // category leaves every chip unchecked, "Toutes" included.
    for (const QString& c : categories)
        chip(c, filter && filter->compare(c, Qt::CaseInsensitive) == 0, QStringLiteral("categoryChip"), c);
    l->addWidget(wrap);
    // The stretch holds the chips at the top when the view is taller than they are. The cast
    // relies on the QVBoxLayout the constructor installed.
    static_cast<QVBoxLayout*>(l)->addStretch(1);
}

}  // namespace vantrel::dashboard
