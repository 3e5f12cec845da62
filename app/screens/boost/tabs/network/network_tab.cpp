/*
 * Draws tab 6 from a snapshot of its module: refresh() copies what the module's getters say into a
 * Shown, and a snapshot equal to the last one leaves the page alone. Otherwise build() makes a
 * whole new page, either a loader or the header, the warning banner and the repair, throttling and
 * details cards. The cards take their state from _shown and use the module for actions only, each
 * tap starting one of its coroutines through fireAndForget. What an action changes comes back
 * through the module's changed() signal, which runs refresh() again.
 */
#include "app/screens/boost/tabs/network/network_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/shared/cleaning_state.h"
#include "app/screens/boost/tabs/network/network_module.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// Goes with every fireAndForget call in this file, so the coroutines started from the tab share
// one tag.
const char* const kTabTag = "[BoostNetwork]";

// The text of the banner that stays on the loaded page, in addition to the question the module
// asks before the tab first shows.
const QString kWarningText = QStringLiteral(
    "Section réservée au dépannage réseau. Si vous ne savez pas ce que vous faites, n'utilisez pas ces "
    "options. Elles sont appliquées à vos risques et périls, peuvent perturber les jeux, VPN ou services en "
    "ligne, et Vantrel ne peut pas être tenu responsable des effets produits sur votre connexion.");

}  // namespace

// The cleaner's state is a shared object with its own signal, so the tab listens to it as well as
// to the module. The closing refresh() draws the first page without waiting for either signal.
NetworkTab::NetworkTab(NetworkModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("networkTab"), parent), _module(module), _accent(module.accentColor()) {
    connect(&module, &BoostTabModule::changed, this, &NetworkTab::refresh);
    connect(&module.cleaning(), &SharedTabState::changed, this, &NetworkTab::refresh);
    refresh();
}

void NetworkTab::refresh() {
    // Every value the cards show has to be copied here: one read straight from the module would
    // not count in the comparison below, and its change alone would not redraw the page.
    Shown now;
    now.loading = _module.loadingNetwork();
    now.info = _module.networkInfo();
    now.infoFailure = _module.networkInfoFailure();
    now.throttlingDisabled = _module.networkThrottlingDisabled();
    now.throttlingFailure = _module.networkThrottlingFailure();
    now.cleaning = _module.cleaning().cleaning();
    // An empty _shown equals no snapshot, so the first call always builds, even when the module
    // still holds nothing but defaults.
    if (_shown == now) return;
    // Stored before build() runs, because build() and the cards dereference _shown without
    // checking it.
    _shown = now;
    setContent(build());
}

QWidget* NetworkTab::build() {
    // A running load hides the whole page, earlier details and repair buttons included. The cards
    // return with the first snapshot that has loading false.
    if (_shown->loading) return _tabLoader(QStringLiteral("Chargement..."), QStringLiteral("networkLoader"));
    auto [list, column] = tabPage({.spacing = 16});
    column->addWidget(_tabHeader(
        QStringLiteral("Réseau & latence"),
        QStringLiteral("Outils de réparation et réglages réseau utiles pour la stabilité et le ping."),
        namedIcon(QStringLiteral("network"), _accent), _accent, list));
    QWidget* warning =
        _infoBanner(namedIcon(QStringLiteral("warning"), kStateAmber), kWarningText, kStateAmber, list);
    warning->setObjectName(QStringLiteral("networkWarningPanel"));
    // The banner's own gap below it would double the column's spacing.
    warning->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(warning);
    column->addWidget(repairCard(list));

    column->addWidget(throttlingCard(list));
    column->addWidget(detailsCard(list));
    column->addStretch(1);
    return list;
}

// Builds the card of the throttling setting: the toggle row, then a note with the cause when the
// setting could not be read.
QWidget* NetworkTab::throttlingCard(QWidget* parent) {
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The callbacks capture this pointer and not the tab, so a coroutine started by a tap needs
    // nothing from the widgets. The module has to outlive the rows that hold it.
    NetworkModule* module = &_module;
    const QString title = QStringLiteral("Désactiver le Network Throttling");
    // The switch states that throttling is disabled, so its value goes to setNetworkThrottling()
    // without being inverted: on means true, throttling off. An empty optional is the unknown
    // state, for which the last callback reads the setting again instead of writing it.
    QWidget* throttling = _toggleRow(
        {title, QStringLiteral("Priorité maximale au réseau"),
         namedIcon(QStringLiteral("speed"), palette::kText), _shown->throttlingDisabled,
         QStringLiteral("Windows limite le réseau pour économiser des ressources. Le désactiver "
                        "améliore le ping."),
         [module](bool disabled) { fireAndForget(module->setNetworkThrottling(disabled), kTabTag); }, true,
         [module] { fireAndForget(module->readNetworkThrottlingAgain(), kTabTag); }},
        rows);
    throttling->setObjectName(QStringLiteral("throttlingRow"));
    column->addWidget(throttling);
    // Why the setting is unknown, without a tap.
    QList<UnreadRow> unread;
    // Both conditions count. Before any reading has ended the state is unknown but there is no
    // failure to explain, so the list stays empty; once a state is known, no cause is listed
    // either.
    if (!_shown->throttlingDisabled && _shown->throttlingFailure)
        unread.append({title, *_shown->throttlingFailure});
    // A null result means there is no note to add to the column.
    if (QLabel* note =
            _unreadRowsNote(unread, 1, QStringLiteral("Cliquez sur le réglage pour le relire."), rows))
        column->addWidget(note);
    return _card(
        {rows, _accent, namedIcon(QStringLiteral("bolt"), _accent),
         QStringLiteral("Réglages pour réduire le ping en jeu"), QStringLiteral("Optimisations avancées")},
        parent);
}

// Builds the repair card from a table, one row per entry in the order listed. A new repair needs
// an entry with its own key and a callback made by one of the two helpers below.
QWidget* NetworkTab::repairCard(QWidget* parent) {
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    NetworkModule* module = &_module;
    // Returns the tap callback for one repair. The inner lambda copies `which`, since the
    // parameter is gone by the time the user taps.
    const auto repair = [module](NetworkModule::Repair which) {
        return [module, which] { fireAndForget(module->runRepair(which), kTabTag); };
    };
    // The same for the two adapter rows: false puts only the adapter's DNS back to automatic, true
    // resets the whole adapter.
    const auto adapter = [module](bool full) {
        return [module, full] { fireAndForget(module->resetAdapter(full), kTabTag); };
    };
    const QString networkTag = QStringLiteral("Action réseau");
    const QString adapterTag = QStringLiteral("Action carte");
    // The key identifies a row independently of its French title, so the wording can change
    // without touching it. It is a bare pointer and must point to a string literal.
    struct Row {
        const char* key;
        QString title;
        QString subtitle;
        QString tooltip;
        QString tag;
        QString icon;
        std::function<void()> tap;
    };
    const QList<Row> table = {
        {"flushDns", QStringLiteral("Flush DNS"), QStringLiteral("Vider le cache de résolution DNS"),
         QStringLiteral("Résout les problèmes d'accès aux sites web"), networkTag, QStringLiteral("broom"),
         repair(NetworkModule::Repair::FlushDns)},
        {"resetWinsock", QStringLiteral("Reset Winsock"),
         QStringLiteral("Réinitialiser le catalogue Winsock"),
         QStringLiteral("Répare les problèmes de connexion profonds"), networkTag, QStringLiteral("plug"),
         repair(NetworkModule::Repair::Winsock)},
        {"resetTcpIp", QStringLiteral("Reset TCP/IP"), QStringLiteral("Réinitialiser la pile TCP/IP"),
         QStringLiteral("Répare les problèmes d'attribution IP"), networkTag, QStringLiteral("route"),
         repair(NetworkModule::Repair::TcpIp)},
        {"resetAdapterDns", QStringLiteral("Remettre le DNS en auto"),
         QStringLiteral("Choisir la carte à remettre en DNS automatique"),
         QStringLiteral("Remet uniquement les DNS IPv4 et IPv6 en automatique sur l'adaptateur sélectionné."),
         adapterTag, QStringLiteral("globe"), adapter(false)},
        {"resetAdapter", QStringLiteral("Remettre à zéro une carte réseau"),
         QStringLiteral("Choisir la carte à réinitialiser"),
         QStringLiteral("Remet le DNS en auto, tente de restaurer les propriétés avancées et redémarre "
                        "l'adaptateur sélectionné."),
         adapterTag, QStringLiteral("network"), adapter(true)},
    };
    // Every row gets the cleaner's state from the snapshot. When the cleaner starts or ends, the
    // snapshot differs and all the rows are made anew with the other value.
    for (const Row& row : table) {
        QWidget* view = _cleanRow({row.title, row.subtitle, namedIcon(row.icon, palette::kText), row.tooltip,
                                   row.tag, row.tap, _shown->cleaning},
                                  rows);
        view->setProperty("repair", QString::fromLatin1(row.key));
        column->addWidget(view);
    }
    return _card({rows, _accent, namedIcon(QStringLiteral("wrench"), _accent),
                  QStringLiteral("Réinitialisez les composants réseau en cas de problème"),
                  QStringLiteral("Outils de réparation")},
                 parent);
}

QWidget* NetworkTab::detailsCard(QWidget* parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // "..." waits for a reading; after a failed one it would read as still loading, so the rows say
    // nothing and the card says why.
    const QString missing = _shown->infoFailure ? QStringLiteral("—") : QStringLiteral("...");
    // The placeholder stands in only for a key absent from the map; a key stored with an empty
    // text shows that empty text. With "ip" as the sole key and no failure, the address shows and
    // the other three rows read "...". Capturing `missing` by reference is fine because the lambda
    // is used only inside this method.
    const auto value = [this, &missing](const char* key) {
        return _shown->info.value(QString::fromLatin1(key), missing);
    };
    // The keys here and in the rows below must match those the module fills in its map, or the row
    // keeps its placeholder for good.
    column->addWidget(_netRow(QStringLiteral("Adresse IP"), value("ip"), body));
    column->addWidget(_netRow(QStringLiteral("Passerelle"), value("gateway"), body));
    column->addWidget(_netRow(QStringLiteral("DNS"), value("dns"), body));
    column->addWidget(_netRow(QStringLiteral("Adaptateur"), value("adapter"), body));
    if (_shown->infoFailure) {
        auto* unreadable =
            makeLabel(unreadSentence(QStringLiteral("Impossible de lire les informations réseau"),
                                     *_shown->infoFailure),
                      12, palette::kToneDanger, QFont::Normal, body);
        unreadable->setObjectName(QStringLiteral("networkInfoUnreadable"));
        unreadable->setWordWrap(true);
        column->addSpacing(6);
        column->addWidget(unreadable);
    }
    column->addSpacing(10);
    NetworkModule* module = &_module;
    auto* actions = new QHBoxLayout;
    // _loadNetwork() reads the details and the throttling setting together, so this button can
    // also settle an unknown toggle in the card above.
    QWidget* reload =
        _hoverBtn({withAlphaScaled(palette::kText, 0.06), palette::kText,
                   withAlphaScaled(palette::kText, 0.12), namedIcon(QStringLiteral("update"), palette::kText),
                   QStringLiteral("Actualiser"), [module] { fireAndForget(module->_loadNetwork(), kTabTag); },
                   QStringLiteral("Rafraîchir les informations réseau")},
                  body);
    reload->setObjectName(QStringLiteral("networkRefreshButton"));
    actions->addWidget(reload);
    actions->addStretch(1);
    column->addLayout(actions);
    return _card({body, _accent, namedIcon(QStringLiteral("info"), _accent),
                  QStringLiteral("Détails de la connexion actuelle"), QStringLiteral("Informations réseau")},
                 parent);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_network_tab.cpp"
