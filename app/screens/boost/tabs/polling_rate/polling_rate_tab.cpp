/*
 * Builds the polling-rate tab as a picture of the module's present state. The module owns the
 * state and the work; each `changed` signal makes the tab throw its content away and build it
 * again, so the widgets keep nothing between two builds. One method chooses between the waiting
 * views, the install card and the full page, and the page then assembles its header, device list
 * and detail panel from smaller builders. Clicks go back to the module, either as a plain call or
 * as a coroutine handed to `startTabWork`, and their effect shows at a later rebuild.
 */
#include "app/screens/boost/tabs/polling_rate/polling_rate_tab.h"

#include "app/common/number_text.h"
#include "app/screens/boost/tabs/polling_rate/polling_rate_module.h"
#include "app/widgets/action_button.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/palette.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// Fixed blue for the tab's general parts: header, scan button and install card. The device rows
// and the detail panel take the module's `accentColor()` instead, so changing one does not change
// the other.
const QColor kPollingBlue(0x42, 0xA5, 0xF5);

// The object name is also the style's selector. That keeps the background on this frame alone:
// QLabel derives from QFrame, so a bare `QFrame` rule would paint the labels inside as well. The
// layout must remain a QVBoxLayout, because the callers get it back from `layout()` with an
// unchecked `static_cast`.
QFrame* pollingPanel(const QString& name, QWidget* parent = nullptr) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }")
                             .arg(name, cssColor(palette::kCard)));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    return panel;
}

// Hands back the label it was given, so a call can sit inside `addWidget` or an assignment.
QLabel* wrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// A row that runs `onClick` when clicked.
class PollingClickRow final : public QFrame {
public:
    PollingClickRow(std::function<void()> onClick, QWidget* parent)
        : QFrame(parent), _onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A click counts on release of the left button, and only with the pointer still within the
    // row: pressing and then sliding off cancels it. Other releases go on to the base class.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onClick) {
            const auto onClick = _onClick;  // the click may rebuild the view and delete this row
            // Nothing may touch the row after this call, hence the return without the base
            // handler. The copy also keeps alive what the callback captured, such as the device of
            // a list row, while the call runs.
            onClick();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> _onClick;
};

// The button is made without a parent; the layout it is added to gives it one. The name serves as
// object name only, and the caller connects the click itself.
QPushButton* pollingButton(const QString& text, const QColor& color, const QString& name, bool enabled,
                           ActionButton::Look look = ActionButton::Look::Filled) {
    auto* button = new ActionButton(text, color, look);
    button->setObjectName(name);
    button->setEnabled(enabled);
    return button;
}

}  // namespace

PollingRateTab::PollingRateTab(PollingRateModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("pollingRateTab"), parent), _module(module) {
    // Set before the first `refresh()`, which reads it to arrange the page. The first build
    // happens here because the module may already hold state and need not signal again.
    _wide = width() >= kPollingRateWideLayout;
    connect(&module, &BoostTabModule::changed, this, &PollingRateTab::refresh);
    refresh();
}

void PollingRateTab::resizeEvent(QResizeEvent* event) {
    TabScrollView::resizeEvent(event);
    // Only crossing the threshold rebuilds the page. Rebuilding at each resize event would
    // recreate all the widgets continuously while the window is dragged. `_wide` is stored before
    // `refresh()`, since the build reads the member and not the event.
    const bool wide = event->size().width() >= kPollingRateWideLayout;
    if (wide != _wide) {
        _wide = wide;
        refresh();
    }
}

// Full rebuild, never a partial update. A pointer to a child widget must therefore not be kept
// from one refresh to the next, and anything that has to survive belongs in the module.
void PollingRateTab::refresh() {
    setContent(_tabManettePollingRate());
}

// The one source of rate wording for badges, chips and buttons, so that the same rate reads the
// same everywhere on the tab.
QString PollingRateTab::_prRateLabel(int hz) {
    return PollingRateService::hzLabel(hz);
}

// Stretches above and below keep the block vertically centred. `title` is the bold heading and is
// left out when empty; `line` goes to the loader under it, and `check` puts a success icon on top.
QWidget* PollingRateTab::_prWaitView(const QString& name, const QString& title, const QString& line,
                                     bool check) {
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    if (check)
        column->addWidget(namedIconLabel(QStringLiteral("check_circle"), palette::kToneSuccess, 48, view), 0,
                          Qt::AlignHCenter);
    if (!title.isEmpty()) {
        QLabel* heading = makeLabel(title, 16, palette::kText, QFont::Bold);
        heading->setAlignment(Qt::AlignCenter);
        column->addWidget(heading);
    }
    column->addWidget(new Loader(line, view));
    column->addStretch(1);
    return view;
}

QWidget* PollingRateTab::_tabManettePollingRate() {
    const PollingRateModule& m = _module;
    // The order of these tests is the priority of the views. A rescan that carries a watch status
    // wins over the applied view, and both win over the first load. `installed` is looked at last,
    // so a scan running with an empty list shows a wait and not the install card. A scan with
    // devices already listed and no watch status passes all three tests: the page stays up and
    // only its scan button changes.
    if (m._prWatchStatus() && m._prScanning())
        return _prWaitView(QStringLiteral("prRefreshView"), *m._prWatchStatus(),
                           QStringLiteral("Mise à jour de la liste..."), false);
    if (m._prApplied())
        return _prWaitView(QStringLiteral("prAppliedView"), QStringLiteral("Polling rate appliqué"),
                           QStringLiteral("Rechargement des périphériques en cours..."), true);
    if (m._prScanning() && m._prDevices().isEmpty())
        return _prWaitView(QStringLiteral("prFirstLoadView"),
                           QStringLiteral("Chargement en cours, veuillez patienter"),
                           QStringLiteral("Détection du pilote et des manettes connectées..."), false);
    if (!m._prStatus().installed) return _prInstallCard();

    TabPage page = tabPage({QStringLiteral("prInstalledView")});
    page.column->addWidget(_prHeader());
    if (m._prTimeoutNotice()) page.column->addWidget(_prTimeoutNotice());
    // A known failure comes before an unread one, so at most one of the two banners appears. The
    // header's pills follow the same order.
    if (m._prStatus().loadFailed) page.column->addWidget(_prBanner());
    // Unread, the driver may be blocked as well as not: no banner would be a reading.
    else if (m._prStatus().loadFailedUnread)
        page.column->addWidget(_prLoadUnreadBanner());
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("prBody"));
    body->setProperty("wide", _wide);
    // The cast gives the two branches a common type: QHBoxLayout and QVBoxLayout pointers do not
    // convert to each other, but both convert to QBoxLayout.
    QBoxLayout* layout = _wide ? static_cast<QBoxLayout*>(new QHBoxLayout(body)) : new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Side by side, the list and the panel share the width 5 to 7 as far as their size hints
    // allow: of 1212 pixels, 12 go to the spacing, 500 to the list and 700 to the panel. Stacked,
    // the stretch is 0 and each keeps its natural height.
    layout->addWidget(_prDeviceList(), _wide ? 5 : 0, Qt::AlignTop);
    layout->addWidget(_prDetailPanel(), _wide ? 7 : 0, Qt::AlignTop);
    page.column->addWidget(body);

    // A single device that still has the filter is enough to close the uninstall, whatever device
    // is selected. The button then stays visible but disabled, and its longer text says what has
    // to be done first.
    const bool anyFiltered = std::any_of(m._prDevices().begin(), m._prDevices().end(),
                                         [](const PollingDevice& d) { return d.hasHidusbfFilter; });
    QPushButton* uninstall = pollingButton(
        anyFiltered ? QStringLiteral("Désinstaller Vantrel OC (restaurez d'abord les périphériques)")
                    : QStringLiteral("Désinstaller Vantrel OC"),
        palette::kToneDanger, QStringLiteral("prUninstallButton"), !anyFiltered && !m._prBusy(),
        ActionButton::Look::Outlined);
    // The longer text is read whole: the button is as wide as it.
    uninstall->setMinimumWidth(uninstall->fontMetrics().horizontalAdvance(uninstall->text()) + 48);
    // The module is the connection's context object, so the connection ends with the module as
    // well as with the button. The other buttons of the tab are connected the same way.
    connect(uninstall, &QPushButton::clicked, &_module,
            [this] { startTabWork(_module._prUninstallDriver()); });
    page.column->addWidget(uninstall, 0, Qt::AlignRight);
    page.column->addStretch(1);
    return page.content;
}

// Shown in place of the whole page while the status does not report the driver as installed, which
// covers both "not there" and "could not be read". The notice of an operation given up has to be
// added here too, since the page that otherwise carries it is not built.
QWidget* PollingRateTab::_prInstallCard() {
    const PollingRateModule& m = _module;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("prInstallView"));
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(24, 24, 24, 24);
    if (m._prTimeoutNotice()) outer->addWidget(_prTimeoutNotice());
    outer->addStretch(1);
    QFrame* card = pollingPanel(QStringLiteral("prInstallCard"), view);
    card->setFixedWidth(460);
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(12);
    column->addWidget(namedIconLabel(QStringLiteral("gamepad"), kPollingBlue, 40, card), 0, Qt::AlignHCenter);
    // A state Windows would not let be read is no "not found": the driver may well be there.
    const bool unread = m._prStatus().installedUnread;
    QLabel* title = makeLabel(unread ? QStringLiteral("État de «\u00A0Vantrel OC\u00A0» inconnu")
                                     : QStringLiteral("«\u00A0Vantrel OC\u00A0» non trouvé"),
                              16, palette::kText, QFont::Bold);
    title->setObjectName(QStringLiteral("prInstallTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // A version shipped without the driver's digest could only fail its install: it says so instead of
    // offering it.
    const bool available = m._prInstallAvailable();
    // The missing build is tested before the unread state: when both hold, the text must not
    // suggest an install that is not offered.
    QLabel* text = wrapped(makeLabel(
        !available ? QStringLiteral("Cette version de Vantrel est livrée sans pilote Vantrel OC vérifié : le "
                                    "polling rate de vos manettes ne peut pas être réglé avec elle.")
        : unread ? QStringLiteral("Windows n'a pas laissé lire l'état du pilote : Vantrel OC est peut-être "
                                  "déjà installé. Relisez l'état, ou installez-le : l'installation remet "
                                  "en place un pilote déjà présent.")
                 : QStringLiteral("Pour régler le polling rate de vos manettes, installez Vantrel OC. "
                                  "L'installation prend quelques secondes."),
        12.5, palette::kDimText));
    text->setObjectName(QStringLiteral("prInstallText"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    // Three exclusive endings for the card. A running operation shows its progress even where the
    // install is unavailable; otherwise the card shows either the line saying so or the install
    // button, never both.
    if (!available && !m._prBusy()) {
        QLabel* unavailable = makeLabel(QStringLiteral("Installation indisponible dans cette version"), 12.5,
                                        palette::kToneCaution, QFont::DemiBold);
        unavailable->setObjectName(QStringLiteral("prInstallUnavailable"));
        unavailable->setAlignment(Qt::AlignCenter);
        column->addWidget(unavailable);
    } else if (m._prBusy()) {
        auto* bar = new QProgressBar(card);
        bar->setObjectName(QStringLiteral("prInstallProgress"));
        bar->setRange(0, 100);
        // QProgressBar ignores a value outside its range and would stay where it was. Clamped, 104
        // fills the bar to 100 and -1 leaves it at 0.
        bar->setValue(std::clamp(m._prInstallPercent(), 0, 100));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                          "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                               .arg(cssColor(palette::kHairline), cssColor(kPollingBlue)));
        column->addWidget(bar);
        QLabel* step = makeLabel(withUnit(QString::number(m._prInstallPercent()), u"%") +
                                     QStringLiteral(" — ") + m._prInstallLabel(),
                                 12, palette::kDimText);
        step->setObjectName(QStringLiteral("prInstallStep"));
        step->setAlignment(Qt::AlignCenter);
        column->addWidget(step);
    } else {
        QPushButton* install = pollingButton(QStringLiteral("Installer Vantrel OC"), kPollingBlue,
                                             QStringLiteral("prInstallButton"), true);
        connect(install, &QPushButton::clicked, &_module,
                [this] { startTabWork(_module._prInstallDriver()); });
        column->addWidget(install);
    }
    // Independent of the install's availability: reading the state again needs no driver build, so
    // a version that cannot install still offers it. It disappears during an operation and is
    // disabled during a scan.
    if (unread && !m._prBusy()) {
        QPushButton* reread =
            pollingButton(QStringLiteral("Relire l'état"), kPollingBlue, QStringLiteral("prRereadButton"),
                          !m._prScanning(), ActionButton::Look::Outlined);
        connect(reread, &QPushButton::clicked, &_module, [this] { startTabWork(_module._prScan()); });
        column->addWidget(reread);
    }
    // The card has a fixed width, so equal stretches on both sides keep it centred at any window
    // width.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return view;
}

// Callers add it only when the module holds a notice; `value_or` merely keeps an absent one from
// being dereferenced. The text takes the remaining width and wraps, while the button stays fixed.
QWidget* PollingRateTab::_prTimeoutNotice() {
    auto* notice = new QFrame;
    notice->setObjectName(QStringLiteral("prTimeoutNotice"));
    notice->setStyleSheet(
        QStringLiteral(
            "QFrame#prTimeoutNotice { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(cssColor(withAlphaSet(palette::kToneCaution, 0.1)),
                 cssColor(withAlphaSet(palette::kToneCaution, 0.45))));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(namedIconLabel(QStringLiteral("hourglass"), palette::kToneCaution, 20, notice), 0,
                   Qt::AlignTop);
    QLabel* text = wrapped(makeLabel(_module._prTimeoutNotice().value_or(QString()), 12.5, palette::kText));
    text->setObjectName(QStringLiteral("prTimeoutText"));
    row->addWidget(text, 1);
    QPushButton* dismiss = pollingButton(QStringLiteral("Compris"), palette::kToneCaution,
                                         QStringLiteral("prTimeoutDismiss"), true, ActionButton::Look::Tonal);
    dismiss->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Measured from the text in the button's own font plus 40 pixels of margin, so a longer label
    // widens the button instead of being cut.
    dismiss->setFixedWidth(dismiss->fontMetrics().horizontalAdvance(dismiss->text()) + 40);
    connect(dismiss, &QPushButton::clicked, &_module, [this] { _module._prDismissNotice(); });
    row->addWidget(dismiss, 0, Qt::AlignVCenter);
    return notice;
}

// Built only on the installed page, which is why the "Pilote installé" pill has no condition of
// its own. The other pills add doubts or failures beside it.
QWidget* PollingRateTab::_prHeader() {
    const PollingRateModule& m = _module;
    QFrame* card = pollingPanel(QStringLiteral("prHeader"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    auto* top = new QHBoxLayout;
    top->addWidget(
        _tabHeader(
            QStringLiteral("Polling Rate"),
            QStringLiteral("Overclockez votre manette avec le module Vantrel OC pour diminuer votre input "
                           "jusqu'à 8× !"),
            namedIcon(QStringLiteral("gamepad"), kPollingBlue), kPollingBlue, card),
        1);
    // A scan may start only when neither a scan nor an operation is running. The rule is applied
    // twice below: the button receives an empty callback, and it is disabled.
    const bool idle = !m._prScanning() && !m._prBusy();
    QWidget* scan = _hoverBtn(
        {withAlphaSet(kPollingBlue, 0.15), kPollingBlue, withAlphaSet(kPollingBlue, 0.25),
         namedIcon(m._prScanning() ? QStringLiteral("hourglass") : QStringLiteral("radar"), kPollingBlue),
         m._prScanning() ? QStringLiteral("Scan...") : QStringLiteral("Scanner"),
         idle ? std::function<void()>([this] { startTabWork(_module._prScan()); }) : std::function<void()>(),
         QStringLiteral("Analyser les périphériques USB connectés"), 8},
        card);
    scan->setObjectName(QStringLiteral("prScanButton"));
    scan->setEnabled(idle);
    top->addWidget(scan, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(_prStatusPill(palette::kToneSuccess, QStringLiteral("check"),
                                   QStringLiteral("Pilote installé"), QStringLiteral("prPillInstalled")));
    if (m._prStatus().loadFailed)
        pills->addWidget(_prStatusPill(palette::kToneDanger, QStringLiteral("blocked"),
                                       QStringLiteral("Pilote bloqué"), QStringLiteral("prPillBlocked")));
    else if (m._prStatus().loadFailedUnread)
        pills->addWidget(_prStatusPill(palette::kToneCaution, QStringLiteral("warning"),
                                       QStringLiteral("Chargement du pilote : état inconnu"),
                                       QStringLiteral("prPillLoadUnknown")));
    // Unread, memory integrity may be on: the rates above 1 kHz stay closed, and the user sees why.
    if (!m._prStatus().hvciKnown)
        pills->addWidget(_prStatusPill(palette::kToneCaution, QStringLiteral("warning"),
                                       QStringLiteral("Memory Integrity : état inconnu"),
                                       QStringLiteral("prPillHvciUnknown")));
    pills->addStretch(1);
    column->addLayout(pills);
    return card;
}

// The text asks the user to apply a rate again, so the banner stands above the device list and the
// detail panel and does not replace them.
QWidget* PollingRateTab::_prBanner() {
    QWidget* banner =
        _infoBanner(namedIcon(QStringLiteral("error"), palette::kToneDanger),
                    QStringLiteral("Windows a bloqué le chargement du pilote polling rate (politique de "
                                   "signature). Les taux configurés sont sans effet tant que le blocage "
                                   "persiste — réappliquez un taux pour installer la variante compatible."),
                    palette::kToneDanger);
    banner->setObjectName(QStringLiteral("prBlockedBanner"));
    return banner;
}

// The text quotes the header's scan button by its label, as does the hint of the empty device
// list. Renaming that button means changing these texts too.
QWidget* PollingRateTab::_prLoadUnreadBanner() {
    QWidget* banner = _infoBanner(
        namedIcon(QStringLiteral("warning"), palette::kToneCaution),
        QStringLiteral("Windows n'a pas laissé lire si le chargement du pilote polling rate a été "
                       "bloqué : les taux configurés sont peut-être sans effet. Cliquez sur "
                       "«\u00A0Scanner\u00A0» pour relire l'état."),
        palette::kToneCaution);
    banner->setObjectName(QStringLiteral("prLoadUnreadBanner"));
    return banner;
}

// The name becomes part of the style's selector, so it must be a valid identifier there, without
// spaces. The selector keeps the border off the labels inside. The single colour serves the text
// and the icon at full strength, the fill at 0.12 and the border at 0.4.
QWidget* PollingRateTab::_prStatusPill(const QColor& color, const QString& icon, const QString& text,
                                       const QString& name) {
    auto* pill = new QFrame;
    pill->setObjectName(name);
    pill->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 11px; }")
            .arg(name, cssColor(withAlphaSet(color, 0.12)), cssColor(withAlphaSet(color, 0.4))));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(5);
    row->addWidget(namedIconLabel(icon, color, 13, pill));
    row->addWidget(makeLabel(text, 11.5, color, QFont::DemiBold));
    return pill;
}

QWidget* PollingRateTab::_prDeviceList() {
    const PollingRateModule& m = _module;
    QFrame* card = pollingPanel(QStringLiteral("prDeviceList"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    auto* head = new QHBoxLayout;
    head->addWidget(makeLabel(QStringLiteral("Périphériques compatibles"), 13.5, palette::kText, QFont::Bold),
                    1);
    if (!m._prDevices().isEmpty()) {
        QLabel* count = makeLabel(QString::number(m._prDevices().size()), 12, palette::kDimText);
        count->setObjectName(QStringLiteral("prDeviceCount"));
        head->addWidget(count);
    }
    column->addLayout(head);
    // The empty list returns early with its message, so the loop below runs only with at least one
    // device. The count in the heading follows the same rule and never shows 0.
    if (m._prDevices().isEmpty()) {
        if (m._prScanning()) {
            column->addWidget(makeLabel(QStringLiteral("Analyse des périphériques USB en cours..."), 12,
                                        palette::kDimText));
        } else {
            QLabel* none =
                makeLabel(QStringLiteral("Aucune manette USB compatible détectée."), 12.5, palette::kText);
            none->setObjectName(QStringLiteral("prNoDevice"));
            column->addWidget(none);
            column->addWidget(
                wrapped(makeLabel(QStringLiteral("Branchez une manette en USB puis cliquez sur Scanner."),
                                  11.5, palette::kDimText)));
        }
        return card;
    }
    // The index only makes the rows' object names distinct (`prDeviceRow_0`, `prDeviceRow_1`). It
    // follows the list's order and may point to another device after a scan, so it does not
    // identify one.
    int index = 0;
    for (const PollingDevice& device : m._prDevices()) column->addWidget(_prDeviceRow(device, index++));
    return card;
}

QWidget* PollingRateTab::_prDeviceRow(const PollingDevice& device, int index) {
    // Compared by instance id and not by position or name: two controllers of the same model stay
    // distinct, and the selection survives a list that a scan has replaced, provided the id is
    // still in it.
    const bool selected = _module._prSelectedId() && *_module._prSelectedId() == device.instanceId;
    const QColor accent = _module.accentColor();
    // The lambda holds its own copy of the device. `device` refers to an element of the module's
    // list, which may be replaced while the row is still on screen.
    auto* row = new PollingClickRow([this, device] { _module._prSelect(device); }, nullptr);
    const QString name = QStringLiteral("prDeviceRow_%1").arg(index);
    row->setObjectName(name);
    row->setProperty("selected", selected);
    row->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(name, cssColor(selected ? withAlphaSet(accent, 0.14) : palette::kRaised),
                 cssColor(selected ? withAlphaSet(accent, 0.6) : palette::kHairline)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(10);
    line->addWidget(
        namedIconLabel(QStringLiteral("gamepad"), selected ? accent : palette::kDimText, 20, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidedLabel(device.name, 13, palette::kText, QFont::DemiBold));
    QString detail = QStringLiteral("Manette · %1").arg(device.vidPidLabel());
    if (device.isComposite) detail += QStringLiteral(" · composite");
    detail += QStringLiteral(" · bus %1").arg(portSpeedText(device.portSpeed));
    texts->addWidget(new ElidedLabel(detail, 11, palette::kDimText));
    line->addLayout(texts, 1);
    // The badge needs both the filter and a rate above 0. A device with the filter and a rate of 0
    // reads "D'origine", yet it still blocks the uninstall and can still be restored, because
    // those two tests look at the filter alone.
    const bool overclocked = device.hasHidusbfFilter && device.currentRateHz > 0;
    const QColor badgeColor = overclocked ? palette::kToneSuccess : palette::kDimText;
    QLabel* badge =
        makeLabel(overclocked ? QStringLiteral("Overclocké · %1").arg(_prRateLabel(device.currentRateHz))
                              : QStringLiteral("D'origine"),
                  11, badgeColor, QFont::DemiBold);
    badge->setObjectName(QStringLiteral("prDeviceBadge"));
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 8px; }")
                             .arg(cssColor(withAlphaSet(badgeColor, 0.12))));
    line->addWidget(badge);
    return row;
}

QWidget* PollingRateTab::_prDetailPanel() {
    QFrame* card = pollingPanel(QStringLiteral("prDetailPanel"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    // The selection may be empty, in which case the panel holds just a hint. Otherwise this local
    // copy lives until the content is built; the handlers made there capture plain numbers and the
    // tab, never a reference to the device.
    const std::optional<PollingDevice> device = _module._prSelectedDevice();
    if (!device) {
        QLabel* hint = wrapped(makeLabel(
            QStringLiteral("Sélectionnez un périphérique dans la liste pour régler son polling rate."), 12.5,
            palette::kDimText));
        hint->setObjectName(QStringLiteral("prNoSelection"));
        column->addWidget(hint);
        return card;
    }
    column->addWidget(_prDetailContent(*device));
    return card;
}

QWidget* PollingRateTab::_prDetailContent(const PollingDevice& device) {
    const PollingRateModule& m = _module;
    const QColor accent = _module.accentColor();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("prDetailContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* title = new QHBoxLayout;
    title->addWidget(namedIconLabel(QStringLiteral("gamepad"), accent, 22, content));
    title->addWidget(new ElidedLabel(device.name, 15, palette::kText, QFont::Bold), 1);
    column->addLayout(title);
    QString ids = QStringLiteral("Manette · VID:PID %1 · bus %2")
                      .arg(device.vidPidLabel(), portSpeedText(device.portSpeed));
    if (device.isXbox) ids += QStringLiteral(" · protocole Xbox");
    column->addWidget(wrapped(makeLabel(ids, 11.5, palette::kDimText)));
    // The quoted words repeat the label of the automatic button below and have to change with it.
    column->addWidget(wrapped(makeLabel(
        QStringLiteral("Pour overclocker : cliquez simplement sur «\u00A0Overclock automatique\u00A0», "
                       "ou choisissez un taux manuellement ci-dessous."),
        12, palette::kText)));

    column->addWidget(makeLabel(QStringLiteral("Réglage manuel"), 12.5, palette::kText, QFont::Bold));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // Remembers whether at least one chip was greyed for lack of a driver build. Chips greyed only
    // because an operation is running do not count, otherwise the note further down would appear
    // during each apply.
    bool someUnavailable = false;
    for (int hz : pollingRateChips(device)) {
        const bool available = m._prRateAvailable(hz);
        someUnavailable = someUnavailable || !available;
        // Chips follow the chosen rate, not the rate an apply would reach. With 8000 chosen and
        // the fast rates closed, the 8000 chip stays marked while the apply button names the 1000
        // Hz fallback.
        chips->addWidget(_prRateChip(!m._prBusy() && available, hz, hz == m._prSelectedHz()));
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // The buttons name the rate the apply really runs at: with the fast rates closed an 8 kHz target
    // goes out as 1 kHz, and the note says why.
    const int target = isHighSpeedPort(device.portSpeed) ? 8000 : 1000;
    // Example: on a high-speed port the target is 8000. With memory integrity known to be off it
    // stays 8000; with it on or unread it becomes 1000. The label and the availability test both
    // use this result, so a missing build for 8000 does not close a button that would apply 1000.
    const int easyHz = m._prAppliedHz(device, target);
    QPushButton* easy =
        pollingButton(QStringLiteral("Overclock automatique — %1").arg(_prRateLabel(easyHz)), accent,
                      QStringLiteral("prEasyApplyButton"), !m._prBusy() && m._prRateAvailable(easyHz));
    // The click sends the target and not the rate on the label: in the example above the module
    // receives 8000 even when the button announces 1000.
    connect(easy, &QPushButton::clicked, &_module,
            [this, target] { startTabWork(_module._prEasyApply(target)); });
    column->addWidget(easy);
    // On a slower port the target is 1000 from the start and memory integrity limits nothing, so
    // the note would mislead. The two wordings separate "on", which the user can change, from
    // "unread", where asking to switch it off would claim a reading nobody has.
    if (isHighSpeedPort(device.portSpeed) && m._prFastRatesClosed()) {
        // The rate stays whole at a line's end.
        const QString oneKilohertz = QStringLiteral("1\u00A0kHz");
        QLabel* note = wrapped(makeLabel(
            (m._prStatus().hvciEnabled
                 ? QStringLiteral("Memory Integrity (isolation du noyau) est activée : désactivez-la pour "
                                  "dépasser %1.")
                 : QStringLiteral("État de Memory Integrity (isolation du noyau) inconnu : le taux reste "
                                  "limité à %1."))
                .arg(oneKilohertz),
            11.5, palette::kToneCaution));
        note->setObjectName(QStringLiteral("prFastRatesNote"));
        column->addWidget(note);
    }

    // Whether 1000 is available picks the wording: if it is, only the greyed rates are concerned;
    // if not, the text speaks of rate setting as a whole and names what remains possible. It
    // quotes the restore button's label, which must stay the same in both places.
    if (someUnavailable) {
        // The rates whose driver build this version lacks would only be refused: greyed, and why.
        QLabel* note = wrapped(makeLabel(
            m._prRateAvailable(1000)
                ? QStringLiteral(
                      "Les taux grisés sont indisponibles dans cette version : aucun pilote Vantrel "
                      "OC vérifié n'est fourni pour eux.")
                : QStringLiteral("Réglage du taux indisponible dans cette version : aucun pilote Vantrel OC "
                                 "vérifié n'est fourni avec elle. «\u00A0Restaurer par défaut\u00A0» et la "
                                 "désinstallation restent possibles."),
            11.5, palette::kToneCaution));
        note->setObjectName(QStringLiteral("prRatesUnavailableNote"));
        column->addWidget(note);
    }

    // This row has no parent widget while it is being filled; `addLayout` at the end attaches it
    // to the content and gives the buttons their parent.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The selected rate belongs to the module, not to the device, so it may exceed what this port
    // can take. With 8000 selected and a full-speed port, the label and the availability test use
    // 1000.
    const int applyHz = m._prAppliedHz(device, m._prSelectedHz());
    QPushButton* apply =
        pollingButton(m._prBusy() ? QStringLiteral("Application...")
                                  : QStringLiteral("Appliquer %1").arg(_prRateLabel(applyHz)),
                      accent, QStringLiteral("prApplyButton"), !m._prBusy() && m._prRateAvailable(applyHz),
                      ActionButton::Look::Tonal);
    connect(apply, &QPushButton::clicked, &_module, [this] { startTabWork(_module._prApply()); });
    // Needs only the filter and no driver build, so it stays usable where all the rates are
    // greyed. Without the filter there is nothing to take off the device.
    QPushButton* restore = pollingButton(
        QStringLiteral("Restaurer par défaut"), palette::kDimText, QStringLiteral("prRestoreButton"),
        !m._prBusy() && device.hasHidusbfFilter, ActionButton::Look::Outlined);
    connect(restore, &QPushButton::clicked, &_module, [this] { startTabWork(_module._prRestore()); });
    actions->addWidget(apply, 1);
    actions->addWidget(restore, 1);
    column->addLayout(actions);
    return content;
}

// The look is fixed at build time from `selected`. Qt toggles a checkable button by itself on a
// click, but the style has no `:checked` rule, so the colours move to the new chip only when the
// tab is rebuilt from the module's choice.
QWidget* PollingRateTab::_prRateChip(bool enabled, int hz, bool selected) {
    const QColor accent = _module.accentColor();
    auto* chip = new QPushButton(_prRateLabel(hz));
    // The rate makes the name unique among the chips, for example `prChip_1000`. Both style rules
    // select by it, so each chip's colours stay its own.
    const QString name = QStringLiteral("prChip_%1").arg(hz);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setEnabled(enabled);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(uiFont(12, selected ? QFont::Bold : QFont::Normal));
    chip->setStyleSheet(
        QStringLiteral(
            "QPushButton#%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 14px; "
            "padding: 5px 12px; } QPushButton#%1:disabled { color: %5; }")
            .arg(name, cssColor(selected ? withAlphaSet(accent, 0.22) : palette::kRaised),
                 cssColor(selected ? palette::kText : palette::kDimText),
                 cssColor(selected ? accent : palette::kHairline),
                 cssColor(withAlphaSet(palette::kText, 0.3))));
    connect(chip, &QPushButton::clicked, &_module, [this, hz] { _module._prChooseHz(hz); });
    return chip;
}

}  // namespace vantrel::boosttabs
