/*
 * Lists the drives as cards with their used space and an optimise button. The constructor lays out
 * the header and ties refresh to two signals, the storage module's own and that of its shared
 * readings, since a card mixes data from both. refresh turns the state into a text key and, when
 * it differs from the last one, builds the whole card list anew and swaps it in; cards are not
 * updated in place. Presses go to the module, and what they change comes back through those
 * signals. The module is held by reference and must outlive the tab.
 */
#include "app/screens/boost/tabs/storage/disks_tab.h"

#include "app/common/async.h"
#include "app/models/system_info.h"
#include "app/screens/boost/shared/system_readings.h"
#include "app/screens/boost/tabs/storage/storage_module.h"
#include "app/widgets/icons.h"
#include "app/widgets/palette.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

constexpr const char* kTag = "[BoostDisks]";
const QColor kViolet(0x9B, 0x6B, 0xFF);
const QColor kBlue(0x3B, 0x82, 0xF6);
const QColor kRed(0xEF, 0x44, 0x44);
// Above this share of used space a drive's bar turns red.
constexpr double kFullDrivePercent = 85.0;

}  // namespace

DisksTab::DisksTab(StorageModule& module, QWidget* parent) : QScrollArea(parent), _module(module) {
    setUpTabScroll(this, QStringLiteral("disksTab"), QStringLiteral("disksViewport"),
                   QStringLiteral("disksList"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("disksList"));
    _column = tabColumn(content, {.top = 20, .bottom = 20, .spacing = 16});
    _column->addWidget(
        _tabHeader(QStringLiteral("Disques & stockage"),
                   QStringLiteral("Affiche l'occupation et l'optimisation adaptée à chaque lecteur."),
                   namedIcon(QStringLiteral("disk"), kViolet), kViolet, content));
    _column->addStretch(1);
    // _cards takes widget() as the parent of the list it builds, so the content has to be set
    // before the first refresh.
    setWidget(content);
    refresh();
    connect(&_module, &StorageModule::changed, this, &DisksTab::refresh);
    connect(&_module.readings(), &SharedTabState::changed, this, &DisksTab::refresh);
}

void DisksTab::refresh() {
    const SystemReadings& readings = _module.readings();
    // The key opens with the state of the reading, so that waiting, failure and an empty list
    // differ even though none of them has a drive to add. A reading that came in without failure
    // gives 1|-; here.
    QString key =
        QStringLiteral("%1|%2;")
            .arg(readings.systemInfoRead())
            .arg(readings.systemInfoFailure() ? readings.systemInfoFailure()->why : QStringLiteral("-"));
    for (const DiskUsageInfo& disk : _module.readings().disks()) {
        // One entry per drive, such as C:|1000|250|1|0; for a measured drive of 1000 bytes with
        // 250 free and no optimisation running. Any further value drawn on a card that can change
        // must be added here, or the card keeps showing the old one.
        key += QStringLiteral("%1|%2|%3|%4|%5;")
                   .arg(disk.drive)
                   .arg(disk.totalBytes)
                   .arg(disk.freeBytes)
                   .arg(disk.sized)
                   .arg(_module.isOptimizing(disk.drive));
    }
    if (_cardsView && key == _cardsKey) return;
    _cardsKey = key;
    QWidget* fresh = _cards();
    if (_cardsView) {
        // The old list is still a child of the content after replaceWidget, so it is hidden at
        // once instead of lingering behind the new one. Its deletion waits for the event loop,
        // because a button inside that list may be what led to this refresh.
        _column->replaceWidget(_cardsView, fresh);
        _cardsView->hide();
        _cardsView->deleteLater();
    } else {
        // Index 1 lies between the header and the closing stretch, so the constructor must have
        // added both before it calls refresh.
        _column->insertWidget(1, fresh);
    }
    _cardsView = fresh;
}

// Fills a new list: one card per drive, or a single message when there are none. The message is
// chosen in a fixed order, failure first, then the loader, then no drive found. A list that has
// drives is drawn as cards even when a failure is recorded.
QWidget* DisksTab::_cards() {
    auto* cards = new QWidget(widget());
    cards->setObjectName(QStringLiteral("diskCards"));
    auto* column = new QVBoxLayout(cards);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const SystemReadings& readings = _module.readings();
    if (readings.disks().isEmpty()) {
        // "No drive" only from a reading that came in: before it the list is on its way, after a
        // failed one it is unknown.
        if (const std::optional<ReadFailure>& failure = readings.systemInfoFailure()) {
            // The cause, and a new try only where one can help: the list is read again every few seconds.
            QString said = QStringLiteral("Impossible de lire les disques : ") + failure->why.trimmed();
            // Closes the cause with a full stop if it lacks one, so the next sentence can follow:
            // "Accès refusé" becomes "Accès refusé." and then " Nouvel essai dans quelques
            // secondes." when a retry can help.
            if (!said.endsWith(QLatin1Char('.'))) said += QLatin1Char('.');
            if (failure->retryHelps) said += QStringLiteral(" Nouvel essai dans quelques secondes.");
            auto* unreadable = makeLabel(said, 13, palette::kToneDanger, QFont::Normal, cards);
            unreadable->setWordWrap(true);
            unreadable->setObjectName(QStringLiteral("diskUnreadable"));
            column->addWidget(unreadable);
            // A cause that a new try cannot mend may be mended by the user (PowerShell allowed again):
            // the list is then read again at their word, not only at the next tick.
            StorageModule* module = &_module;
            auto* actions = new QHBoxLayout;
            // Offered on every failure, whether or not retryHelps is set.
            QWidget* reread = _hoverBtn(
                {withAlphaScaled(palette::kText, 0.06), palette::kText, withAlphaScaled(palette::kText, 0.12),
                 namedIcon(QStringLiteral("update"), palette::kText), QStringLiteral("Relire"),
                 [module] { module->rereadDisks(); }, QStringLiteral("Lire à nouveau la liste des lecteurs")},
                cards);
            reread->setObjectName(QStringLiteral("diskRereadButton"));
            actions->addWidget(reread);
            actions->addStretch(1);
            column->addLayout(actions);
        } else if (!readings.systemInfoRead()) {
            auto* loader = new Loader(QStringLiteral("Lecture des disques..."), cards);
            loader->setObjectName(QStringLiteral("diskLoader"));
            column->addWidget(loader);
        } else {
            auto* none = makeLabel(QStringLiteral("Aucun disque détecté"), 13, palette::kDimText,
                                   QFont::Normal, cards);
            none->setObjectName(QStringLiteral("diskNone"));
            column->addWidget(none);
        }
        return cards;
    }
    for (int i = 0; i < _module.readings().disks().size(); ++i) column->addWidget(_diskCard(i, cards));
    return cards;
}

// `index` must lie within the current list, which the loop in _cards guarantees. The drive's data
// is copied, so the card does not depend on the list once it is built.
QWidget* DisksTab::_diskCard(int index, QWidget* parent) {
    const DiskUsageInfo disk = _module.readings().disks()[index];
    const bool optimizing = _module.isOptimizing(disk.drive);
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("diskCard"));
    card->setAccessibleName(disk.drive);
    // The selector names this one frame, so the labels inside, which are QFrames too, get no
    // border or background of their own. The name in it must match the object name set above.
    card->setStyleSheet(
        QStringLiteral("QFrame#diskCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(cssColor(palette::kCard), cssColor(palette::kHairline)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(namedIconLabel(QStringLiteral("storage"), kViolet, 18, card));
    auto* name = makeLabel(QStringLiteral("Lecteur ") + disk.drive, 14, palette::kText, QFont::Bold, card);
    name->setObjectName(QStringLiteral("diskTitle"));
    title->addWidget(name);
    title->addStretch(1);
    // The callback outlives this function. A reference captured by reference refers to the module
    // itself, not to this local name, so it stays valid; the drive letter comes from a local copy
    // and is therefore captured by value.
    StorageModule& module = _module;
    const QString drive = disk.drive;
    // While the drive is being optimised the button changes icon and text and gets an empty
    // function, so a press has no second run to start.
    QWidget* optimise = _hoverBtn(
        {withAlphaScaled(kViolet, 0.16), kViolet, withAlphaScaled(kViolet, 0.26),
         namedIcon(optimizing ? QStringLiteral("hourglass") : QStringLiteral("magic_wand"), kViolet),
         optimizing ? QStringLiteral("Optimisation...") : QStringLiteral("Optimiser"),
         optimizing ? std::function<void()>() : std::function<void()>([&module, drive] {
             fireAndForget(module._optimizeDrive(drive), kTag);
         }),
         QStringLiteral("Lancer l'optimisation du lecteur ") + disk.drive},
        card);
    optimise->setObjectName(QStringLiteral("diskOptimizeButton"));
    title->addWidget(optimise);
    column->addLayout(title);

    if (optimizing) {
        // The module is asked whether the drive is being optimised, not how far it has got, so the
        // bar is given no share.
        auto* running = new ThinBar(std::nullopt, kViolet, 4, card);
        running->setObjectName(QStringLiteral("diskOptimizingBar"));
        column->addWidget(running);
        column->addWidget(makeLabel(QStringLiteral("Optimisation en cours en temps réel..."), 11,
                                    palette::kDimText, QFont::Normal, card));
    }

    // The title row and its button are already on the card, so a drive of unknown size can still
    // be optimised.
    if (!disk.sized) {
        // No bar and no figures: an empty drive and a drive Windows would not measure look alike.
        auto* unknown =
            makeLabel(QStringLiteral("Occupation inconnue — Windows n'a pas donné la taille de ce "
                                     "lecteur."),
                      11.5, palette::kDimText, QFont::Normal, card);
        unknown->setObjectName(QStringLiteral("diskUnknown"));
        unknown->setWordWrap(true);
        column->addWidget(unknown);
        return card;
    }
    // The percentage is divided by 100 for the bar, while the limit is compared with the
    // percentage itself: 90 gives a bar of 0.9 in red, and exactly 85 stays blue.
    const double used = disk.usedPercent();
    auto* bar = new ThinBar(used / 100.0, used > kFullDrivePercent ? kRed : kBlue, 8, card);
    bar->setObjectName(QStringLiteral("diskUsageBar"));
    column->addWidget(bar);
    auto* figures = new QHBoxLayout;
    auto* usedLabel = makeLabel(disk.usedFormatted() + QStringLiteral(" utilisés"), 11.5, palette::kDimText,
                                QFont::Normal, card);
    usedLabel->setObjectName(QStringLiteral("diskUsed"));
    auto* freeLabel = makeLabel(disk.freeFormatted() + QStringLiteral(" libres"), 11.5, palette::kDimText,
                                QFont::Normal, card);
    freeLabel->setObjectName(QStringLiteral("diskFree"));
    figures->addWidget(usedLabel);
    figures->addStretch(1);
    figures->addWidget(freeLabel);
    column->addLayout(figures);
    return card;
}

}  // namespace vantrel::boosttabs
