/*
 * Lists the saved states of the PC and lets the user create, restore, delete and reload them, with
 * the work itself left to the module. The module's changed signal leads to refresh(), which
 * compares four values with their _shown... copies and, if one differs, rebuilds the whole page
 * from the new copies. The buttons start module tasks without waiting for them; the page changes
 * when the module next signals. The constructor asks for the first load last, once the tab is
 * connected and already has a page.
 */
#include "app/screens/boost/tabs/safety/backups_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/safety/safety_module.h"
#include "app/screens/boost/tabs/safety/safety_parts.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>

namespace vantrel::boosttabs {

using namespace boostview;
using namespace safetyparts;

namespace {

// Goes to fireAndForget() with each task started here: create, reload, restore and delete.
const char* const kBackupsTag = "[BoostScreen]";

}  // namespace

// The module is held by reference and must outlive the tab. The order matters: connected first,
// the tab also hears a change signalled while requestFirstBackupsLoad() is still running, and the
// refresh before it gives the tab a page to show in the meantime.
BackupsTab::BackupsTab(SafetyModule& module, QWidget* parent) : QScrollArea(parent), _module(module) {
    setUpTabScroll(this, QStringLiteral("backupsTab"), QStringLiteral("backupsTabViewport"),
                   QStringLiteral("backupsTabList"));
    connect(&module, &BoostTabModule::changed, this, &BackupsTab::refresh);
    refresh();
    module.requestFirstBackupsLoad();
}

// Turns the creation time into the tile's second line, with a suffix if a Windows restore point
// was made too. The time counts from its clock's epoch, which has to be the Unix epoch that
// QDateTime expects. The cast cuts off what is below a millisecond: 1,500,700 µs become 1500 ms.
QString BackupsTab::dateLine(const BoostBackupEntry& entry) {
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(entry.createdAt.time_since_epoch()).count();
    QString line = _fmtDate(QDateTime::fromMSecsSinceEpoch(ms));
    if (entry.hasRestorePoint) line += QStringLiteral("  +  point de restauration Windows");
    return line;
}

// Compares the list by its contents, so a reload that brings back the same backups does not
// rebuild the page on their account. _built forces the first build, when the module's values may
// equal the members' initial ones.
void BackupsTab::refresh() {
    if (_built && _shownBackups == _module.backups() && _shownLoading == _module.backupsLoading() &&
        _shownRead == _module.backupsRead() && _shownCreating == _module.creatingBackup()) {
        return;
    }
    _built = true;
    // The copies are updated before the build, because the cards read them and not the module.
    _shownBackups = _module.backups();
    _shownLoading = _module.backupsLoading();
    _shownRead = _module.backupsRead();
    _shownCreating = _module.creatingBackup();
    // Read while the old page is still in place, since taking it out changes the scroll bar's
    // range.
    const int scrolled = verticalScrollBar()->value();
    QWidget* old = takeWidget();
    // Deleted later, not now: the click that led here may come from a button of this page, and its
    // handler, with the backup it captured, has to live until it returns.
    if (old) old->deleteLater();
    setWidget(_tabSauvegardes());
    verticalScrollBar()->setValue(scrolled);
}

// Puts the three cards in a column. The first is the same on each build; the second follows
// _shownCreating, and the third the list with its loading and read flags.
QWidget* BackupsTab::_tabSauvegardes() {
    auto [list, column] = tabPage({.objectName = QStringLiteral("backupsTabList"), .top = 24, .spacing = 16});
    column->addWidget(_tabHeader(
        QStringLiteral("Sauvegardes"),
        QStringLiteral(
            "Avant chaque optimisation, Vantrel prend une photo de votre système. Un seul clic remet tout "
            "comme avant si quelque chose ne vous convient pas."),
        namedIcon(QStringLiteral("backup"), palette::kToneInfo), palette::kToneInfo, list));
    column->addSpacing(4);
    column->addWidget(_whatIsSavedCard(list));
    column->addWidget(_createBackupCard(list));
    column->addWidget(_backupListCard(list));
    column->addStretch(1);
    return list;
}

// Fixed texts, independent of the module's state and of any one backup. If what a backup captures
// changes, the bullets and the count of 16 services have to be changed here by hand.
QWidget* BackupsTab::_whatIsSavedCard(QWidget* parent) {
    QFrame* card = _outlinedCard(palette::kToneInfo, parent);
    card->setObjectName(QStringLiteral("whatIsSavedCard"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->addWidget(cardHeading(QStringLiteral("info"), palette::kToneInfo,
                                  QStringLiteral("Ce qu'une sauvegarde contient"), card));
    auto* bullets = new QVBoxLayout;
    bullets->setSpacing(8);
    bullets->setContentsMargins(2, 0, 0, 0);
    for (const QString& text : {
             QStringLiteral(
                 "Toutes les clés du registre Windows que Vantrel peut modifier (performances, effets "
                 "visuels, jeu, télémétrie, réseau, GPU)."),
             QStringLiteral(
                 "L'état exact de 16 services Windows (SysMain, WSearch, DiagTrack, Xbox, etc.) avec leur "
                 "mode de démarrage."),
             QStringLiteral(
                 "Le plan d'alimentation actif (Équilibré, Performances, Économie ou plan Vantrel)."),
             QStringLiteral(
                 "Un point de restauration Windows officiel en parallèle (droits administrateur requis)."),
         }) {
        // What a save will hold, not what one holds: plain bullets, no ticks.
        bullets->addWidget(_bulletLine(QStringLiteral("bullet"), palette::kToneInfo, text, card));
    }
    column->addLayout(bullets);
    auto* footnote =
        makeLabel(QStringLiteral("Tout est stocké localement dans %LOCALAPPDATA%\\Vantrel\\Backups. "
                                 "Aucune donnée n'est envoyée sur Internet."),
                  11, withAlphaScaled(palette::kText, 0.45), QFont::Normal, card);
    footnote->setObjectName(QStringLiteral("whatIsSavedFootnote"));
    // Italics are set on a copy of the font, which takes effect only when it is handed back.
    QFont font = footnote->font();
    font.setItalic(true);
    footnote->setFont(font);
    footnote->setWordWrap(true);
    column->addWidget(footnote);
    return card;
}

// Offers a new backup, and shows that one is being made for as long as _shownCreating is set.
QWidget* BackupsTab::_createBackupCard(QWidget* parent) {
    QFrame* card = _outlinedCard(palette::kToneSuccess, parent);
    card->setObjectName(QStringLiteral("createBackupCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(iconTile(QStringLiteral("add"), palette::kToneSuccess, 40, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(
        makeLabel(QStringLiteral("Créer une nouvelle sauvegarde"), 14, palette::kText, QFont::Bold, card));
    texts->addWidget(
        bodyText(QStringLiteral("Recommandé avant chaque session de boost importante."), card, 12));
    row->addLayout(texts, 1);
    SafetyModule* module = &_module;
    // One value decides the icon, the caption, the action and whether the button is enabled, so
    // they cannot disagree within a build.
    const bool creating = _shownCreating;
    // While a backup is being made the button gets an empty action as well as being disabled, so a
    // second one cannot be started from it. The empty std::function is spelled out because both
    // arms of the conditional need a common type, to which the lambda then converts.
    QWidget* button = toneButton(
        creating ? QStringLiteral("hourglass") : QStringLiteral("save"),
        creating ? QStringLiteral("Création...") : QStringLiteral("Sauvegarder"), palette::kToneSuccess,
        creating ? std::function<void()>()
                 : [module] { fireAndForget(module->_createBackupNow(), kBackupsTag); },
        QStringLiteral("Capture le registre, les services et le plan d'alimentation"), card);
    button->setObjectName(QStringLiteral("createBackupButton"));
    button->setEnabled(!creating);
    row->addWidget(button, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    return card;
}

// Shows one of four bodies, and the first that applies wins: a spinner while loading, a note that
// the list was not read yet, a note that there are no backups, or the tiles.
QWidget* BackupsTab::_backupListCard(QWidget* parent) {
    QFrame* card = _outlinedCard(palette::kToneInfo, parent);
    card->setObjectName(QStringLiteral("backupListCard"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(cardHeading(QStringLiteral("history"), palette::kToneInfo,
                               QStringLiteral("Sauvegardes disponibles"), card),
                   1);
    SafetyModule* module = &_module;
    QWidget* reload = iconButton(
        QStringLiteral("refresh"), palette::kToneInfo,
        _shownLoading ? std::function<void()>()
                      : [module] { fireAndForget(module->_refreshBackups(), kBackupsTag); },
        QStringLiteral("Actualiser la liste"), card);
    reload->setObjectName(QStringLiteral("refreshBackupsButton"));
    // Disabled during a load, in step with its empty action above, so loads do not pile up from
    // repeated clicks.
    reload->setEnabled(!_shownLoading);
    top->addWidget(reload, 0, Qt::AlignVCenter);
    column->addLayout(top);

    // Loading comes before the list itself: backups already known give way to the spinner until
    // the load ends.
    if (_shownLoading) {
        auto* loader = new QWidget(card);
        loader->setObjectName(QStringLiteral("backupsLoader"));
        auto* row = new QHBoxLayout(loader);
        row->setContentsMargins(0, 10, 0, 10);
        row->addStretch(1);
        row->addWidget(new Spinner(loader, 20, palette::kToneInfo));
        row->addStretch(1);
        column->addWidget(loader);
    } else if (!_shownRead && _shownBackups.isEmpty()) {
        // Not read yet (or the reading failed, which its message says): no claim that there is none.
        auto* unread = bodyText(QStringLiteral("Liste des sauvegardes pas encore lue."), card, 12);
        unread->setObjectName(QStringLiteral("backupsUnread"));
        column->addWidget(unread);
    } else if (_shownBackups.isEmpty()) {
        // The list has been read by the time this is reached, as the branch above takes an empty
        // list that was not. Entries are shown even with the read flag unset: two backups and no
        // completed read give two tiles.
        auto* empty = bodyText(
            QStringLiteral(
                "Aucune sauvegarde pour le moment. Cliquez sur Sauvegarder ci-dessus pour en créer une."),
            card, 12);
        empty->setObjectName(QStringLiteral("backupsEmpty"));
        column->addWidget(empty);
    } else {
        auto* tiles = new QVBoxLayout;
        tiles->setSpacing(8);
        for (const BoostBackupEntry& entry : _shownBackups) tiles->addWidget(_buildBackupTile(entry, card));
        column->addLayout(tiles);
    }
    return card;
}

// Draws one backup in one of three states. One that holds nothing gets the caution icon and a bold
// warning; one with gaps gets the same icon and a sentence naming them; a whole one gets the info
// icon and no extra line.
QWidget* BackupsTab::_buildBackupTile(const BoostBackupEntry& entry, QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("backupTile"));
    // All tiles share one object name, so this property is what tells which backup a tile stands
    // for.
    tile->setProperty("backupId", entry.id);
    // The name in the selector keeps the border to the tile itself; its labels are QFrames too and
    // would otherwise each get one.
    tile->setStyleSheet(
        QStringLiteral("QFrame#backupTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(cssColor(withAlphaScaled(palette::kText, 0.025)), cssColor(palette::kHairline)));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    const bool empty = entry.holdsNothing();
    // Gaps are not looked up for an empty backup, so a tile carries one warning at most and
    // `whole` needs both tests.
    const QStringList gaps = empty ? QStringList() : backupGaps(entry);
    const bool whole = !empty && gaps.isEmpty();
    row->addWidget(
        iconTile(QStringLiteral("history"), whole ? palette::kToneInfo : palette::kToneCaution, 34, tile), 0,
        Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* label = makeLabel(entry.label, 13, palette::kText, QFont::Bold, tile);
    label->setObjectName(QStringLiteral("backupLabel"));
    label->setWordWrap(true);
    texts->addWidget(label);
    auto* date = makeLabel(dateLine(entry), 11.5, palette::kDimText, QFont::Normal, tile);
    date->setObjectName(QStringLiteral("backupDate"));
    texts->addWidget(date);
    if (empty) {
        auto* warning =
            makeLabel(nothingToRestoreText(entry), 11.5, palette::kToneCaution, QFont::DemiBold, tile);
        warning->setObjectName(QStringLiteral("backupIncomplete"));
        warning->setWordWrap(true);
        texts->addWidget(warning);
    } else if (!gaps.isEmpty()) {
        auto* partial = makeLabel(QStringLiteral("Sauvegarde partielle. ") + notSavedSentence(gaps), 11.5,
                                  palette::kToneCaution, QFont::Normal, tile);
        partial->setObjectName(QStringLiteral("backupGaps"));
        partial->setWordWrap(true);
        texts->addWidget(partial);
    }
    row->addLayout(texts, 1);

    // The handlers below copy the entry. `entry` refers into _shownBackups, which the next refresh
    // overwrites, so a captured reference could dangle by the time of the click.
    SafetyModule* module = &_module;
    // Both buttons stay on every tile, so the list keeps one shape; a backup that holds nothing answers
    // its restore with the line its tile already shows.
    QWidget* restore = iconButton(
        QStringLiteral("restore"), palette::kToneSuccess,
        [module, entry] { fireAndForget(module->_restoreBackup(entry), kBackupsTag); },
        QStringLiteral("Restaurer"), tile);
    restore->setObjectName(QStringLiteral("restoreBackupButton"));
    row->addWidget(restore, 0, Qt::AlignVCenter);
    // The tile does not remove itself: it stays until the module's list has changed and refresh()
    // builds the page without it.
    QWidget* remove = iconButton(
        QStringLiteral("trash"), palette::kToneDanger,
        [module, entry] { fireAndForget(module->_deleteBackup(entry), kBackupsTag); },
        QStringLiteral("Supprimer"), tile);
    remove->setObjectName(QStringLiteral("deleteBackupButton"));
    row->addWidget(remove, 0, Qt::AlignVCenter);
    return tile;
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_backups_tab.cpp"
