/*
 * Shows the PC's configuration and memory modules from readings held outside the view. refresh()
 * compares those readings with the copies kept from the last build and, when something differs,
 * stores the new values and replaces the whole page with one made by _tabDashboard(). The page is
 * drawn from the copies, so what is on screen and what the next refresh() compares against are the
 * same data. The static helpers at the end turn raw figures and failures into the French texts of
 * the cards and the summary line.
 */
#include "app/screens/boost/tabs/overview/overview_tab.h"

#include "app/common/number_text.h"
#include "app/screens/boost/shared/system_readings.h"
#include "app/screens/boost/tabs/overview/overview_module.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// Makes a rounded card. The style is tied to the object name because QLabel is itself a QFrame: a
// plain QFrame rule would also draw the border and background around each label inside the card.
// The name therefore has to be usable as a style sheet id.
QFrame* panel(const QString& objectName, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(objectName, cssColor(palette::kCard), cssColor(palette::kHairline)));
    return frame;
}

// A one-pixel line between two rows, drawn by its background colour at a fixed height.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(palette::kHairline)));
    return line;
}

}  // namespace

// The scroll area is set up first, then the signal is connected, and the direct refresh() puts up
// the first page from whatever the readings hold at that moment.
OverviewTab::OverviewTab(OverviewModule& module, QWidget* parent) : QScrollArea(parent), _module(module) {
    setUpTabScroll(this, QStringLiteral("overviewTab"), QStringLiteral("overviewViewport"),
                   QStringLiteral("overviewList"));
    connect(&module, &BoostTabModule::changed, this, &OverviewTab::refresh);
    refresh();
}

void OverviewTab::refresh() {
    const SystemReadings& readings = _module.readings();
    // _built covers the first call. Before anything is read, the readings may equal the members'
    // defaults (no configuration, no modules, not loaded, no failure), and without the flag the
    // view would return here and stay blank instead of showing its loaders.
    if (_built && _shownConfig == readings.pcConfig() && _shownModules == readings.ramModules() &&
        _shownModulesLoaded == readings.ramModulesLoaded() &&
        _shownModulesFailure == readings.ramModulesFailure()) {
        return;
    }
    _built = true;
    // All four copies are taken before the page is built, since _tabDashboard() reads them and not
    // the readings.
    _shownConfig = readings.pcConfig();
    _shownModules = readings.ramModules();
    _shownModulesLoaded = readings.ramModulesLoaded();
    _shownModulesFailure = readings.ramModulesFailure();
    // takeWidget() hands the old page back to the caller, and returns null on the first build.
    // Left in place, it would be deleted at once by setWidget(); deleteLater() waits for the event
    // loop, so code still running in one of its widgets can finish.
    QWidget* old = takeWidget();
    if (old) old->deleteLater();
    _content = _tabDashboard();
    setWidget(_content);
}

// Builds the page in two sections that fill independently: the configuration may already be listed
// while the memory section still shows its loader, or the other way round.
QWidget* OverviewTab::_tabDashboard() {
    auto [list, column] = tabPage({.objectName = QStringLiteral("overviewList")});
    const QColor accent = _module.accentColor();

    column->addWidget(_sectionTitle(QStringLiteral("CONFIGURATION SYSTÈME"), list));
    // The loader stays until a refresh() brings a configuration; the three rows below dereference
    // the optional and rely on this test.
    if (!_shownConfig) {
        auto* loader = new Loader(QStringLiteral("Chargement de la configuration..."), list);
        loader->setObjectName(QStringLiteral("overviewConfigLoader"));
        column->addWidget(loader);
    } else {
        auto* card = panel(QStringLiteral("overviewConfigCard"), list);
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(16, 6, 16, 6);
        rows->setSpacing(0);
        auto* board = _configRow(namedIcon(QStringLiteral("motherboard"), accent),
                                 QStringLiteral("Carte mère"), _shownConfig->motherboard, card);
        board->setObjectName(QStringLiteral("configRow_motherboard"));
        auto* cpu = _configRow(namedIcon(QStringLiteral("cpu"), accent), QStringLiteral("Processeur (CPU)"),
                               _shownConfig->cpu, card);
        cpu->setObjectName(QStringLiteral("configRow_cpu"));
        auto* gpu = _configRow(namedIcon(QStringLiteral("gpu"), accent),
                               QStringLiteral("Carte graphique (GPU)"), _shownConfig->gpu, card);
        gpu->setObjectName(QStringLiteral("configRow_gpu"));
        rows->addWidget(board);
        rows->addWidget(divider(card));
        rows->addWidget(cpu);
        rows->addWidget(divider(card));
        rows->addWidget(gpu);
        column->addWidget(card);
    }

    column->addSpacing(10);
    column->addWidget(_sectionTitle(QStringLiteral("MÉMOIRE RAM"), list));
    // An empty list has three meanings, told apart in this order: not loaded yet gives the loader,
    // loaded with a failure gives its cause, loaded without one says that no information is
    // available. A list with modules is shown as cards whatever the other two values are.
    if (_shownModules.isEmpty()) {
        if (!_shownModulesLoaded) {
            auto* loader = new Loader(QStringLiteral("Chargement des informations RAM..."), list);
            loader->setObjectName(QStringLiteral("overviewRamLoader"));
            column->addWidget(loader);
        } else if (_shownModulesFailure) {
            // Windows would not say what is installed: that is no "nothing installed", and the reason is
            // the user's only lead.
            auto* unread =
                makeLabel(ramUnreadText(*_shownModulesFailure), 12, palette::kDimText, QFont::Normal, list);
            unread->setObjectName(QStringLiteral("overviewRamUnread"));
            unread->setWordWrap(true);
            column->addWidget(unread);
        } else {
            // The reading ended without a module reported: say so rather than spin for as long as the
            // screen is open.
            auto* none =
                makeLabel(QStringLiteral("Aucune information sur les barrettes mémoire n'est disponible."),
                          12, palette::kDimText, QFont::Normal, list);
            none->setObjectName(QStringLiteral("overviewRamEmpty"));
            column->addWidget(none);
        }
    } else {
        // Each card gets its position in the list as well as its module, since the title is
        // numbered from that position.
        auto* cards = new QWidget(list);
        cards->setObjectName(QStringLiteral("ramModuleCards"));
        auto* flow = new FlowLayout(cards, 12);
        for (int i = 0; i < _shownModules.size(); ++i)
            flow->addWidget(moduleCard(_shownModules[i], i, cards));
        column->addWidget(cards);

        auto* summary = new QWidget(list);
        auto* row = new QHBoxLayout(summary);
        row->setContentsMargins(0, 4, 0, 0);
        row->setSpacing(8);
        auto* icon = new QLabel(summary);
        icon->setFixedSize(15, 15);
        // The pixmap is asked for at the screen's pixel ratio so that the icon stays sharp on
        // scaled displays while taking 15 logical pixels.
        icon->setPixmap(namedIconPixmap(QStringLiteral("info"), accent, 15, devicePixelRatioF()));
        row->addWidget(icon);
        // The summary is computed from the same copied list as the cards, so its total and count
        // agree with them.
        auto* text = makeLabel(ramSummaryText(_shownModules), 12, withAlphaScaled(palette::kText, 0.8),
                               QFont::DemiBold, summary);
        text->setObjectName(QStringLiteral("ramSummary"));
        row->addWidget(text, 1);
        column->addWidget(summary);
    }
    column->addStretch(1);
    return list;
}

// Builds the card of one module: a header with slot number and memory type, then one line per
// property. The reference line is left out when there is no part number, whereas the other lines
// are always present.
QWidget* OverviewTab::moduleCard(const RamModuleInfo& module, int index, QWidget* parent) {
    const QColor accent = _module.accentColor();
    auto* card = panel(QStringLiteral("ramModuleCard"), parent);
    // A fixed width keeps the cards equal whatever their texts; longer values wrap inside their
    // row.
    card->setFixedWidth(260);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(card);
    icon->setFixedSize(16, 16);
    icon->setPixmap(namedIconPixmap(QStringLiteral("memory"), accent, 16, card->devicePixelRatioF()));
    header->addWidget(icon);
    // The number is the place in the list plus one, so index 0 reads "Slot 1". It is not the bank
    // label Windows reports, which has its own line at the bottom of the card.
    auto* slot = makeLabel(QStringLiteral("Slot ") + QString::number(index + 1), 13, palette::kText,
                           QFont::Bold, card);
    slot->setObjectName(QStringLiteral("ramSlotTitle"));
    header->addWidget(slot, 1);
    auto* badge = makeLabel(module.memoryType, 10, accent, QFont::Bold, card);
    badge->setObjectName(QStringLiteral("ramTypeBadge"));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px; padding: 2px 7px;")
                             .arg(cssColor(withAlphaScaled(accent, 0.15))));
    header->addWidget(badge);
    column->addLayout(header);
    column->addSpacing(6);

    // Used for the manufacturer and the bank label, where an empty text becomes "N/A". The memory
    // type and the format are shown as they come.
    const auto orNa = [](const QString& text) { return text.isEmpty() ? QStringLiteral("N/A") : text; };
    column->addWidget(_ramDetailRow(QStringLiteral("Capacité"), capacityText(module.capacityBytes), card));
    column->addWidget(_ramDetailRow(QStringLiteral("Fréquence"), speedText(module.speedMhz), card));
    column->addWidget(_ramDetailRow(QStringLiteral("Fabricant"), orNa(module.manufacturer), card));
    column->addWidget(_ramDetailRow(QStringLiteral("Format"), module.formFactor, card));
    if (!module.partNumber.isEmpty()) {
        // A part number is one long word ("CMK16GX4M2B3200C16"), wider than the card leaves it: it may
        // go on at the next line anywhere rather than be cut at the card's edge.
        QString breakable;
        // A zero-width space after each character gives the label a place to wrap without showing
        // anything, and the last one is removed since nothing follows it. "ABC" becomes five
        // characters: three letters with two invisible breaks between them. Code that compares the
        // label's text with the part number has to allow for them.
        for (const QChar c : module.partNumber) breakable.append(c).append(QChar(0x200B));
        breakable.chop(1);
        column->addWidget(_ramDetailRow(QStringLiteral("Référence"), breakable, card));
    }
    column->addWidget(_ramDetailRow(QStringLiteral("Emplacement"), orNa(module.bankLabel), card));
    return card;
}

// Makes a section heading. The letter spacing is added to a copy of the label's font, which is
// then set again, so the size and weight chosen by makeLabel are kept.
QWidget* OverviewTab::_sectionTitle(const QString& text, QWidget* parent) {
    auto* label = makeLabel(text, 11, withAlphaScaled(palette::kText, 0.45), QFont::Bold, parent);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    label->setObjectName(QStringLiteral("sectionTitle"));
    return label;
}

// Lays out one configuration line: an icon tile on the left, the label above its value on the
// right. The value can be selected with the mouse, so a user can copy the name of a component.
QWidget* OverviewTab::_configRow(const QIcon& icon, const QString& label, const QString& value,
                                 QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(12);
    auto* tile = new QLabel(row);
    tile->setFixedSize(34, 34);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                            .arg(cssColor(withAlphaScaled(palette::kText, 0.05))));
    // Drawn at 18 logical pixels and centred in the 34-pixel tile, which leaves 8 pixels on each
    // side.
    tile->setPixmap(icon.pixmap(QSize(18, 18), row->devicePixelRatioF()));
    layout->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* labelView = makeLabel(label, 11, palette::kDimText, QFont::Normal, row);
    auto* valueView = makeLabel(value, 13.5, palette::kText, QFont::DemiBold, row);
    valueView->setObjectName(QStringLiteral("configValue"));
    valueView->setWordWrap(true);
    valueView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(labelView);
    texts->addWidget(valueView);
    // The texts take all the width the tile leaves, which gives a long value room before it wraps.
    layout->addLayout(texts, 1);
    return row;
}

// Lays out one label and value pair of a memory card. The object name is built from the visible
// label, for example "ramDetail_Format", so rewording a label also renames its row.
QWidget* OverviewTab::_ramDetailRow(const QString& label, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ramDetail_") + label);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    // "Emplacement" fills its column: a gap keeps it off its value.
    layout->setSpacing(6);
    auto* labelView = makeLabel(label, 11.5, palette::kDimText, QFont::Normal, row);
    // The same label width in every row makes the values line up in one column down the card.
    labelView->setFixedWidth(85);
    auto* valueView = makeLabel(value, 12, palette::kText, QFont::Normal, row);
    valueView->setObjectName(QStringLiteral("ramDetailValue"));
    valueView->setWordWrap(true);
    // Beside the value's first line when a long value takes two.
    layout->addWidget(labelView, 0, Qt::AlignTop);
    layout->addWidget(valueView, 1);
    return row;
}

QString OverviewTab::ramUnreadText(const ReadFailure& failure) {
    // The cause may arrive with its own full stops. They are stripped so that the sentence ends
    // with exactly one: "Accès refusé." loses its dot here and gets one back below.
    QString why = failure.why.trimmed();
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);
    // Tested after the stripping, so a cause made only of dots or spaces also falls back to the
    // general wording.
    if (why.isEmpty()) why = QStringLiteral("la lecture a échoué");
    QString text = QStringLiteral("Impossible de lire les barrettes mémoire : ") + why + QLatin1Char('.');
    // The modules are read once, when the screen opens.
    if (failure.retryHelps) text += QStringLiteral(" Nouvel essai à la prochaine ouverture du Mode Boost.");
    return text;
}

qint64 OverviewTab::roundedGiB(qint64 bytes) {
    return qint64(std::floor(double(bytes) / 1073741824.0 + 0.5));
}

// A size or speed Windows gave none of that reads is 0 in the probe's record: a dash, not "0 Go".
QString OverviewTab::capacityText(qint64 bytes) {
    // Anything below 1 counts as unknown, negative values included. 8589934592 bytes divide to
    // exactly 8 and give the figure 8 with the unit "Go".
    return bytes < 1 ? QStringLiteral("—") : withUnit(QString::number(roundedGiB(bytes)), u"Go");
}

// Follows the same rule as capacityText(): a speed below 1 is unknown and shows as a dash.
QString OverviewTab::speedText(int mhz) {
    return mhz < 1 ? QStringLiteral("—") : withUnit(QString::number(mhz), u"MHz");
}

// Sums the bytes first and rounds once, in capacityText(), so rounding errors do not add up: two
// modules of 1.5 GiB total 3, whereas rounding each one first would give 4.
QString OverviewTab::ramSummaryText(const QList<RamModuleInfo>& modules) {
    // Also protects the call to front() below, which needs at least one module.
    if (modules.isEmpty()) return {};
    // One module of unknown size makes the total unknown.
    qint64 total = 0;
    for (const RamModuleInfo& m : modules) {
        // Resetting the total to 0 makes capacityText() print the dash. With one module of 8 GiB
        // and one of unknown size the line starts "Total : —" rather than claiming 8 Go, and still
        // counts two modules.
        if (m.capacityBytes < 1) {
            total = 0;
            break;
        }
        total += m.capacityBytes;
    }
    const RamModuleInfo& first = modules.front();
    // Two DDR4 modules of 8589934592 bytes at 3200 MHz add up to 17179869184 bytes, shown as 16
    // Go, and the count of 2 adds the plural "s" to "barrette". A single module leaves the word in
    // the singular.
    return QStringLiteral("Total : ") + capacityText(total) + QLatin1Char(' ') + first.memoryType +
           QStringLiteral(" @ ") + speedText(first.speedMhz) + QStringLiteral(" • ") +
           QString::number(modules.size()) + QStringLiteral(" barrette") +
           (modules.size() >= 2 ? QStringLiteral("s") : QString());
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_overview_tab.cpp"
