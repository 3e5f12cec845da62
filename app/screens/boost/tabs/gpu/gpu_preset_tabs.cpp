/*
 * Builds the NVIDIA and AMD tuning pages, one class serving both according to its vendor. A change
 * in the module discards the page and builds a new one from the module's state, so the widgets
 * have nothing to keep in step; the scroll position is carried over. The page methods describe
 * their preset cards and action buttons as plain argument structs, which helpers common to both
 * vendors turn into widgets. Taps go back to the module through a guarded pointer. When the module
 * reports the other vendor's card alone, the presets stay visible but are blurred and locked.
 */
#include "app/screens/boost/tabs/gpu/gpu_preset_tabs.h"

#include "app/common/async.h"
#include "app/platform/windows_facilities.h"
#include "app/screens/boost/tabs/gpu/gpu_presets_module.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QGraphicsBlurEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const char* const kTag = "[GpuPresets]";

// Also the colour of a confirmed outcome in messageLine, on the AMD page too, so a change here
// reaches beyond the NVIDIA look.
const QColor kNvidiaGreen{0x76, 0xB9, 0x00};
const QColor kAmdRed{0xED, 0x1C, 0x24};
const QColor kAmber{0xFF, 0xB0, 0x20};
const QColor kAlertRed{0xF0, 0x4A, 0x4A};
const QColor kEsportCyan{0x00, 0xC8, 0xF0};
const QColor kEsportOrange{0xFF, 0x7A, 0x1A};
const QColor kBalancedBlue{0x4A, 0x90, 0xE2};

// Texts for the card; nothing here applies the settings they describe, so they have to be kept in
// line with what the preset really writes. The list is built on first use and handed out by
// reference. Positions 4, 5 and 6 are replaced by nvidiaPerformanceLines, so a line inserted
// before them shifts that mapping.
const QStringList& nvidiaEsportLines() {
    static const QStringList k = {
        QStringLiteral("Puissance GPU : Préférer perf. max."),
        QStringLiteral("Frame limiter NVIDIA : OFF"),
        QStringLiteral("File de rendu : contrôlée par le jeu"),
        QStringLiteral("Filtrage texture : Haute performance"),
        QStringLiteral("Optimisations filtrage : Activées"),
        QStringLiteral("Biais LOD négatif : Autorisé"),
        QStringLiteral("Optimisation trilinéaire : Activée"),
        QStringLiteral("G-SYNC / VRR : non forcé"),
        QStringLiteral("V-Sync : non forcé"),
        QStringLiteral("Cache shader : Illimité"),
        QStringLiteral("Optim. multithread : ON"),
    };
    return k;
}

// Starts from the Esport lines and rewrites the three on texture filtering, so the other eight of
// the eleven stay common to both cards. The lambda lets the list be edited once and then kept
// const.
const QStringList& nvidiaPerformanceLines() {
    static const QStringList k = [] {
        // A copy: QStringList detaches at the first write, so the Esport list keeps its own lines.
        QStringList lines = nvidiaEsportLines();
        lines[4] = QStringLiteral("Optimisations filtrage : Désactivées");
        lines[5] = QStringLiteral("Biais LOD négatif : Clamp");
        lines[6] = QStringLiteral("Optimisation trilinéaire : Désactivée");
        return lines;
    }();
    return k;
}

// Thirteen lines against nine in each of the two other AMD lists. The cards still line up, because
// the stretch at the end of presetCard takes the difference in height.
const QStringList& amdEsportLines() {
    static const QStringList k = {
        QStringLiteral("SCLK deep sleep (amdkmdap) : désactivé"),
        QStringLiteral("PCIe deep sleep (amdkmdap) : désactivé"),
        QStringLiteral("Power gating GPU : partiellement désactivé"),
        QStringLiteral("Power gating VRAM PLL : désactivé"),
        QStringLiteral("Power gating DRM/DMA : désactivé"),
        QStringLiteral("HAGS (RDNA DX12/Vulkan) : activé"),
        QStringLiteral("TDR driver : 10 s (anti-crash PSO)"),
        QStringLiteral("Anti-Lag+ : activé (RDNA3+)"),
        QStringLiteral("Mode Compute : activé"),
        QStringLiteral("VRAM Full-Performance State : activé"),
        QStringLiteral("Clock Stretching : désactivé"),
        QStringLiteral("V-Sync : non forcé"),
        QStringLiteral("Frame limiter : désactivé"),
    };
    return k;
}

// Its last four lines are word for word those of amdPerformanceLines, so a change to one of these
// shared settings has to be made in both lists.
const QStringList& amdBalancedLines() {
    static const QStringList k = {
        QStringLiteral("SCLK deep sleep : gestion adaptative"),
        QStringLiteral("PCIe deep sleep : gestion adaptative"),
        QStringLiteral("Power gating GPU : gestion adaptative"),
        QStringLiteral("Power gating mémoire PLL : gestion adaptative"),
        QStringLiteral("Power gating DRM/DMA : gestion adaptative"),
        QStringLiteral("HAGS (RDNA DX12/Vulkan) : activé"),
        QStringLiteral("TDR driver : 10 s (anti-crash PSO)"),
        QStringLiteral("V-Sync : non forcé"),
        QStringLiteral("Frame limiter : désactivé"),
    };
    return k;
}

// The Performance preset writes the same power-saving values as Équilibré (deep sleep and power gating
// left to the driver), so its five power lines say what those values do rather than "désactivé".
const QStringList& amdPerformanceLines() {
    static const QStringList k = {
        QStringLiteral("SCLK deep sleep (amdkmdap) : gestion adaptative"),
        QStringLiteral("PCIe deep sleep (amdkmdap) : gestion adaptative"),
        QStringLiteral("Power gating GPU (amdkmdap) : gestion adaptative"),
        QStringLiteral("Power gating mémoire PLL : gestion adaptative"),
        QStringLiteral("Power gating DRM/DMA (atikmpag) : gestion adaptative"),
        QStringLiteral("HAGS (RDNA DX12/Vulkan) : activé"),
        QStringLiteral("TDR driver : 10 s (anti-crash PSO)"),
        QStringLiteral("V-Sync : non forcé"),
        QStringLiteral("Frame limiter : désactivé"),
    };
    return k;
}

// A card of the preset row: a tap selects it (the caller passes no onTap while it may not).
class PresetCardFrame final : public QFrame {
public:
    // The cursor is chosen from the member, since the parameter of nearly the same name has been
    // moved from by then. WA_Hover makes the frame repaint as the pointer enters and leaves, which
    // the :hover rule set by presetCard needs.
    PresetCardFrame(std::function<void()> onTap, QWidget* parent) : QFrame(parent), _onTap(std::move(onTap)) {
        setAttribute(Qt::WA_Hover);
        setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    // Acts on release, and only inside the card, so a press that is dragged off it is cancelled.
    // The tap may lead to refresh, which schedules this very card for deletion; nothing after the
    // call touches it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Draws one preset for either vendor: icon and badge, title, subtitle, a rule, then the feature
// lines. A card can be without a tap for two reasons: a run in progress, handled here through
// busy, or a locked page, where the caller leaves onTap empty.
QWidget* presetCard(const PresetCardArgs& args, QWidget* parent) {
    auto* card = new PresetCardFrame(args.busy ? std::function<void()>() : args.onTap, parent);
    card->setObjectName(QStringLiteral("presetCard"));
    // The short preset name and the selection are kept as properties, so a card can be found
    // without relying on its displayed title.
    card->setProperty("preset", args.preset);
    card->setProperty("selected", args.isSelected);
    card->setAccessibleName(args.title);
    const QColor border = args.isSelected ? args.color : palette::kHairline;
    // A selected card has a 2 px border in its full colour and keeps that colour under the
    // pointer; another has a 1 px hairline and takes on its colour at 0.45 while hovered. The
    // selector carries the object name so that the frames and labels inside do not inherit the
    // border.
    card->setStyleSheet(
        QStringLiteral("QFrame#presetCard { background: %1; border: %2px solid %3; border-radius: 12px; }"
                       " QFrame#presetCard:hover { border-color: %4; }")
            .arg(cssColor(args.isSelected ? withAlphaScaled(args.color, 0.10) : palette::kBoostPanel))
            .arg(args.isSelected ? 2 : 1)
            .arg(cssColor(border),
                 cssColor(args.isSelected ? args.color : withAlphaScaled(args.color, 0.45))));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    // The icon and the badge share the first line, so the title keeps the card's whole width.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* tile = new QLabel(card);
    tile->setFixedSize(30, 30);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; border: none;")
                            .arg(cssColor(withAlphaScaled(args.color, 0.14))));
    tile->setPixmap(namedIconPixmap(args.icon, args.color, 16, card->devicePixelRatioF()));
    header->addWidget(tile);
    header->addStretch(1);
    // Being in force wins over being selected: a card that is both shows "ACTUEL" and no check
    // mark. Its selection can still be read from the border and the tinted background.
    if (args.isCurrent) {
        auto* badge = makeLabel(QStringLiteral("ACTUEL"), 10, args.color, QFont::Bold, card);
        badge->setObjectName(QStringLiteral("presetCurrentBadge"));
        badge->setStyleSheet(
            QStringLiteral("background: %1; border: none; border-radius: 5px; padding: 2px 7px;")
                .arg(cssColor(withAlphaScaled(args.color, 0.15))));
        header->addWidget(badge, 0, Qt::AlignVCenter);
    } else if (args.isSelected) {
        auto* check = new QLabel(card);
        check->setObjectName(QStringLiteral("presetSelectedCheck"));
        check->setFixedSize(20, 20);
        check->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        check->setPixmap(
            namedIconPixmap(QStringLiteral("check_circle"), args.color, 20, card->devicePixelRatioF()));
        header->addWidget(check, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);
    column->addSpacing(10);
    auto* title = makeLabel(args.title, 14, palette::kText, QFont::Bold, card);
    title->setObjectName(QStringLiteral("presetTitle"));
    title->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(6);
    auto* subtitle = makeLabel(args.subtitle, 11.5, withAlphaScaled(args.color, 0.95), QFont::DemiBold, card);
    subtitle->setObjectName(QStringLiteral("presetSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(10);
    auto* rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cssColor(palette::kHairline)));
    column->addWidget(rule);
    column->addSpacing(10);

    for (const QString& line : args.featureLines) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->setContentsMargins(0, 2, 0, 2);
        // The dot sits on the middle of the first line of a text that may wrap.
        auto* bullet = new QWidget(card);
        bullet->setFixedWidth(5);
        auto* bulletColumn = new QVBoxLayout(bullet);
        // The margin of 6 and the 5 px dot put its centre 8.5 px below the top of the row. The
        // stretch under it keeps it there when the text wraps and the row grows taller.
        bulletColumn->setContentsMargins(0, 6, 0, 0);
        auto* dot = new QLabel(bullet);
        dot->setFixedSize(5, 5);
        dot->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 2px;")
                               .arg(cssColor(withAlphaScaled(args.color, 0.8))));
        bulletColumn->addWidget(dot);
        bulletColumn->addStretch(1);
        row->addWidget(bullet);
        auto* text = makeLabel(line, 11.5, withAlphaScaled(palette::kText, 0.72), QFont::Normal, card);
        text->setObjectName(QStringLiteral("presetFeature"));
        text->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    // Cards side by side get the height of the tallest, so the spare room goes below the last line
    // instead of between the parts.
    column->addStretch(1);
    return card;
}

// Unlike an empty tap alone, a disabled button here is disabled for Qt too: it gets faint colours,
// no action and setEnabled(false). The tap passed by the caller is then simply dropped, so callers
// need not clear it themselves.
QWidget* actionButton(const QString& objectName, const QString& label, const QString& icon, bool enabled,
                      const QColor& fill, const QColor& text, std::function<void()> onTap, QWidget* parent,
                      const QString& tooltip = {}) {
    HoverBtnArgs args;
    if (enabled) {
        args.bg = fill;
        args.hoverBg = fill.lighter(115);
        args.fg = text;
        args.onTap = std::move(onTap);
    } else {
        args.bg = withAlphaScaled(palette::kText, 0.05);
        // Same value as bg, so a disabled button does not light up under the pointer.
        args.hoverBg = withAlphaScaled(palette::kText, 0.05);
        args.fg = withAlphaScaled(palette::kText, 0.32);
    }
    // Made after the branch above, because the icon is tinted with the foreground that branch has
    // chosen.
    args.icon = namedIcon(icon, args.fg);
    args.label = label;
    // Set on a disabled button as well: that is when the apply button needs it, to say why a
    // profile cannot be applied.
    args.tooltip = tooltip;
    QWidget* button = _hoverBtn(args, parent);
    button->setObjectName(objectName);
    button->setEnabled(enabled);
    // Shown by the button itself after a rest; kept here as well for assistive tools.
    if (!tooltip.isEmpty()) button->setAccessibleDescription(tooltip);
    return button;
}

// Fill of the two secondary buttons, restore and re-detect, which leaves the vendor's accent to
// the apply button.
QColor neutralFill() {
    return withAlphaScaled(palette::kText, 0.07);
}

// The three buttons under a vendor's cards: apply the selected profile, restore the last backup, detect
// again. Named "<vendor>ApplyButton", "<vendor>RestoreButton", "<vendor>RedetectButton".
struct VendorActions {
    QString vendor;
    bool busy = false;
    // Has to take busy into account already: vendorActionRow uses it as it stands, whereas it
    // combines canRestore with busy itself.
    bool canApply = false;
    bool canRestore = false;
    QColor accent;
    QColor applyText;
    QString lockedTooltip;  // empty unless the other vendor's card is installed
    // The three callbacks are copied into the buttons and live on after this struct, which is a
    // local of the page method. They must therefore capture by value and hold the module through a
    // guarded pointer.
    std::function<void()> apply;
    std::function<void()> restore;
    std::function<void()> redetect;
};

// The buttons belong to `parent`, but the layout is returned without one, so the caller has to add
// it to a layout of its own. While busy, none of the three can be tapped, provided canApply was
// computed with busy in mind.
QHBoxLayout* vendorActionRow(const VendorActions& a, QWidget* parent) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(actionButton(
        a.vendor + QStringLiteral("ApplyButton"),
        a.busy ? QStringLiteral("Application...") : QStringLiteral("Appliquer le profil"),
        QStringLiteral("bolt"), a.canApply, a.accent, a.applyText, a.apply, parent, a.lockedTooltip));
    buttons->addWidget(actionButton(a.vendor + QStringLiteral("RestoreButton"),
                                    a.busy ? QStringLiteral("Restauration...") : QStringLiteral("Restaurer"),
                                    QStringLiteral("history"), !a.busy && a.canRestore, neutralFill(),
                                    palette::kText, a.restore, parent));
    buttons->addWidget(actionButton(a.vendor + QStringLiteral("RedetectButton"),
                                    QStringLiteral("Re-détecter"), QStringLiteral("radar"), !a.busy,
                                    neutralFill(), palette::kText, a.redetect, parent));
    buttons->addStretch(1);
    return buttons;
}

QLabel* paragraph(const QString& text, QWidget* parent) {
    auto* label = makeLabel(text, 12, withAlphaScaled(palette::kText, 0.7), QFont::Normal, parent);
    label->setWordWrap(true);
    return label;
}

// The banner, named for tests and the tutorial, with the icon it shows kept as a property.
QWidget* banner(const QString& objectName, const QString& icon, const QString& text, const QColor& color,
                QWidget* parent) {
    QWidget* view = _infoBanner(namedIcon(icon, color), text, color, parent);
    view->setObjectName(objectName);
    view->setProperty("iconName", icon);
    return view;
}

}  // namespace

// Both vendors' entry points draw with presetCard, so a change there shows on both pages.
QWidget* _nvidiaPresetCard(const PresetCardArgs& args, QWidget* parent) {
    return presetCard(args, parent);
}

QWidget* _amdPresetCard(const PresetCardArgs& args, QWidget* parent) {
    return presetCard(args, parent);
}

// The vendor is fixed for the life of the tab and decides the object name here and the page built
// in refresh. The module is kept by reference and has to outlive the tab.
GpuPresetsTab::GpuPresetsTab(GpuPresetsModule& module, GpuVendor vendor, QWidget* parent)
    : QScrollArea(parent), _module(module), _vendor(vendor) {
    setObjectName(vendor == GpuVendor::nvidia ? QStringLiteral("nvidiaTab") : QStringLiteral("amdTab"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setObjectName(QStringLiteral("gpuTabViewport"));
    // The background is cleared by object name and not by class, so it does not spread to the
    // cards. Both possible tab names are listed, and gpuTabContent has to match the name the two
    // page methods give to tabPage.
    setStyleSheet(QStringLiteral(
        "QScrollArea#nvidiaTab, QScrollArea#amdTab, QWidget#gpuTabViewport, QWidget#gpuTabContent"
        " { background: transparent; }"));
    // Later changes arrive through the signal; the call below builds the first page, with no old
    // one to take away.
    connect(&module, &BoostTabModule::changed, this, &GpuPresetsTab::refresh);
    refresh();
}

// Replaces the whole page instead of updating it. That keeps the page methods free of update code,
// at the price that anything held by a widget alone, such as a text selection, is lost at a
// change; the scroll position is the one thing saved by hand.
void GpuPresetsTab::refresh() {
    // Read before the page is taken out, because the bar's range and value depend on the page it
    // scrolls.
    const int scrolled = verticalScrollBar()->value();
    // takeWidget hands ownership back, so the old page has to be deleted here. Leaving it in place
    // would not do: setWidget deletes the previous widget at once, with no chance to defer it.
    QWidget* old = takeWidget();
    if (old) {
        old->hide();
        old->deleteLater();  // a card's own tap may have led here
    }
    setWidget(_vendor == GpuVendor::nvidia ? _tabNvidiaOptimization() : _tabAmdOptimization());
    // setValue clamps to the bar's current range, so the page gets its size first: with the range
    // still at 0, a saved position of 300 would fall back to 0. On a page shorter than before, the
    // position ends at its new maximum.
    widget()->adjustSize();
    verticalScrollBar()->setValue(scrolled);
}

// Takes two separate decisions from the same detection: which banner to show, and whether the card
// below holds the profiles or an explanation. The profiles are also shown when AMD is the only
// vendor, locked by nvidiaProfileBody.
QWidget* GpuPresetsTab::_tabNvidiaOptimization() {
    auto [list, column] = tabPage({.objectName = QStringLiteral("gpuTabContent")});
    column->addWidget(
        _tabHeader(QStringLiteral("Optimisation NVIDIA"),
                   QStringLiteral("Améliore les performances GPU via des réglages Windows ciblés."),
                   namedIcon(QStringLiteral("gpu"), kNvidiaGreen), kNvidiaGreen, list));

    // Empty while no detection has finished. Unreadable means that one finished without an answer,
    // which is a different thing from finding no card, so the three cases get their own banners.
    // The empty case has to be tested first, as the other branches dereference it.
    const auto& support = _module.gpuSupport();
    const QString bannerName = QStringLiteral("nvidiaBanner");
    if (!support) {
        column->addWidget(banner(bannerName, QStringLiteral("radar"),
                                 QStringLiteral("Détection GPU en cours..."), kAmber, list));
    } else if (support->unreadable()) {
        column->addWidget(
            banner(bannerName, QStringLiteral("error"), support->statusLabel(), kAlertRed, list));
    } else {
        const QString text = support->statusLabel() + QStringLiteral(" • ") + support->primaryLabel();
        // The answers run from the best to the vaguest: an NVIDIA card is green, AMD alone is red
        // and blocked, anything else is an amber warning. The text is the same in the three cases;
        // icon and colour carry the difference.
        if (_module.nvidiaPresent())
            column->addWidget(banner(bannerName, QStringLiteral("check_circle"), text, kNvidiaGreen, list));
        else if (_module.amdOnly())
            column->addWidget(banner(bannerName, QStringLiteral("blocked"), text, kAlertRed, list));
        else
            column->addWidget(banner(bannerName, QStringLiteral("warning"), text, kAmber, list));
    }

    // With AMD alone the presets are still worth showing, greyed behind their notice. In the
    // remaining cases the card explains what is known so far.
    if (_module.nvidiaPresent() || _module.amdOnly()) {
        column->addWidget(
            _card({nvidiaProfileBody(), kNvidiaGreen, namedIcon(QStringLiteral("tune"), kNvidiaGreen),
                   QStringLiteral("Ajustement des profils avancés NVIDIA"),
                   QStringLiteral("Profil d'optimisation")},
                  list));
    } else {
        // At most one of the two is true, since unread needs a finished detection. With both false
        // the detection worked and found no card for this page. The icon, subtitle and title below
        // test them in the same order.
        const bool pending = !support;
        const bool unread = support && support->unreadable();
        const QColor tone = unread ? kAlertRed : kAmber;
        column->addWidget(
            _card({nvidiaNoGpuBody(), tone,
                   namedIcon(pending ? QStringLiteral("radar")
                                     : (unread ? QStringLiteral("error") : QStringLiteral("gpu")),
                             tone),
                   pending ? QStringLiteral("Détection en cours...")
                           : (unread ? QStringLiteral("Cartes graphiques non lues")
                                     : QStringLiteral("GPU non compatible")),
                   // Before the reading ends, no card is said to be missing.
                   pending  ? QStringLiteral("Cartes graphiques en cours de lecture")
                   : unread ? QStringLiteral("Détection du GPU impossible")
                            : QStringLiteral("Aucune carte NVIDIA détectée")},
                  list));
    }
    column->addStretch(1);
    return list;
}

// Builds the text, the two preset cards, the three buttons and the last message. The widget is
// created without a parent and goes to _card, while its own parts are parented to it.
QWidget* GpuPresetsTab::nvidiaProfileBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("nvidiaProfileBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(paragraph(
        QStringLiteral("Modifie les paramètres avancés du driver NVIDIA pour créer des profils de jeu plus "
                       "performants."),
        body));

    // Locked and busy both stop the taps but look different: locked blurs the row and covers it
    // with a notice, busy leaves the cards as they are and merely makes them deaf to taps.
    const bool locked = _module.amdOnly();
    const bool busy = _module.nvidiaBusy();
    const auto selected = _module.nvidiaSelectedPreset();
    const auto current = _module.nvidiaCurrentPreset();
    // The callbacks below test this pointer before use, so a tap that comes after the module is
    // gone does nothing. The plain reference in _module could not tell.
    QPointer<GpuPresetsModule> module(&_module);
    // Captures by reference, which is fine for a helper used up within this method. The onTap it
    // creates lives as long as the card and so takes its own copies of the module pointer and the
    // preset.
    const auto card = [&](NvidiaOptimizationPreset preset, const QString& name, const QString& title,
                          const QString& subtitle, const QString& icon, const QColor& color,
                          const QStringList& lines) {
        PresetCardArgs args;
        args.featureLines = lines;
        args.color = color;
        args.icon = icon;
        args.isCurrent = current == preset;
        args.title = title;
        args.busy = busy;
        if (!locked) {
            args.onTap = [module, preset] {
                if (module) module->selectNvidiaPreset(preset);
            };
        }
        // With nothing selected the comparison is false for both presets, so neither card is
        // highlighted.
        args.isSelected = selected == preset;
        args.subtitle = subtitle;
        args.preset = name;
        return _nvidiaPresetCard(args, body);
    };
    const QList<QWidget*> cards = {
        card(NvidiaOptimizationPreset::esport, QStringLiteral("esport"), QStringLiteral("Vantrel Esport"),
             QStringLiteral("Latence minimale • FPS max"), QStringLiteral("bolt"), kEsportCyan,
             nvidiaEsportLines()),
        card(NvidiaOptimizationPreset::performance, QStringLiteral("performance"),
             QStringLiteral("Vantrel Performance"), QStringLiteral("Équilibre perf. / qualité"),
             QStringLiteral("speed"), kNvidiaGreen, nvidiaPerformanceLines()),
    };
    column->addWidget(presetRow(
        cards, locked,
        QStringLiteral(
            "Carte graphique AMD détectée : ces profils ne s'appliquent qu'aux GPU NVIDIA GeForce (GTX / "
            "RTX)."),
        QStringLiteral("nvidia"), body));

    VendorActions actions;
    actions.vendor = QStringLiteral("nvidia");
    actions.busy = busy;
    // Needs no test for an NVIDIA card, unlike the AMD page: this body is built when one is
    // present or when AMD stands alone, and the second case is the locked one.
    actions.canApply = !locked && selected && !busy;
    // Depends on a backup and not on the lock, so earlier settings can be restored even where the
    // profiles cannot be applied.
    actions.canRestore = _module.nvidiaBackupPath().has_value();
    actions.accent = kNvidiaGreen;
    actions.applyText = palette::kBoostPage;
    if (locked)
        actions.lockedTooltip =
            QStringLiteral("Carte AMD détectée — ce profil est réservé aux GPU NVIDIA GeForce");
    // Carries the preset that was selected when the page was built. A later choice reaches the
    // button through the rebuild in refresh, not through this closure.
    actions.apply = [module, selected] {
        if (module && selected) fireAndForget(module->_applyNvidiaOptimization(*selected), kTag);
    };
    actions.restore = [module] {
        if (module) fireAndForget(module->_restoreNvidiaOptimizationBackup(), kTag);
    };
    actions.redetect = [module] {
        if (module) fireAndForget(module->_loadNvidiaSupport(), kTag);
    };
    column->addLayout(vendorActionRow(actions, body));
    // With no message there is no line at all, rather than an empty one taking up space. During a
    // run the same line carries the progress text next to a spinner.
    if (!_module.nvidiaMessage().isEmpty())
        column->addWidget(messageLine(_module.nvidiaMessage(), busy, _module.nvidiaOutcome(),
                                      QStringLiteral("nvidiaMessage"), body));
    return body;
}

// Stands in for the profiles when neither vendor test passed. It says why, and offers to detect
// again.
QWidget* GpuPresetsTab::nvidiaNoGpuBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("nvidiaNoGpuBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const auto& support = _module.gpuSupport();
    // Four cases, from the least known to the most: not read yet, not readable on this system,
    // failed, and read without a match. The system test has to come before the plain failure,
    // which would otherwise catch it too. The failure sentence dereferences support->failure, so
    // it relies on unreadable() meaning that a failure is held.
    QString text;
    if (!support)
        text = QStringLiteral(
            "La détection GPU est en cours. Si vous avez une carte NVIDIA, elle sera "
            "identifiée automatiquement.");
    else if (support->unreadable() && !platform::windowsFacilitiesAvailable())
        // Nothing to try again: the detection does not exist on this system.
        text = QStringLiteral(
            "La détection des cartes graphiques et ce module sont disponibles uniquement sous Windows.");
    else if (support->unreadable())
        text =
            unreadSentence(QStringLiteral("Impossible de savoir si une carte NVIDIA est présente, les cartes "
                                          "graphiques n'ont pas pu être lues"),
                           {*support->failure, support->retryHelps}, QStringLiteral("Re-détecter le GPU"));
    else
        text = QStringLiteral(
            "Ce module requiert une carte NVIDIA GeForce (GTX / RTX). "
            "Aucune carte compatible n'a été détectée.");
    column->addWidget(paragraph(text, body));
    QPointer<GpuPresetsModule> module(&_module);
    auto* row = new QHBoxLayout;
    // Starts the same operation as the re-detect button of the profile body, and is disabled while
    // the module is busy so that a second run is not started from here.
    row->addWidget(actionButton(
        QStringLiteral("nvidiaRedetectGpuButton"), QStringLiteral("Re-détecter le GPU"),
        QStringLiteral("radar"), !_module.nvidiaBusy(), neutralFill(), palette::kText,
        [module] {
            if (module) fireAndForget(module->_loadNvidiaSupport(), kTag);
        },
        body));
    row->addStretch(1);
    column->addLayout(row);
    return body;
}

// Same outline as the NVIDIA page, with one difference: the profile card is added whatever the
// detection says, so there is no separate body for a missing card. What may be done with the
// profiles is settled in amdProfileBody.
QWidget* GpuPresetsTab::_tabAmdOptimization() {
    auto [list, column] = tabPage({.objectName = QStringLiteral("gpuTabContent")});
    column->addWidget(
        _tabHeader(QStringLiteral("Optimisation AMD"),
                   QStringLiteral("Améliore les performances et la stabilité des GPU AMD Radeon."),
                   namedIcon(QStringLiteral("gpu"), kAmdRed), kAmdRed, list));

    const auto& support = _module.gpuSupport();
    const QString bannerName = QStringLiteral("amdBanner");
    if (!support) {
        column->addWidget(banner(bannerName, QStringLiteral("radar"),
                                 QStringLiteral("Détection GPU en cours..."), kAmber, list));
    } else if (support->unreadable()) {
        column->addWidget(
            banner(bannerName, QStringLiteral("error"), support->statusLabel(), kAlertRed, list));
    } else if (_module.amdPresent()) {
        // Asked before nvidiaOnly, so a positive answer here decides the banner. The branches
        // after it use fixed sentences and leave out the card's name.
        column->addWidget(banner(bannerName, QStringLiteral("check_circle"),
                                 support->statusLabel() + QStringLiteral(" • ") + support->primaryLabel(),
                                 kAmdRed, list));
    } else if (_module.nvidiaOnly()) {
        column->addWidget(
            banner(bannerName, QStringLiteral("info"),
                   QStringLiteral("Carte NVIDIA détectée — profils AMD visibles, non applicables"),
                   kNvidiaGreen, list));
    } else {
        column->addWidget(banner(bannerName, QStringLiteral("warning"),
                                 QStringLiteral("Aucune carte AMD Radeon détectée"), kAmber, list));
    }

    // Added outside the branches above, so the presets can be read while the detection runs, after
    // it failed and when it found no Radeon. The apply button is what stays disabled then.
    column->addWidget(
        _card({amdProfileBody(), kAmdRed, namedIcon(QStringLiteral("tune"), kAmdRed),
               QStringLiteral("Profils driver AMD plus performants que les paramètres par défaut"),
               QStringLiteral("Profil d'optimisation AMD")},
              list));
    column->addStretch(1);
    return list;
}

// Follows nvidiaProfileBody, with three presets instead of two. Two things differ: choosing a
// preset starts a coroutine that also receives this tab, and the apply button checks for a Radeon
// itself, because this body is shown without one too.
QWidget* GpuPresetsTab::amdProfileBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("amdProfileBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    const bool locked = _module.nvidiaOnly();
    const bool busy = _module.amdBusy();
    const auto selected = _module.amdSelectedPreset();
    const auto current = _module.amdCurrentPreset();
    QPointer<GpuPresetsModule> module(&_module);
    // Guarded like the module, since the closure may be called when the tab no longer exists; it
    // then passes a null view instead of a dangling one.
    QPointer<QWidget> view(this);
    const auto card = [&](AmdOptimizationPreset preset, const QString& name, const QString& title,
                          const QString& subtitle, const QString& icon, const QColor& color,
                          const QStringList& lines) {
        PresetCardArgs args;
        args.featureLines = lines;
        args.color = color;
        args.icon = icon;
        args.isCurrent = current == preset;
        args.title = title;
        args.busy = busy;
        if (!locked) {
            args.onTap = [module, view, preset] {
                // Selection is started as a coroutine here, so the choice may not be settled when
                // the tap returns. The card does not mark itself as selected; that follows from
                // the module's state at the next rebuild.
                if (module) fireAndForget(module->selectAmdPreset(preset, view), kTag);
            };
        }
        args.isSelected = selected == preset;
        args.subtitle = subtitle;
        args.preset = name;
        return _amdPresetCard(args, body);
    };
    const QList<QWidget*> cards = {
        card(AmdOptimizationPreset::esport, QStringLiteral("esport"), QStringLiteral("Vantrel Esport"),
             QStringLiteral("Compétitif"), QStringLiteral("bolt"), kEsportOrange, amdEsportLines()),
        card(AmdOptimizationPreset::balanced, QStringLiteral("balanced"), QStringLiteral("Vantrel Équilibré"),
             QStringLiteral("Compromis qualité / performances"), QStringLiteral("tune"), kBalancedBlue,
             amdBalancedLines()),
        card(AmdOptimizationPreset::performance, QStringLiteral("performance"),
             QStringLiteral("Vantrel Performance"), QStringLiteral("Plan haute performance"),
             QStringLiteral("speed"), kAmdRed, amdPerformanceLines()),
    };
    column->addWidget(
        presetRow(cards, locked,
                  QStringLiteral(
                      "Carte graphique NVIDIA détectée : ces profils ne s'appliquent qu'aux GPU AMD Radeon."),
                  QStringLiteral("amd"), body));

    VendorActions actions;
    actions.vendor = QStringLiteral("amd");
    actions.busy = busy;
    // A profile is written for a Radeon the detection found: not while it runs, nor after it failed or
    // found none.
    actions.canApply = !locked && _module.amdPresent() && selected && !busy;
    actions.canRestore = _module.amdBackupPath().has_value();
    actions.accent = kAmdRed;
    actions.applyText = palette::kText;
    const auto& support = _module.gpuSupport();
    // Gives the first reason that blocks applying: the other vendor's card, a detection still
    // running, one that failed, then no Radeon found. With a Radeon present it stays empty, even
    // if the button is disabled because nothing is selected or a run is in progress.
    if (locked)
        actions.lockedTooltip =
            QStringLiteral("Carte NVIDIA détectée — ce profil est réservé aux GPU AMD Radeon");
    else if (!support)
        actions.lockedTooltip = QStringLiteral("Détection GPU en cours...");
    else if (support->unreadable())
        actions.lockedTooltip =
            QStringLiteral("Détection du GPU impossible : aucun profil ne peut être appliqué");
    else if (!_module.amdPresent())
        actions.lockedTooltip = QStringLiteral("Aucune carte AMD Radeon détectée");
    // As on the NVIDIA page, the preset is the one selected when this page was built, and it is
    // tested again before being dereferenced.
    actions.apply = [module, selected] {
        if (module && selected) fireAndForget(module->_applyAmdOptimization(*selected), kTag);
    };
    actions.restore = [module] {
        if (module) fireAndForget(module->_restoreAmdOptimizationBackup(), kTag);
    };
    actions.redetect = [module] {
        if (module) fireAndForget(module->_redetectAmd(), kTag);
    };
    column->addLayout(vendorActionRow(actions, body));
    if (!_module.amdMessage().isEmpty())
        column->addWidget(messageLine(_module.amdMessage(), busy, _module.amdOutcome(),
                                      QStringLiteral("amdMessage"), body));
    return body;
}

// Lays the cards out at equal widths. Unlocked, the row itself is returned; locked, a container is
// returned that holds the blurred row with a notice over it. The caller should add the returned
// widget and not look for the row directly.
QWidget* GpuPresetsTab::presetRow(const QList<QWidget*>& cards, bool locked, const QString& lockedText,
                                  const QString& namePrefix, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(namePrefix + QStringLiteral("PresetCards"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget* card : cards) {
        // The cards were created with the page body as parent. Moving them under the row makes the
        // blur and the mouse setting below apply to them, since both act on a widget together with
        // its children.
        card->setParent(row);
        layout->addWidget(card, 1);
    }
    if (!locked) return row;

    auto* blur = new QGraphicsBlurEffect(row);
    blur->setBlurRadius(6);
    row->setGraphicsEffect(blur);
    // Locked cards have no tap already. This also keeps mouse events from reaching them, so
    // nothing under the notice responds to a click.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The notice and the row are siblings in this container. Placed inside the row, the notice
    // would be blurred along with the cards.
    auto* stack = new QWidget(parent);
    stack->setObjectName(namePrefix + QStringLiteral("LockedPresets"));
    auto* grid = new QGridLayout(stack);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(row, 0, 0);

    // Created after the row has joined the container, so it is stacked above it: later siblings
    // are drawn over earlier ones.
    auto* notice = new QFrame(stack);
    notice->setObjectName(namePrefix + QStringLiteral("LockedOverlay"));
    notice->setFixedWidth(420);
    // The selector is built from the object name, so the name has to be set before this. With the
    // prefix "amd" it reads QFrame#amdLockedOverlay, and the labels inside stay out of the rule.
    notice->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(notice->objectName(), cssColor(QColor(0x0E, 0x10, 0x16, 0xE6)),
                 cssColor(withAlphaScaled(kAlertRed, 0.35))));
    auto* noticeColumn = new QVBoxLayout(notice);
    noticeColumn->setContentsMargins(22, 18, 22, 18);
    noticeColumn->setSpacing(8);
    auto* icon = new QLabel(notice);
    icon->setFixedSize(30, 30);
    icon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    icon->setPixmap(namedIconPixmap(QStringLiteral("blocked"), kAlertRed, 30, notice->devicePixelRatioF()));
    noticeColumn->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title =
        makeLabel(QStringLiteral("Section non disponible"), 14, palette::kText, QFont::Bold, notice);
    title->setObjectName(QStringLiteral("lockedTitle"));
    title->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    title->setAlignment(Qt::AlignHCenter);
    noticeColumn->addWidget(title);
    auto* text = makeLabel(lockedText, 12, withAlphaScaled(palette::kText, 0.7), QFont::Normal, notice);
    text->setObjectName(QStringLiteral("lockedText"));
    text->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    noticeColumn->addWidget(text);
    // Same grid cell as the row, which is what makes the two overlap. The alignment keeps the
    // notice at its own size in the middle; without it the grid would try to stretch it over the
    // cell.
    grid->addWidget(notice, 0, 0, Qt::AlignCenter);
    return stack;
}

// One line under the buttons with a spinner during a run, or an icon for the way the last run
// ended, followed by the message. The outcome is also kept as a word in a property, empty when
// there is none to show.
QWidget* GpuPresetsTab::messageLine(const QString& message, bool busy, GpuFlowOutcome outcome,
                                    const QString& objectName, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(objectName + QStringLiteral("Line"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QString word;
    QString icon;
    QColor color;
    // A run in progress hides the previous result: with busy set and an outcome of failed, the
    // switch sees none, the icon stays empty and the spinner stands alone. Otherwise an old error
    // mark would sit beside the new progress text.
    switch (busy ? GpuFlowOutcome::none : outcome) {
        case GpuFlowOutcome::confirmed:
            word = QStringLiteral("confirmed");
            icon = QStringLiteral("check_circle");
            color = kNvidiaGreen;
            break;
        case GpuFlowOutcome::partial:
            word = QStringLiteral("partial");
            icon = QStringLiteral("warning");
            color = kAmber;
            break;
        case GpuFlowOutcome::failed:
            word = QStringLiteral("failed");
            icon = QStringLiteral("error");
            color = kAlertRed;
            break;
        case GpuFlowOutcome::none:
            break;
    }
    line->setProperty("outcome", word);
    if (busy) row->addWidget(new Spinner(line, 14, withAlphaScaled(palette::kText, 0.6)), 0, Qt::AlignTop);
    // The icon name doubles as the flag for having an outcome, so the none case adds no widget and
    // the text starts at the left edge.
    if (!icon.isEmpty()) row->addWidget(namedIconLabel(icon, color, 16, line), 0, Qt::AlignTop);
    auto* text = makeLabel(message, 12, withAlphaScaled(palette::kText, 0.75), QFont::Normal, line);
    text->setObjectName(objectName);
    text->setWordWrap(true);
    // Lets the user copy the message, which is handy when it reports an error.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    return line;
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_gpu_preset_tabs.cpp"
