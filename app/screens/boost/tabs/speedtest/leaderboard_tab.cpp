/*
 * Shows the community leaderboard as a page rebuilt whole from a snapshot of the module's state.
 * The module's changed() signal leads to refresh(), which copies that state into _shown and calls
 * build() only when the copy differs from the last one. The building methods read _shown and not
 * the module, so a page is drawn from a single reading, and _shown has to be filled before they
 * run. The two buttons call back into the module, and what a reload brings returns through
 * changed().
 */
#include "app/screens/boost/tabs/speedtest/leaderboard_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/speedtest/speedtest_figures.h"
#include "app/screens/boost/tabs/speedtest/speedtest_module.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

constexpr const char* kLeaderboardTag = "[Speedtest]";
constexpr int kRankWidth = 32;
// Headings and values share these widths, so figures stand under their headings although each row
// has a layout of its own. Rank (32), four columns (296), five gaps of 6 (30) and the side margins
// (24) take 382 px of a row; the name gets the rest.
constexpr int kColumnWidth = 74;

// Gold, silver and bronze for the first three places.
const QColor kMedals[] = {QColor(0xFF, 0xD7, 0x00), QColor(0xC0, 0xC0, 0xC0), QColor(0xCD, 0x7F, 0x32)};

// Used for the heading row and the entry rows alike: the same spacing of 6 in both keeps the
// columns in line.
QHBoxLayout* tableRowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(6);
    return layout;
}

}  // namespace

LeaderboardTab::LeaderboardTab(SpeedtestModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("leaderboardTab"), parent), _module(module) {
    // With this view as the receiver, Qt drops the connection when either side is destroyed.
    connect(&module, &SpeedtestModule::changed, this, &LeaderboardTab::refresh);
    // Draws the state the module already has, without waiting for a signal: _shown is still empty
    // here, so the first page is built whatever that state is.
    refresh();
}

// The cell is returned as a QWidget but has to stay a QLabel: table() casts the rank and player
// headings back with static_cast, which checks nothing.
QWidget* LeaderboardTab::_lbCol(const QString& heading, QWidget* parent) {
    QLabel* cell = makeLabel(heading, 11, withAlphaScaled(palette::kText, 0.45), QFont::DemiBold, parent);
    cell->setObjectName(QStringLiteral("leaderboardHeading"));
    cell->setFixedWidth(kColumnWidth);
    cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return cell;
}

QWidget* LeaderboardTab::_lbVal(const QString& value, const QColor& color, QWidget* parent) {
    QLabel* cell = makeLabel(value, 13, color, QFont::Bold, parent);
    cell->setObjectName(QStringLiteral("leaderboardValue"));
    // The colour is also kept as a property, so it can be read from the cell itself.
    cell->setProperty("tone", color);
    cell->setFixedWidth(kColumnWidth);
    cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return cell;
}

void LeaderboardTab::refresh() {
    // The values fill Shown by position, so their order has to follow its fields: loading,
    // entries, leftOut, error, readAt.
    Shown now{_module.leaderboardLoading(), _module.leaderboard(), _module.leaderboardLeftOut(),
              _module.leaderboardError(), _module.leaderboardReadAt()};
    // A signal that altered nothing shown here ends without a rebuild. The reading time counts
    // too: a reload that brings the same list at a later time still redraws. An empty _shown
    // equals no value.
    if (_shown == now) return;
    // Stored before build(), whose methods dereference _shown.
    _shown = std::move(now);
    setContent(build());
}

QWidget* LeaderboardTab::build() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(16);
    column->addWidget(_tabHeader(QStringLiteral("Classement Speedtest"),
                                 QStringLiteral("Les meilleures connexions de la communauté Vantrel."),
                                 namedIcon(QStringLiteral("trophy"), speedfigures::kSpeedtestSky),
                                 speedfigures::kSpeedtestSky, page));
    column->addWidget(actions(page));
    // A failed load is said whatever list is at hand: the one read before is no longer current. While a
    // reload runs, its spinner speaks for it: the last failure is not its outcome.
    const bool failed = !_shown->error.isEmpty() && !_shown->loading;
    if (failed) column->addWidget(failedState(page));
    // A default QDateTime is invalid, so a valid reading time stands for "a list was read at least
    // once", even an empty one.
    const bool everRead = _shown->readAt.isValid();
    if (!everRead) {
        // Nothing read yet: a load that runs says so, one that failed said it above, and before any
        // load the tab says it has not read, never that nobody published.
        if (_shown->loading)
            column->addWidget(loadingState(page));
        else if (!failed)
            column->addWidget(notReadState(page));
    } else if (_shown->entries.isEmpty()) {
        // With no entry to show but some left out, results do exist, so the empty text would be
        // wrong. After a failed load with nothing left out, the banner stands alone: the emptiness
        // read earlier may no longer hold.
        if (_shown->leftOut > 0)
            column->addWidget(leftOutCaption(page));
        else if (!failed)
            column->addWidget(emptyState(page));
    } else {
        // Tests the error and not `failed`: while a reload runs the banner is gone, but as long as
        // the error is held the list below is still the old one and keeps its caption.
        if (!_shown->error.isEmpty()) column->addWidget(staleCaption(page));
        column->addWidget(table(page));
        if (_shown->leftOut > 0) column->addWidget(leftOutCaption(page));
    }
    // Takes the spare height, so a short page stays at the top.
    column->addStretch(1);
    return page;
}

QWidget* LeaderboardTab::actions(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The fields go by position: background, text colour, hover background, icon, label, action,
    // tooltip.
    QWidget* web = _hoverBtn(
        {Qt::transparent, speedfigures::kSpeedtestSky, withAlphaScaled(speedfigures::kSpeedtestSky, 0.10),
         namedIcon(QStringLiteral("globe"), speedfigures::kSpeedtestSky), QStringLiteral("Classement web"),
         [module = QPointer<SpeedtestModule>(&_module)] {
             // The QPointer turns null once the module is destroyed; a press then does nothing.
             if (module) module->openWebLeaderboard();
         },
         QStringLiteral("Ouvrir le classement dans le navigateur")},
        row);
    web->setObjectName(QStringLiteral("leaderboardWebButton"));
    layout->addWidget(web);
    // Pushes the reload control to the right edge.
    layout->addStretch(1);

    if (_shown->loading) {
        // Busy: the spinner in place of the icon, and a press does nothing.
        auto* busy = new QWidget(row);
        // The busy widget and the real button share this name; the "busy" property tells them
        // apart.
        busy->setObjectName(QStringLiteral("leaderboardRefreshButton"));
        busy->setProperty("busy", true);
        // A plain widget has no button text to offer assistive tools, so the name is set by hand.
        busy->setAccessibleName(QStringLiteral("Actualiser"));
        auto* inner = new QHBoxLayout(busy);
        inner->setContentsMargins(10, 7, 10, 7);
        inner->setSpacing(6);
        inner->addWidget(new Spinner(busy, 14, withAlphaScaled(palette::kText, 0.7)));
        inner->addWidget(
            makeLabel(QStringLiteral("Actualiser"), 12, palette::kDimText, QFont::DemiBold, busy));
        layout->addWidget(busy);
    } else {
        SpeedtestModule* module = &_module;
        QWidget* reload = _hoverBtn(
            {Qt::transparent, palette::kText, withAlphaScaled(palette::kText, 0.08),
             namedIcon(QStringLiteral("refresh"), palette::kText), QStringLiteral("Actualiser"),
             [module] {
                 // The load is a coroutine and a press cannot await it, so it is started and left
                 // to run; its outcome reaches the page through changed().
                 fireAndForget(module->_loadSpeedtestLeaderboard(), kLeaderboardTag, EscapedError::Log);
             },
             QString()},
            row);
        reload->setObjectName(QStringLiteral("leaderboardRefreshButton"));
        reload->setProperty("busy", false);
        layout->addWidget(reload);
    }
    return row;
}

// Says that nobody has published, so build() uses it only for a list that was read, is empty, had
// nothing left out and has no failed load after it.
QWidget* LeaderboardTab::emptyState(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("leaderboardEmpty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 60, 0, 0);
    column->setSpacing(10);
    column->addWidget(
        namedIconLabel(QStringLiteral("trophy"), withAlphaScaled(palette::kText, 0.18), 64, box), 0,
        Qt::AlignHCenter);
    QLabel* title = makeLabel(QStringLiteral("Aucun résultat soumis pour le moment."), 15,
                              withAlphaScaled(palette::kText, 0.6), QFont::DemiBold, box);
    title->setObjectName(QStringLiteral("leaderboardEmptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* hint = makeLabel(QStringLiteral("Lancez un Speedtest et soumettez votre résultat !"), 12.5,
                             palette::kDimText, QFont::Normal, box);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    return box;
}

// Fills the page during a first load only. A reload over a list already read leaves the list in
// place and shows just the small spinner in actions().
QWidget* LeaderboardTab::loadingState(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("leaderboardLoading"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 60, 0, 0);
    column->setSpacing(12);
    column->addWidget(new Spinner(box, 28, speedfigures::kSpeedtestSky), 0, Qt::AlignHCenter);
    QLabel* title = makeLabel(QStringLiteral("Chargement du classement…"), 14,
                              withAlphaScaled(palette::kText, 0.6), QFont::DemiBold, box);
    title->setObjectName(QStringLiteral("leaderboardLoadingTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    return box;
}

QWidget* LeaderboardTab::notReadState(QWidget* parent) {
    QLabel* label =
        makeLabel(QStringLiteral("Classement pas encore chargé : appuyez sur «\u00A0Actualiser\u00A0»."), 13,
                  palette::kDimText, QFont::Normal, parent);
    label->setObjectName(QStringLiteral("leaderboardNotRead"));
    label->setWordWrap(true);
    return label;
}

// The list could not be read: saying nobody has published yet would be a reading nobody made. Without
// any list read before, it was not loaded at all, which "non actualisé" would hide.
QWidget* LeaderboardTab::failedState(QWidget* parent) {
    const QString what = _shown->readAt.isValid() ? QStringLiteral("Classement non actualisé : ")
                                                  : QStringLiteral("Classement non chargé : ");
    // The error sits between the prefix and a full stop added here, so it reads best as a phrase
    // without its own: "délai dépassé" gives "Classement non chargé : délai dépassé. Réessayez
    // avec…".
    QWidget* banner =
        _infoBanner(what + _shown->error + QStringLiteral(". Réessayez avec «\u00A0Actualiser\u00A0»."),
                    palette::kToneDanger, parent);
    banner->setObjectName(QStringLiteral("leaderboardFailed"));
    return banner;
}

// Over the list read before a failed load: when it was read, so it is not taken for today's.
QWidget* LeaderboardTab::staleCaption(QWidget* parent) {
    const QString when = _shown->readAt.isValid()
                             ? _shown->readAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                             : QStringLiteral("plus tôt");
    QLabel* caption = makeLabel(
        QStringLiteral("Dernier classement lu le ") + when + QStringLiteral(", peut-être plus à jour :"), 12,
        palette::kToneCaution, QFont::DemiBold, parent);
    caption->setObjectName(QStringLiteral("leaderboardStale"));
    caption->setWordWrap(true);
    return caption;
}

// Entries the service sent that could not be read: the list shown is not all of it.
QWidget* LeaderboardTab::leftOutCaption(QWidget* parent) {
    // Stands under the table, or in its place when no entry could be read.
    QLabel* caption = makeLabel(speedfigures::leaderboardLeftOutText(_shown->leftOut), 12,
                                palette::kToneCaution, QFont::DemiBold, parent);
    caption->setObjectName(QStringLiteral("leaderboardLeftOut"));
    caption->setWordWrap(true);
    return caption;
}

QWidget* LeaderboardTab::table(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("leaderboardTable"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* heading = new QWidget(box);
    heading->setObjectName(QStringLiteral("leaderboardHeadingRow"));
    QHBoxLayout* cells = tableRowLayout(heading);
    // One more than the 12 of an entry row, which also has a 1 px border, so the heading cells
    // start where the row's cells do.
    cells->setContentsMargins(13, 0, 13, 2);
    QWidget* rank = _lbCol(QStringLiteral("#"), heading);
    rank->setFixedWidth(kRankWidth);
    static_cast<QLabel*>(rank)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cells->addWidget(rank);
    QWidget* player = _lbCol(QStringLiteral("Joueur"), heading);
    // _lbCol fixed both the minimum and the maximum at 74; both limits are lifted so that the
    // stretch below can widen this column like the names under it.
    player->setMinimumWidth(0);
    player->setMaximumWidth(QWIDGETSIZE_MAX);
    static_cast<QLabel*>(player)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cells->addWidget(player, 1);
    // The order has to match the cells entryRow() adds: download, upload, ping, jitter.
    for (const QString& name :
         {QStringLiteral("↓ DL"), QStringLiteral("↑ UL"), QStringLiteral("Ping"), QStringLiteral("Jitter")})
        cells->addWidget(_lbCol(name, heading));
    column->addWidget(heading);

    // Nothing is sorted here: the place in the list is the rank.
    for (int i = 0; i < _shown->entries.size(); ++i) column->addWidget(entryRow(i, _shown->entries[i], box));
    return box;
}

QWidget* LeaderboardTab::entryRow(int position, const BoostService::LeaderboardEntry& entry,
                                  QWidget* parent) {
    // Also guards kMedals, which holds three colours: positions 0 to 2 index it, and position 3,
    // shown as "#4", does not.
    const bool medal = position < 3;
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("leaderboardRow"));
    const QColor fill =
        medal ? withAlphaScaled(kMedals[position], 0.06) : withAlphaScaled(palette::kText, 0.02);
    // The other rows keep a transparent border of the same width, so all rows have the same inner
    // space.
    const QColor border = medal ? withAlphaScaled(kMedals[position], 0.20) : QColor(Qt::transparent);
    // The rule names the row's object because QLabel is a QFrame too: a bare QFrame rule would
    // draw the fill and border around each cell.
    row->setStyleSheet(QStringLiteral("QFrame#leaderboardRow { background: %1; border: 1px solid %2;"
                                      " border-radius: 10px; }")
                           .arg(cssColor(fill), cssColor(border)));
    // Setting an invalid QVariant leaves the row without this property, so only the first three
    // places carry one.
    row->setProperty("medal", medal ? QVariant(kMedals[position]) : QVariant());
    QHBoxLayout* cells = tableRowLayout(row);

    QLabel* rank =
        makeLabel(QStringLiteral("#") + QString::number(position + 1), 13,
                  medal ? kMedals[position] : withAlphaScaled(palette::kText, 0.38), QFont::ExtraBold, row);
    rank->setObjectName(QStringLiteral("leaderboardRank"));
    rank->setFixedWidth(kRankWidth);
    cells->addWidget(rank);
    // A long name is cut with an ellipsis at the width the stretch gives it, instead of pushing
    // the figures out of their columns.
    auto* name =
        new ElidedLabel(entry.username, 13, medal ? palette::kText : withAlphaScaled(palette::kText, 0.70),
                        medal ? QFont::Bold : QFont::Medium, Qt::ElideRight, row);
    name->setObjectName(QStringLiteral("leaderboardName"));
    cells->addWidget(name, 1);

    // A figure not read is a dim dash: neither a number nor a grade's colour.
    const QColor dim = withAlphaScaled(palette::kText, 0.38);
    cells->addWidget(_lbVal(speedfigures::leaderboardSpeedText(entry.downloadMbps),
                            entry.downloadMbps ? palette::kToneSuccess : dim, row));
    cells->addWidget(_lbVal(speedfigures::leaderboardSpeedText(entry.uploadMbps),
                            entry.uploadMbps ? palette::kToneInfo : dim, row));
    // Download and upload have one colour each when read; the ping's is chosen by
    // leaderboardPingColor, which is handed the dim colour as well.
    cells->addWidget(_lbVal(speedfigures::leaderboardMsText(entry.pingMs),
                            speedfigures::leaderboardPingColor(entry.pingMs, dim), row));
    cells->addWidget(_lbVal(speedfigures::leaderboardMsText(entry.jitterMs),
                            entry.jitterMs ? withAlphaScaled(palette::kText, 0.54) : dim, row));
    return row;
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_leaderboard_tab.cpp"
