/*
 * Draws the driver tab from the module's state and turns taps into module operations. The
 * constructor builds the header and the orb block once, then ties the module's changed signal to
 * refresh, the path by which state reaches the screen. refresh updates the orb block in place, but
 * replaces the whole results view when a text signature of what it shows differs from the last
 * one. Taps start the module's coroutines through fireAndForget and wait for nothing; what they
 * alter shows up at the next changed signal.
 */
#include "app/screens/boost/tabs/drivers/drivers_tab.h"

#include "app/common/async.h"
#include "app/common/number_text.h"
#include "app/screens/boost/tabs/drivers/driver_orb.h"
#include "app/screens/boost/tabs/drivers/driver_texts.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const char* const kTabTag = "[Drivers]";
const QColor kDriversGreen(0x22, 0xC5, 0x5E);
const QColor kRed(0xEF, 0x44, 0x44);
// An analysis that could not read every source.
const QColor kIncomplete(0xF5, 0x9E, 0x0B);
// Keeps a version and date pair readable when one half is missing: "1.2" with an empty date gives
// "1.2  -  " followed by the placeholder instead of a dangling dash.
QString orNotGiven(const QString& text) {
    return text.isEmpty() ? driverNotGivenText() : text;
}

// A thin bar of the tab: `value` in 0..1, or sweeping when none is known.
QWidget* thinBar(std::optional<double> value, const QColor& color, const QString& objectName,
                 QWidget* parent) {
    // A known value is clamped first, so 1.2 is drawn as a full bar. A missing one stays nullopt
    // rather than becoming 0, which would look like an install that has not moved.
    auto* bar = new ThinBar(value ? std::optional<double>(std::clamp(*value, 0.0, 1.0)) : std::nullopt, color,
                            4, parent);
    bar->setObjectName(objectName);
    return bar;
}

// "Key : value" with the key dimmed; the value label carries the object name.
QWidget* detailLine(const QString& key, const QString& value, const QString& objectName, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(makeLabel(key, 11.5, palette::kDimText, QFont::Normal, line));
    // The value takes the rest of the line through its stretch factor and wraps there, so a long
    // provider name grows the card downwards instead of sideways. Mouse selection lets the user
    // copy a version number.
    auto* valueLabel = makeLabel(value, 11.5, withAlphaScaled(palette::kText, 0.85), QFont::Normal, line);
    valueLabel->setObjectName(objectName);
    valueLabel->setWordWrap(true);
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(valueLabel, 1);
    return line;
}

// A pill whose fill and border both derive from the text colour, scaled to 0.14 and 0.30, so a
// caller picks one colour and the three stay matched.
QLabel* badge(const QString& text, const QColor& color, const QString& objectName, QWidget* parent) {
    auto* label = makeLabel(text, 10.5, color, QFont::Bold, parent);
    label->setObjectName(objectName);
    label->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px; padding: 2px 8px;")
            .arg(cssColor(withAlphaScaled(color, 0.14)), cssColor(withAlphaScaled(color, 0.30))));
    return label;
}

// A button of the tab: tinted in its colour; inert (no action, dimmed) when `onTap` is none.
QWidget* tabButton(const QString& label, const QString& icon, const QColor& color,
                   std::function<void()> onTap, const QString& tooltip, const QString& objectName,
                   QWidget* parent) {
    // Read before onTap is moved into the button below: a moved-from std::function is in an
    // unspecified state, so testing it afterwards could give the wrong answer.
    const bool active = bool(onTap);
    const QColor fg = active ? color : withAlphaScaled(color, 0.45);
    // For an inert button the normal and the hover fill are both the colour at 0.06, so it does
    // not react to the pointer. The icon is drawn in fg and dims along with the label.
    auto* button = _hoverBtn(
        {withAlphaScaled(color, active ? 0.14 : 0.06), fg, withAlphaScaled(color, active ? 0.24 : 0.06),
         namedIcon(icon, fg), label, std::move(onTap), tooltip},
        parent);
    button->setObjectName(objectName);
    // The widget is not disabled through setEnabled here; the property is what tells other code
    // that a tap has no effect.
    button->setProperty("inert", !active);
    return button;
}

}  // namespace

// Keeps a reference to the module, not ownership, so the module must outlive the tab.
DriversTab::DriversTab(DriversModule& module, QWidget* parent) : QScrollArea(parent), _module(module) {
    setUpTabScroll(this, QStringLiteral("driversTab"), QStringLiteral("driversViewport"),
                   QStringLiteral("driversList"));

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("driversList"));
    _column = tabColumn(list, {.spacing = 18});
    const QColor accent = _module.accentColor();
    _column->addWidget(
        _tabHeader(QStringLiteral("Pilotes & périphériques"),
                   QStringLiteral("Vérification complète des pilotes via Windows Update et les "
                                  "principales sources constructeurs."),
                   namedIcon(QStringLiteral("chip"), accent), accent, list));
    // Has to run before the first refresh, which uses _orb, _status and _cancel without testing
    // them for null.
    _analysis = _analysisView(list);
    // Centred between stretches rather than by alignment: an aligned part is given the height its
    // wrapped status needs at the column's width, not at its own narrower one, and a status on two
    // lines then slid under the orb.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(_analysis);
    centred->addStretch(1);
    _column->addLayout(centred);
    // The column now holds the header (0), the orb's row (1) and this stretch (2). refresh inserts
    // the results at index 2, so a new item placed above must move that index too.
    _column->addStretch(1);
    setWidget(list);

    // The signal covers later changes, so the direct call below is needed for the first drawing: a
    // tab opened in the middle of an analysis shows it at once.
    connect(&_module, &BoostTabModule::changed, this, &DriversTab::refresh);
    refresh();
}

// Built once per tab. refresh later changes the look, text and visibility of the parts kept in
// _orb, _status and _cancel, so an analysis that reports progress often does not recreate widgets.
QWidget* DriversTab::_analysisView(QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("driverAnalysisView"));
    // The width cap is what the wrapped status breaks against; without it a long message would
    // spread over the whole column.
    block->setMaximumSize(560, 460);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(10);
    _orb = new DriverOrb(_module.orbController(), block);
    // The tap is forwarded whatever the state. Whether a second start is ignored is for the module
    // to decide, so the orb needs no check of its own.
    _orb->setOnTap([this] { fireAndForget(_module._checkDriverUpdates(), kTabTag); });
    column->addWidget(_orb, 0, Qt::AlignHCenter);
    _status = makeLabel(QString(), 12.5, palette::kDimText, QFont::Medium, block);
    _status->setObjectName(QStringLiteral("driverAnalysisStatus"));
    _status->setAlignment(Qt::AlignCenter);
    _status->setWordWrap(true);
    column->addWidget(_status);
    // The button has its action from the start and is hidden or shown by refresh, so it needs no
    // rebuild when an analysis begins or ends.
    _cancel = tabButton(
        QStringLiteral("Annuler l'analyse"), QStringLiteral("close"), kRed,
        [this] { _module._cancelDriverAnalysis(); }, QStringLiteral("Interrompre l'analyse en cours"),
        QStringLiteral("cancelDriverAnalysisButton"), block);
    column->addWidget(_cancel, 0, Qt::AlignHCenter);
    return block;
}

// Runs on each changed signal. The orb block is brought up to date even when hidden, which is
// cheap; then either the results are dropped, or they are rebuilt if their signature moved. A
// progress step of the analysis therefore takes the first branch and touches no card.
void DriversTab::refresh() {
    const bool analysis = _module.showDriverAnalysisView();
    _orb->setState(driverOrbLook(_module.driverAnalysisRunning(), _module.driverAnalysisProgress(),
                                 _module.driverAnalysisDone()),
                   _module.accentColor());
    _status->setText(_module.driverAnalysisStatus());
    {
        // palette() gives a const reference, so the colour is changed on a copy and set back. The
        // property states the same fact for code that reads the widget and not its colour.
        QPalette pal = _status->palette();
        pal.setColor(QPalette::WindowText, _module.driverAnalysisFailed() ? kRed : palette::kDimText);
        _status->setPalette(pal);
        _status->setProperty("failed", _module.driverAnalysisFailed());
    }
    _cancel->setVisible(_module.driverAnalysisRunning());
    _analysis->setVisible(analysis);

    if (analysis) {
        if (_results) {
            // A tap on "Nouvelle analyse" may lead here while that button, a child of this view,
            // is still handling its event. deleteLater puts the destruction off until control is
            // back in the event loop; a plain delete could destroy the button under its own
            // handler.
            _column->removeWidget(_results);
            _results->hide();
            _results->deleteLater();
            _results = nullptr;
        }
        // With the pointer null and the signature empty, the next switch to the results builds
        // them afresh, even if the rows come out the same as before.
        _shownResults.clear();
        return;
    }
    const QString signature = resultsSignature();
    // The test on _results matters the first time, when there is no view to keep. Otherwise an
    // equal signature means the cards already show this state.
    if (_results && signature == _shownResults) return;
    _shownResults = signature;
    // The new view is complete before the old one leaves the column. The old one goes through
    // deleteLater here as well, since an install button on one of its cards may have started this
    // refresh.
    QWidget* fresh = _resultsView(widget());
    if (_results) {
        _column->removeWidget(_results);
        _results->hide();
        _results->deleteLater();
    }
    // Under the header and the (hidden) orb, above the stretch.
    _column->insertWidget(2, fresh);
    _results = fresh;
}

// Joins the values that decide how the results look. One idle row "a" at progress 0 with no text
// gives 0, 0, 0, 0, a, 0, 0 and an empty part. The control character between parts keeps
// neighbours apart, so "1" then "23" differs from "12" then "3". A value newly drawn by the
// results view belongs here too, or its change alone will not cause a rebuild.
QString DriversTab::resultsSignature() const {
    QStringList parts{QString::number(_module.installingAllDrivers()),
                      QString::number(_module.installAllDone()), QString::number(_module.installAllTotal()),
                      QString::number(_module.installRunning())};
    for (const DriversModule::Row& row : _module.driverUpdates()) {
        parts << row->id << QString::number(row->isInstalling) << QString::number(row->progress)
              << row->progressText;
    }
    return parts.join(QChar(0x1F));
}

// Stacks the actions, a notice naming unread sources, then either the "nothing to install" notice
// or the batch bar and the cards, in the module's row order.
QWidget* DriversTab::_resultsView(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("driverResultsView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(_resultsActions(view));
    const QStringList& unread = _module.driverAnalysisUnread();
    if (!unread.isEmpty()) {
        // The rows below are what the other sources gave: each source that could not be read is named.
        QWidget* notice = _infoBanner(namedIcon(QStringLiteral("warning"), kIncomplete),
                                      driverAnalysisIncompleteText(int(unread.size())) +
                                          QStringLiteral(" :\n") + unread.join(QLatin1Char('\n')),
                                      kIncomplete, view);
        notice->setObjectName(QStringLiteral("driversIncompleteNotice"));
        column->addWidget(notice);
    }
    // An empty list ends the view here. If sources went unread, the incomplete notice already
    // stands above, so the user sees both that nothing was found and that the search was partial.
    if (_module.driverUpdates().isEmpty()) {
        QWidget* notice =
            _infoBanner(namedIcon(QStringLiteral("check_circle"), kDriversGreen),
                        QStringLiteral("Aucun pilote prioritaire à installer."), kDriversGreen, view);
        notice->setObjectName(QStringLiteral("driversUpToDateNotice"));
        column->addWidget(notice);
        return view;
    }
    if (_module.installingAllDrivers()) {
        // The cast comes before the division: 1 of 4 gives 0.25, where integers would give 0. A
        // total of 0 yields nullopt and a sweeping bar instead of a division by zero.
        const int total = _module.installAllTotal();
        const std::optional<double> value =
            total > 0 ? std::optional<double>(double(_module.installAllDone()) / total) : std::nullopt;
        column->addWidget(thinBar(value, kDriversGreen, QStringLiteral("driversInstallAllBar"), view));
    }
    for (const DriversModule::Row& row : _module.driverUpdates()) column->addWidget(_updateCard(row, view));
    return view;
}

// "Nouvelle analyse" is offered even with no rows; the title and the two other buttons need at
// least one.
QWidget* DriversTab::_resultsActions(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("driverResultsActions"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QColor accent = _module.accentColor();
    const bool empty = _module.driverUpdates().isEmpty();
    if (!empty) {
        auto* title =
            makeLabel(QStringLiteral("Pilotes obsolètes détectés"), 14.5, palette::kText, QFont::Bold, bar);
        title->setObjectName(QStringLiteral("driversOutdatedTitle"));
        row->addWidget(title);
    }
    row->addStretch(1);
    row->addWidget(tabButton(
        QStringLiteral("Nouvelle analyse"), QStringLiteral("update"), accent,
        [this] { fireAndForget(_module._checkDriverUpdates(), kTabTag); },
        QStringLiteral("Relancer une analyse complète des pilotes"),
        QStringLiteral("driversNewAnalysisButton"), bar));
    if (empty) return bar;

    const bool batch = _module.installingAllDrivers();
    // The batch flag is tested as well as installRunning, so the button stays inert for the whole
    // batch whatever the latter answers between two rows.
    const bool inert = batch || _module.installRunning();
    const QString installAllLabel = batch ? QStringLiteral("Installation ") +
                                                QString::number(_module.installAllDone()) + QLatin1Char('/') +
                                                QString::number(_module.installAllTotal())
                                          : QStringLiteral("Installer tout");
    std::function<void()> installAll;
    // Left empty when inert, which is how tabButton knows to dim the button. During a batch the
    // label turns into a counter such as "Installation 1/4".
    if (!inert) installAll = [this] { fireAndForget(_module._installAllDriverUpdates(), kTabTag); };
    row->addWidget(tabButton(installAllLabel, QStringLiteral("download"), kDriversGreen,
                             std::move(installAll), QStringLiteral("Installer tous les pilotes en attente"),
                             QStringLiteral("driversInstallAllButton"), bar));
    // Given its action without looking at inert, so a restore point can be requested during an
    // install too.
    row->addWidget(tabButton(
        QStringLiteral("Point de restauration"), QStringLiteral("history"),
        withAlphaScaled(palette::kText, 0.9),
        [this] { fireAndForget(_module._createRestorePointNow(), kTabTag); },
        QStringLiteral("Créer un point de restauration avant installation"),
        QStringLiteral("driversRestorePointButton"), bar));
    return bar;
}

// Derives one of four looks from the row, tested in this order: installed, failed, installing,
// waiting. The border, icon and colour follow the same order and must stay in step.
QWidget* DriversTab::_updateCard(const DriversModule::Row& update, QWidget* parent) {
    const QColor accent = _module.accentColor();
    // The two final states are recognised by their text, so these literals must equal what the
    // module stores in progressText. If the wording changes on one side, a finished row falls back
    // to the waiting look and offers its button again.
    const bool installed = update->progressText == QStringLiteral("Installé");
    const bool failed = update->progressText == QStringLiteral("Échec");
    const bool installing = update->isInstalling;

    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("driverUpdateCard"));
    card->setProperty("rowId", update->id);
    const QColor edge = installed    ? withAlphaScaled(kDriversGreen, 0.35)
                        : failed     ? withAlphaScaled(kRed, 0.35)
                        : installing ? withAlphaScaled(accent, 0.45)
                                     : palette::kHairline;
    // The rule names the card itself. A bare one would cascade to the labels inside, which would
    // then get the card's border and background as well.
    card->setStyleSheet(
        QStringLiteral(
            "QFrame#driverUpdateCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(cssColor(palette::kCard), cssColor(edge)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    const QString iconName = installed    ? QStringLiteral("check")
                             : failed     ? QStringLiteral("error")
                             : installing ? QStringLiteral("download")
                                          : QStringLiteral("update");
    const QColor iconColor = installed ? kDriversGreen : failed ? kRed : accent;
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("driverStatusIcon"));
    // A pixmap cannot be asked which icon it shows, so the name is kept beside it.
    icon->setProperty("icon", iconName);
    icon->setFixedSize(30, 30);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                            .arg(cssColor(withAlphaScaled(iconColor, 0.12))));
    icon->setPixmap(namedIconPixmap(iconName, iconColor, 17, card->devicePixelRatioF()));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* name = makeLabel(update->name, 13.5, palette::kText, QFont::Bold, card);
    name->setObjectName(QStringLiteral("driverName"));
    name->setWordWrap(true);
    head->addWidget(name, 1);
    if (installed) {
        head->addWidget(
            badge(QStringLiteral("Installé"), kDriversGreen, QStringLiteral("driverInstalledBadge"), card), 0,
            Qt::AlignTop);
    } else if (!installing) {
        // Reached by waiting and by failed rows, so a failed install can be tried again from its
        // card.
        std::function<void()> install;
        if (!_module.installRunning()) {
            // The button holds the row weakly: it does not keep alive a row that a new analysis
            // has replaced, and a tap on such a row does nothing. Once locked, the shared pointer
            // is passed to the install.
            const std::weak_ptr<DriverUpdateInfo> row = update;
            install = [this, row] {
                if (const DriversModule::Row shown = row.lock())
                    fireAndForget(_module._installDriverUpdate(shown), kTabTag);
            };
        }
        head->addWidget(tabButton(QStringLiteral("Installer"), QStringLiteral("download"), kDriversGreen,
                                  std::move(install), QStringLiteral("Installer cette mise à jour complète"),
                                  QStringLiteral("driverInstallButton"), card),
                        0, Qt::AlignTop);
    }
    column->addLayout(head);

    auto* sourceRow = new QHBoxLayout;
    // The left margin of 40 is the 30 px icon plus the head's spacing of 10, which lines these
    // rows up under the driver's name.
    sourceRow->setContentsMargins(40, 2, 0, 2);
    sourceRow->setSpacing(10);
    sourceRow->addWidget(
        badge(update->sourceLabel, _sourceColor(update->source), QStringLiteral("driverSourceBadge"), card));
    sourceRow->addWidget(
        detailLine(QStringLiteral("Fournisseur : "),
                   update->provider.isEmpty() ? QStringLiteral("Non communiqué") : update->provider,
                   QStringLiteral("driverProvider"), card),
        1);
    column->addLayout(sourceRow);

    auto* details = new QVBoxLayout;
    details->setContentsMargins(40, 0, 0, 0);
    details->setSpacing(3);
    details->addWidget(detailLine(QStringLiteral("Composant : "),
                                  update->component.isEmpty() ? QStringLiteral("Système") : update->component,
                                  QStringLiteral("driverComponent"), card));
    details->addWidget(detailLine(
        QStringLiteral("Pilote actuel : "),
        orNotGiven(update->installedVersion) + QStringLiteral("  -  ") + orNotGiven(update->installedDate),
        QStringLiteral("driverInstalled"), card));
    details->addWidget(
        detailLine(QStringLiteral("Nouveau pilote : "),
                   orNotGiven(update->newVersion) + QStringLiteral("  -  ") + orNotGiven(update->newDate),
                   QStringLiteral("driverNew"), card));
    // A size of 0 or less gives no line at all rather than "0 Mo".
    if (update->sizeMb > 0) {
        details->addWidget(detailLine(QStringLiteral("Taille paquet : "),
                                      withUnit(QString::number(update->sizeMb), u"Mo"),
                                      QStringLiteral("driverSize"), card));
    }
    column->addLayout(details);

    // Shown while the row installs. Its progress and text are part of the results signature, so
    // each new stage rebuilds the view, this bar included.
    if (installing) {
        auto* progress = new QVBoxLayout;
        progress->setContentsMargins(40, 6, 0, 0);
        progress->setSpacing(5);
        progress->addWidget(thinBar(update->progress, accent, QStringLiteral("driverInstallProgress"), card));
        auto* text = makeLabel(update->progressText, 11, withAlphaScaled(accent, 0.95).lighter(125),
                               QFont::DemiBold, card);
        text->setObjectName(QStringLiteral("driverInstallText"));
        progress->addWidget(text);
        column->addLayout(progress);
    }
    return card;
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_drivers_tab.cpp"
