/*
 * Lists the programs that start with Windows, split into applications and startup tasks, and lets
 * each be switched on or off. The module's changed signal leads to refresh(), which snapshots the
 * state into _shown and, if it differs, rebuilds both the fixed top and the scrolling body. The
 * top counts both categories, while the body filters the entries down to the chosen one and
 * divides them into enabled and disabled groups. The chosen category is held by the module, so a
 * tap on the switch takes the same way round as new data: module, signal, refresh().
 */
#include "app/screens/boost/tabs/windows_settings/startup_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/windows_settings/windows_settings_module.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const char* const kStartupTag = "[BoostStartup]";

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(palette::kHairline)));
    return line;
}

// The small grey badge after a name: where the entry comes from, when that is not a Run value.
QString sourceBadge(const StartupEntry& entry) {
    // The locations are compared as exact text, so these literals must stay equal to what the
    // entries carry; any other spelling silently loses its badge.
    if (entry.location == QLatin1String("Application")) return QStringLiteral("Tâche");
    if (entry.location == QLatin1String("Dossier utilisateur") ||
        entry.location == QLatin1String("Dossier commun"))
        return QStringLiteral("Dossier");
    // An empty text means no badge, and _startupRow() then adds no label.
    return {};
}

// The sources Windows would not let be read: their programs are missing from the list, not absent.
QString unreadNote(const QStringList& sources) {
    // The names are joined with commas, so two sources X and Y read "Lecture impossible : X, Y."
    // before the advice. The caller has to check that the list is not empty, or the sentence would
    // name nothing.
    return QStringLiteral("Lecture impossible : ") + sources.join(QStringLiteral(", ")) +
           QStringLiteral(
               ". Les programmes de ces sources ne sont pas listés ; réessayez avec "
               "«\u00A0Actualiser\u00A0».");
}

// Makes the notes that stand above a list still on show. Wrapping is on because the list of unread
// sources can make the text longer than one line.
QLabel* noteLabel(const QString& text, const QString& objectName, QWidget* parent) {
    QLabel* note = makeLabel(text, 12, palette::kToneDanger, QFont::Normal, parent);
    note->setObjectName(objectName);
    note->setProperty("unreadable", true);
    note->setWordWrap(true);
    return note;
}

}  // namespace

// The closing refresh() fills the tab from the module's present state; from then on the signal
// drives it.
StartupTab::StartupTab(WindowsSettingsModule& module, QWidget* parent)
    : FixedTopTab(QStringLiteral("startupTab"), parent), _module(module), _accent(module.accentColor()) {
    connect(&module, &BoostTabModule::changed, this, &StartupTab::refresh);
    refresh();
}

void StartupTab::refresh() {
    // The chosen category is part of the snapshot. Without it, a tap on the category switch would
    // give an equal snapshot, and the list would not change.
    Shown now{_module.loadingStartup(), _module.startupEntries(), _module.showScriptStartupEntries(),
              _module.startupFailure(), _module.startupUnreadSources()};
    // An empty _shown differs from any snapshot, so the first call always builds.
    if (_shown == now) return;
    // Has to come before buildTop() and buildBody(), which both dereference _shown.
    _shown = now;
    setTop(buildTop());
    body()->setContent(buildBody());
}

QWidget* StartupTab::buildTop() {
    auto [top, column] =
        tabPage({.objectName = QStringLiteral("startupTop"), .bottom = 8, .spacing = 16}, this);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(_tabHeader(QStringLiteral("Démarrage Windows"),
                                 QStringLiteral("Gestion des programmes lancés à l'ouverture de session."),
                                 namedIcon(QStringLiteral("rocket"), _accent), _accent, top),
                      1);
    WindowsSettingsModule* module = &_module;
    // Stays empty during a load, which leaves the refresh button without an action until the list
    // has arrived.
    std::function<void()> reload;
    if (!_shown->loading) reload = [module] { fireAndForget(module->_loadStartupEntries(), kStartupTag); };
    QWidget* refreshButton = _hoverBtn(
        {withAlphaScaled(palette::kText, 0.06), palette::kText, withAlphaScaled(palette::kText, 0.12),
         namedIcon(QStringLiteral("update"), palette::kText), QStringLiteral("Actualiser"), reload,
         QStringLiteral("Rafraîchir la liste des programmes au démarrage")},
        top);
    refreshButton->setObjectName(QStringLiteral("startupRefreshButton"));
    refreshButton->setProperty("inert", !reload);
    header->addWidget(refreshButton, 0, Qt::AlignTop);
    column->addLayout(header);
    // Depends on the entries alone and not on the loading flag: if the module still holds entries
    // during a reload, the switch stays in place above the loader.
    if (!_shown->entries.isEmpty()) {
        // Counts over all entries, enabled or not, and whichever category is on show. With 12
        // entries of which 5 are scripts, the switch shows 7 applications and 5 tasks.
        int scripts = 0;
        for (const StartupEntry& entry : _shown->entries)
            if (WindowsSettingsModule::_isScriptStartupEntry(entry)) ++scripts;
        column->addWidget(_startupCategorySwitch(int(_shown->entries.size()) - scripts, scripts, top));
    }
    return top;
}

// Draws the two category segments side by side with their counts. It keeps no selection of its
// own: the highlight is read from the snapshot, and a tap only tells the module which category is
// wanted.
QWidget* StartupTab::_startupCategorySwitch(int applications, int scripts, QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("startupCategorySwitch"));
    bar->setStyleSheet(QStringLiteral("QFrame#startupCategorySwitch { background: %1; border: 1px solid %2;"
                                      " border-radius: 12px; }")
                           .arg(cssColor(palette::kCard), cssColor(palette::kHairline)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    WindowsSettingsModule* module = &_module;
    // This helper runs only inside this function, so it can capture by reference. The tap handler
    // within it outlives the call and therefore copies the module pointer and the flag.
    const auto segment = [&](const QString& key, const QString& label, int count, bool scriptCategory) {
        // The two segments pass opposite flags, so exactly one of them is current.
        const bool current = _shown->scripts == scriptCategory;
        auto* view = new TapRow(
            QString(), [module, scriptCategory] { module->setShowScriptStartupEntries(scriptCategory); },
            bar);
        view->setObjectName(key);
        view->setProperty("current", current);
        if (current) view->setRestingBackground(withAlphaScaled(_accent, 0.22));
        view->row()->setContentsMargins(12, 8, 12, 8);
        view->row()->setSpacing(8);
        view->row()->addStretch(1);
        QLabel* text =
            makeLabel(label, 12.5, current ? palette::kText : palette::kDimText, QFont::DemiBold, view);
        text->setObjectName(QStringLiteral("startupCategoryLabel"));
        view->row()->addWidget(text);
        QLabel* badge = makeLabel(QString::number(count), 10.5, current ? palette::kText : palette::kDimText,
                                  QFont::Bold, view);
        badge->setObjectName(QStringLiteral("startupCategoryCount"));
        badge->setAlignment(Qt::AlignCenter);
        // A minimum width keeps the badge from shrinking around a single digit.
        badge->setMinimumWidth(22);
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 1px 6px;")
                                 .arg(cssColor(current ? withAlphaScaled(_accent, 0.55)
                                                       : withAlphaScaled(palette::kText, 0.08))));
        view->row()->addWidget(badge);
        view->row()->addStretch(1);
        // The same stretch for both segments shares the width of the bar between them.
        row->addWidget(view, 1);
    };
    segment(QStringLiteral("startupCategoryApplications"), QStringLiteral("Applications"), applications,
            false);
    segment(QStringLiteral("startupCategoryScripts"), QStringLiteral("Tâches au démarrage"), scripts, true);
    return bar;
}

// Chooses between the loader, the three kinds of empty result and the list. The order matters:
// loading comes first, and for an empty list a failure of the whole reading outranks the sources
// left unread. "Aucune entrée trouvée." is reached only when there is neither.
QWidget* StartupTab::buildBody() {
    auto [content, column] = tabPage({.top = 8});
    // True when at least one source could not be read, so whatever is listed may be incomplete.
    const bool partial = !_shown->unreadSources.isEmpty();
    if (_shown->loading) {
        auto* loader = new Loader(QStringLiteral("Lecture du registre..."), content);
        loader->setObjectName(QStringLiteral("startupLoader"));
        column->addSpacing(24);
        column->addWidget(loader);
    } else if (_shown->entries.isEmpty() && _shown->failure) {
        // A failed reading is no answer: never "nothing starts with Windows".
        column->addWidget(
            _unreadableText(unreadSentence(QStringLiteral("Impossible de lire les programmes de démarrage"),
                                           *_shown->failure),
                            QStringLiteral("startupUnreadable"), content));
    } else if (_shown->entries.isEmpty() && !partial) {
        column->addWidget(
            _emptyText(QStringLiteral("Aucune entrée trouvée."), QStringLiteral("startupEmpty"), content));
    } else if (_shown->entries.isEmpty()) {
        // Nothing was found, but some sources stayed closed, so their names are shown instead of a
        // claim that no program starts with Windows.
        column->addWidget(_unreadableText(unreadNote(_shown->unreadSources),
                                          QStringLiteral("startupUnreadSources"), content));
    } else {
        // The entries read are shown; the sources that were not are named above them, so the list never
        // looks complete.
        if (partial)
            column->addWidget(noteLabel(unreadNote(_shown->unreadSources),
                                        QStringLiteral("startupUnreadSources"), content));
        // Entries together with a failure are left from an earlier reading. This note is
        // independent of the one above, so both can appear.
        if (_shown->failure)
            column->addWidget(
                noteLabel(QStringLiteral("Impossible de relire les programmes de démarrage : la "
                                         "liste affichée est celle de la lecture précédente."),
                          QStringLiteral("startupUnreadable"), content));
        // Filtered with the same test that buildTop() counts with, so the length of the list
        // agrees with the number on the current segment.
        QList<StartupEntry> chosen;
        for (const StartupEntry& entry : _shown->entries)
            if (WindowsSettingsModule::_isScriptStartupEntry(entry) == _shown->scripts) chosen << entry;
        if (chosen.isEmpty()) {
            // The category can be empty while the other one has entries. With unread sources the
            // wording covers only the sources that were read; otherwise it says plainly that none
            // was found.
            const QString none =
                partial
                    ? (_shown->scripts ? QStringLiteral("Aucune tâche au démarrage parmi les sources lues.")
                                       : QStringLiteral("Aucune application au démarrage parmi les "
                                                        "sources lues."))
                    : (_shown->scripts ? QStringLiteral("Aucune tâche au démarrage trouvée.")
                                       : QStringLiteral("Aucune application au démarrage trouvée."));
            column->addWidget(_emptyText(none, QStringLiteral("startupCategoryEmpty"), content));
        } else {
            column->addWidget(_buildStartupEntriesList(chosen, content));
        }
    }
    column->addStretch(1);
    return content;
}

// Splits the chosen entries into an enabled group above a disabled one. The caller passes at least
// one entry, so at least one group is built.
QWidget* StartupTab::_buildStartupEntriesList(const QList<StartupEntry>& entries, QWidget* parent) {
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("startupEntriesList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QList<StartupEntry> enabled;
    QList<StartupEntry> disabled;
    // The conditional picks the target list and the entry is appended to it, which keeps the given
    // order within each half. A on, B off, C on gives A and C enabled, B disabled.
    for (const StartupEntry& entry : entries) (entry.enabled ? enabled : disabled) << entry;
    if (!enabled.isEmpty()) column->addWidget(group(enabled, true, list));
    // The extra gap belongs between two groups, so it is left out when only one exists.
    if (!enabled.isEmpty() && !disabled.isEmpty()) column->addSpacing(6);
    if (!disabled.isEmpty()) column->addWidget(group(disabled, false, list));
    return list;
}

// Builds a labelled panel for entries that share one state. The enabled flag is given and not read
// from the entries, so the caller must have sorted them first; a mixed list would show some
// switches in the wrong position.
QWidget* StartupTab::group(const QList<StartupEntry>& entries, bool enabled, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(enabled ? QStringLiteral("startupGroupEnabled")
                               : QStringLiteral("startupGroupDisabled"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QColor tone = enabled ? kStateGreen : kStateAmber;
    auto* label = new QHBoxLayout;
    label->setSpacing(6);
    auto* icon = new QLabel(box);
    icon->setFixedSize(13, 13);
    // The icon is rendered for the pixel ratio of the screen, so that it stays sharp on scaled
    // displays.
    icon->setPixmap(namedIconPixmap(enabled ? QStringLiteral("bolt") : QStringLiteral("pause"), tone, 13,
                                    box->devicePixelRatioF()));
    label->addWidget(icon);
    QLabel* caption = _caption(enabled ? QStringLiteral("Actifs") : QStringLiteral("Désactivés"), tone, box);
    caption->setObjectName(QStringLiteral("startupGroupLabel"));
    label->addWidget(caption);
    auto* count =
        makeLabel(QString::number(entries.size()), 10.5, withAlphaScaled(tone, 0.7), QFont::DemiBold, box);
    label->addWidget(count);
    label->addStretch(1);
    column->addLayout(label);

    auto* panel = new QFrame(box);
    panel->setObjectName(QStringLiteral("startupPanel"));
    // Naming the panel in the selector keeps its border and background off the frames and labels
    // inside it, which are QFrames too.
    panel->setStyleSheet(
        QStringLiteral("QFrame#startupPanel { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(cssColor(palette::kCard), cssColor(palette::kHairline)));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(0);
    for (int i = 0; i < entries.size(); ++i) {
        // Dividers go between rows and never above the first: three rows get two dividers.
        if (i > 0) rows->addWidget(divider(panel));
        rows->addWidget(_startupRow(entries[i], enabled, panel));
    }
    column->addWidget(panel);
    return box;
}

// Lays out the state icon, the name with its optional source badge, the command under it and the
// switch. Colour, icon and the switch's starting position all come from the enabled flag passed by
// group().
QWidget* StartupTab::_startupRow(const StartupEntry& entry, bool enabled, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("startupRow"));
    row->setProperty("entryName", entry.name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    const QColor tone = enabled ? kStateGreen : kStateAmber;
    line->addWidget(
        _iconTile(namedIcon(enabled ? QStringLiteral("bolt") : QStringLiteral("pause"), tone), tone, 32, row),
        0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    // A disabled entry keeps its name readable but faded, at 0.55 of the text colour.
    auto* name =
        new ShrinkingLabel(entry.name, 13, enabled ? palette::kText : withAlphaScaled(palette::kText, 0.55),
                           QFont::DemiBold, row);
    name->setObjectName(QStringLiteral("startupName"));
    nameLine->addWidget(name);
    const QString badgeText = sourceBadge(entry);
    if (!badgeText.isEmpty()) {
        QLabel* badge = makeLabel(badgeText, 10, kStateGrey, QFont::DemiBold, row);
        badge->setObjectName(QStringLiteral("startupSourceBadge"));
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px; padding: 1px 6px;")
                                 .arg(cssColor(withAlphaScaled(kStateGrey, 0.16))));
        nameLine->addWidget(badge, 0, Qt::AlignVCenter);
    }
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    auto* command = new ShrinkingLabel(entry.command, 11, palette::kDimText, QFont::Normal, row);
    command->setObjectName(QStringLiteral("startupCommand"));
    // Commands are often longer than the row, so the tooltip gives the full text.
    command->setToolTip(entry.command);
    texts->addWidget(command);
    line->addLayout(texts, 1);

    WindowsSettingsModule* module = &_module;
    // The handler holds a copy of the entry, since the lists it came from are locals of the
    // building functions and are gone when the switch is used. It passes on the new position; the
    // row moves to the other group only when the module reports a change and refresh() rebuilds
    // the list.
    auto* toggle = new ToggleSwitch(
        enabled, kStateGreen,
        [module, entry](bool on) { fireAndForget(module->switchStartupEntry(entry, on), kStartupTag); }, row);
    toggle->setObjectName(QStringLiteral("startupSwitch"));
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_startup_tab.cpp"
