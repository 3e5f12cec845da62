/*
 * Builds the controller page from the module's state and builds it anew each time the module
 * signals a change. ControllerTab::refresh puts a header, the row of sub-tab chips and one body
 * chosen by the sub-tab index into a fresh page. The builders are free functions that read the
 * module and return new widgets; clicks call back into the module, and its next changed signal
 * brings the new look. Widgets therefore keep no state worth saving. The measured polling rate is
 * the exception: its row listens to its own notifier and updates in place.
 */
#include "app/screens/boost/tabs/controller/controller_tab.h"

#include "app/common/number_text.h"
#include "app/screens/boost/tabs/controller/controller_module.h"
#include "app/screens/boost/tabs/controller/controller_settings_view.h"
#include "app/screens/boost/tabs/controller/controller_test_view.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/palette.h"
#include "app/widgets/view_parts.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// The position in this array is the sub-tab index used by the module and by the switch in
// ControllerTab::refresh, so the names, the cases there and the loop bound of 4 in
// manetteSubTabChips have to change together.
const QString kControllerSubTabNames[] = {QStringLiteral("Connexion"), QStringLiteral("Contrôles"),
                                          QStringLiteral("Réglages"), QStringLiteral("Historique")};

// QDateTime counts in milliseconds, so finer parts of the time are cut off. The result is in local
// time, which makes the day and hour shown follow the time zone of the machine.
QDateTime calibLocalDateTime(SystemTime time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Pads with a zero to two digits, so 7 becomes "07"; the history dates and times keep an even
// width.
QString calibTwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A dark rounded panel with a hairline border (or the colour's), its column laid out by the caller.
QFrame* controllerPanel(const QString& name, const QColor& border, QVBoxLayout** column) {
    // Created without a parent: the caller hands the frame to a layout, which then takes it over.
    // The column written to the out parameter belongs to the frame and must not be deleted
    // separately.
    auto* frame = new QFrame;
    frame->setObjectName(name);
    // The rule is tied to the object name because QLabel is itself a QFrame; a bare QFrame rule
    // would also draw the background and border around each label inside the panel. The name
    // passed in must therefore be usable as a style sheet id.
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(name, cssColor(palette::kCard), cssColor(border)));
    *column = new QVBoxLayout(frame);
    (*column)->setContentsMargins(16, 14, 16, 14);
    (*column)->setSpacing(8);
    return frame;
}

QLabel* manetteSectionHeading(const QString& text) {
    auto* heading = makeLabel(text, 10.5, palette::white(0.4), QFont::Bold);
    heading->setObjectName(QStringLiteral("manetteSectionHeading"));
    return heading;
}

// A filled square tints its background and border with the colour of the icon, while an outlined
// one has no background and a neutral border, so that only the icon carries the colour. Radius and
// icon size follow the side by integer division: 52 gives a radius of 13 and an icon of 26, 34
// gives 8 and 17.
QWidget* manetteIconSquare(const QString& icon, const QColor& color, int side, bool outlined) {
    auto* square = new QFrame;
    square->setObjectName(QStringLiteral("manetteIconSquare"));
    square->setFixedSize(side, side);
    // The first arg call fills %1 and %2 in one pass; the second then fills the lowest marker
    // left, which is %3.
    square->setStyleSheet(QStringLiteral("QFrame#manetteIconSquare { background: %1; border: 1px solid %2; "
                                         "border-radius: %3px; }")
                              .arg(cssColor(outlined ? QColor(Qt::transparent) : withAlphaSet(color, 0.12)),
                                   cssColor(outlined ? palette::white(0.12) : withAlphaSet(color, 0.35)))
                              .arg(side / 4));
    auto* layout = new QHBoxLayout(square);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(namedIconLabel(icon, color, side / 2), 0, Qt::AlignCenter);
    return square;
}

QWidget* manetteSubTabChip(ControllerModule& module, int index, const QColor& accent) {
    // An index outside 0 to 3 marks the first chip, in line with the default case of
    // ControllerTab::refresh: with _manetteSubTab at 7, chip 0 is selected and the connection body
    // is shown. Without this, such a value would leave no chip marked.
    const bool selected = module._manetteSubTab == index ||
                          (index == 0 && (module._manetteSubTab < 0 || module._manetteSubTab > 3));
    auto* chip = new QPushButton(kControllerSubTabNames[index]);
    chip->setObjectName(QStringLiteral("manetteSubTabChip%1").arg(index));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setFont(uiFont(12.5, selected ? QFont::Bold : QFont::Medium));
    // The colours are fixed here from the selected flag and not from a :checked rule, so a click
    // changes them only once the page is rebuilt. Only unselected chips get a hover look.
    chip->setStyleSheet(
        selected ? QStringLiteral(
                       "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 15px;"
                       " padding: 6px 14px; }")
                       .arg(cssColor(accent), cssColor(withAlphaSet(accent, 0.14)),
                            cssColor(withAlphaSet(accent, 0.45)))
                 : QStringLiteral(
                       "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 15px;"
                       " padding: 6px 14px; } QPushButton:hover { color: %4; background: %5; }")
                       .arg(cssColor(palette::white(0.45)), cssColor(palette::white(0.03)),
                            cssColor(palette::white(0.08)), cssColor(palette::white(0.8)),
                            cssColor(palette::white(0.06))));
    // The module is the context object, so the connection ends with whichever of chip and module
    // goes first. The index is captured by value because the parameter is gone by the time of the
    // click.
    QObject::connect(chip, &QPushButton::clicked, &module, [&module, index] { module.selectSubTab(index); });
    return chip;
}

QWidget* manetteSubTabChips(ControllerModule& module, const QColor& accent) {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("manetteSubTabs"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    // The scroll area, its viewport and the row inside each paint a background of their own, so
    // all three levels are made transparent to let the page show through.
    area->setStyleSheet(
        QStringLiteral("QScrollArea#manetteSubTabs, QScrollArea#manetteSubTabs > QWidget, "
                       "QScrollArea#manetteSubTabs > QWidget > QWidget { background: transparent; }"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int index = 0; index < 4; ++index) layout->addWidget(manetteSubTabChip(module, index, accent));
    // Takes up the spare width, so the chips stay at their natural size on the left.
    layout->addStretch(1);
    area->setWidget(row);
    // Has to come after the chips are in the row, since the height is taken from their size hint;
    // the fixed height keeps the scroll area from claiming vertical space in the page.
    area->setFixedHeight(row->sizeHint().height() + 2);
    return area;
}

// Shows one of several situations, tested in a fixed order: linked, then connecting, then a notice
// from the module, then how far the search has come. Icon, texts and button each test linked
// before connecting, so a new situation has to be added to all three chains in the same place, or
// the card would mix two of them.
QWidget* manetteStatusCard(ControllerModule& module, const QColor& accent) {
    const ControllerLink& link = module.link();
    const bool linked = link.linked();
    QVBoxLayout* column = nullptr;
    QFrame* card =
        controllerPanel(QStringLiteral("manetteStatusCard"),
                        linked ? withAlphaSet(kControllerGreen, 0.55) : palette::white(0.08), &column);
    // _connectingTo alone is not enough to show a connection attempt: connectingShown() decides
    // whether the card mentions it, and otherwise the card falls through to the notice or the
    // search texts.
    const std::optional<ControllerInfo> connecting =
        module.connectingShown() ? module._connectingTo : std::nullopt;
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    if (linked)
        row->addWidget(manetteIconSquare(QStringLiteral("gamepad"), kControllerGreen, 52, false));
    else if (connecting)
        row->addWidget(manetteIconSquare(QStringLiteral("gamepad"), palette::white(0.5), 52, true));
    else
        row->addWidget(manetteIconSquare(QStringLiteral("gamepad_off"), palette::white(0.35), 52, true));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    const std::optional<ControllerInfo>& info = link.controllerInfo();
    const ControllerNotice& notice = module._notice;
    // "None found" only once a scan has looked.
    QString title = module._controllerScanned    ? QStringLiteral("Aucune manette détectée")
                    : module._controllerScanning ? QStringLiteral("Recherche d'une manette…")
                                                 : QStringLiteral("Manette pas encore recherchée");
    // Title and line start with the search texts and are overwritten below when something more
    // specific applies.
    QString line = QStringLiteral("Branchez votre DualShock 4 ou DualSense en USB");
    if (linked) {
        // A link may be up without controller information, so the title has a general fallback;
        // the VID and PID come from the link itself and do not depend on it.
        title = info ? controllerModelName(info->type) : QStringLiteral("Manette connectée");
        line = QStringLiteral("VID: ") + hexIdShort(link.connectedVid()) + QStringLiteral(" • PID: ") +
               hexIdShort(link.connectedPid());
    } else if (connecting) {
        title = controllerModelName(connecting->type);
        line = QStringLiteral("Connexion en cours...");
    } else if (!notice.title.isEmpty()) {
        title = notice.title;
        line = notice.line;
    }
    auto* titleLabel = makeLabel(title, 15, palette::kText, QFont::Bold);
    titleLabel->setObjectName(QStringLiteral("manetteStatusTitle"));
    auto* lineLabel = makeLabel(line, 11.5, palette::white(0.45));
    lineLabel->setObjectName(QStringLiteral("manetteStatusLine"));
    texts->addWidget(titleLabel);
    texts->addWidget(lineLabel);
    if (linked) {
        auto* badge =
            makeLabel(QStringLiteral("Connectée — lecture active"), 10.5, kControllerGreen, QFont::DemiBold);
        badge->setObjectName(QStringLiteral("manetteLinkedBadge"));
        badge->setStyleSheet(
            QStringLiteral("QLabel#manetteLinkedBadge { color: %1; background: %2; border-radius: 6px;"
                           " padding: 2px 8px; }")
                .arg(cssColor(kControllerGreen), cssColor(withAlphaSet(kControllerGreen, 0.12))));
        // Left alignment keeps the badge as wide as its text; without it the layout would stretch
        // the coloured background across the column.
        texts->addWidget(badge, 0, Qt::AlignLeft);
    }
    row->addLayout(texts, 1);
    // Exactly one branch below sets the button, so it is not null when it is added to the row. The
    // connecting and searching variants get no callback and the same background for rest and
    // hover, and so serve as plain progress labels.
    QWidget* button = nullptr;
    if (linked) {
        button = _hoverBtn(
            {withAlphaSet(kControllerRed, 0.14), kControllerRed, withAlphaSet(kControllerRed, 0.24),
             namedIcon(QStringLiteral("close"), kControllerRed), QStringLiteral("Déconnecter"),
             [&module] { module._disconnectController(); }, QStringLiteral("Fermer la connexion HID")});
        button->setObjectName(QStringLiteral("manetteDisconnectButton"));
    } else if (connecting) {
        button = _hoverBtn({palette::white(0.05), palette::white(0.5), palette::white(0.05),
                            namedIcon(QStringLiteral("hourglass"), palette::white(0.5)),
                            QStringLiteral("Connexion..."), nullptr, QString()});
        button->setObjectName(QStringLiteral("manetteConnectingButton"));
    } else if (!module._controllerScanning) {
        button = _hoverBtn({withAlphaSet(accent, 0.16), accent, withAlphaSet(accent, 0.26),
                            namedIcon(QStringLiteral("analyse"), accent), QStringLiteral("Détecter"),
                            [&module] { startTabWork(module._scanController()); },
                            QStringLiteral("Rechercher une manette PlayStation connectée en USB")});
        button->setObjectName(QStringLiteral("manetteDetectButton"));
    } else {
        button = _hoverBtn({palette::white(0.05), palette::white(0.5), palette::white(0.05),
                            namedIcon(QStringLiteral("hourglass"), palette::white(0.5)),
                            QStringLiteral("Recherche..."), nullptr, QString()});
        button->setObjectName(QStringLiteral("manetteScanningButton"));
    }
    row->addWidget(button, 0, Qt::AlignVCenter);
    column->addLayout(row);
    return card;
}

// Meant for a linked controller: _manetteConnexion adds it only then. The ids are padded to four
// digits here, unlike the shorter form on the status card, and the model stays an empty string
// when the link has no controller information.
QWidget* manetteDeviceCard(ControllerModule& module) {
    const ControllerLink& link = module.link();
    QVBoxLayout* column = nullptr;
    QFrame* card = controllerPanel(QStringLiteral("manetteDeviceCard"), palette::white(0.08), &column);
    column->addWidget(manetteSectionHeading(QStringLiteral("INFORMATIONS PÉRIPHÉRIQUE")));
    const std::optional<ControllerInfo>& info = link.controllerInfo();
    column->addWidget(_netRow(QStringLiteral("Modèle"), info ? controllerModelName(info->type) : QString()));
    column->addWidget(_netRow(QStringLiteral("VID"), hexIdPadded(link.connectedVid())));
    column->addWidget(_netRow(QStringLiteral("PID"), hexIdPadded(link.connectedPid())));
    // Summarises the stored records of the module as a whole; they are not filtered by the
    // controller that is linked now.
    QWidget* calibration = _netRow(QStringLiteral("Calibration"), calibrationSummary(module._calibRecords));
    calibration->setObjectName(QStringLiteral("manetteCalibrationRow"));
    column->addWidget(calibration);
    return card;
}

// Offers one chip per detected controller for switching between them. _manetteConnexion adds the
// card only from two controllers up, since a single one leaves nothing to choose.
QWidget* manetteDetectedCard(ControllerModule& module, const QColor& accent) {
    QVBoxLayout* column = nullptr;
    QFrame* card = controllerPanel(QStringLiteral("manetteDetectedCard"), palette::white(0.08), &column);
    column->addWidget(manetteSectionHeading(
        QStringLiteral("MANETTES DÉTECTÉES (%1)").arg(module._detectedControllers.size())));
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The linked controller, or the one the user chose last while it opens.
    const std::optional<ControllerInfo>& current =
        module._connectingTo ? module._connectingTo : module.link().controllerInfo();
    for (int index = 0; index < module._detectedControllers.size(); ++index) {
        // A copy, not a reference: the click handler below runs long after this loop, when the
        // detected list may already hold something else.
        const ControllerInfo info = module._detectedControllers[index];
        // Compared by device path because two controllers of the same model share their name and
        // type. The tooltip shows that path for the same reason: it tells such chips apart.
        const bool isCurrent = current && current->devicePath == info.devicePath;
        auto* chip = new QPushButton(controllerModelName(info.type));
        chip->setObjectName(QStringLiteral("manetteDetectedChip%1").arg(index));
        chip->setFont(uiFont(12, isCurrent ? QFont::Bold : QFont::Normal));
        chip->setCursor(isCurrent ? Qt::ArrowCursor : Qt::PointingHandCursor);
        chip->setToolTip(info.devicePath);
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 8px; padding: 6px 12px; }")
                                .arg(cssColor(isCurrent ? accent : palette::white(0.75)),
                                     cssColor(isCurrent ? withAlphaSet(accent, 0.14) : palette::white(0.04)),
                                     cssColor(isCurrent ? withAlphaSet(accent, 0.5) : palette::white(0.1))));
        // The current chip gets no handler, so clicking it does not open the same device again. It
        // stays enabled and differs by its colours, bold font and arrow cursor.
        if (!isCurrent) {
            QObject::connect(chip, &QPushButton::clicked, &module,
                             [&module, info] { startTabWork(module._connectTo(info)); });
        }
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    return card;
}

QWidget* manetteCompatibilityCard() {
    QVBoxLayout* column = nullptr;
    QFrame* card = controllerPanel(QStringLiteral("manetteCompatCard"), palette::white(0.08), &column);
    column->addWidget(manetteSectionHeading(QStringLiteral("COMPATIBILITÉ")));
    // The list is fixed text for the user and plays no part in detection; a model added elsewhere
    // does not appear here by itself.
    const std::pair<QString, QString> models[] = {
        {QStringLiteral("DualShock 4 v1"), QStringLiteral("054C:05C4")},
        {QStringLiteral("DualShock 4 v2"), QStringLiteral("054C:09CC")},
        {QStringLiteral("DualSense"), QStringLiteral("054C:0CE6")},
        {QStringLiteral("DualSense Edge"), QStringLiteral("054C:0DF2")},
    };
    for (const auto& [name, ids] : models) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(namedIconLabel(QStringLiteral("check"), kControllerGreen, 14));
        row->addWidget(makeLabel(name, 12, palette::white(0.8)));
        row->addStretch(1);
        row->addWidget(makeLabel(ids, 11, palette::white(0.35)));
        column->addLayout(row);
    }
    auto* note = makeLabel(QStringLiteral("Connexion USB requise. Bluetooth non supporté en v1."), 11,
                           palette::white(0.4));
    // font() gives a copy, so the italic version has to be set back on the label to take effect.
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    column->addWidget(note);
    return card;
}

// The measured rate, rebuilt alone when the rate changes.
class ControllerRateRow final : public QFrame {
public:
    // Keeps a reference to the notifier, which must outlive the row. The row itself is
    // short-lived, since each rebuild of the page creates another.
    explicit ControllerRateRow(ControllerRateNotifier& rate) : _rate(rate) {
        setObjectName(QStringLiteral("manetteServicesPanel"));
        setStyleSheet(QStringLiteral("QFrame#manetteServicesPanel { background: %1; border: 1px solid %2;"
                                     " border-radius: 12px; }")
                          .arg(cssColor(palette::kCard), cssColor(palette::white(0.08))));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->addWidget(namedIconLabel(QStringLiteral("speed"), kControllerSky, 16));
        row->addWidget(makeLabel(QStringLiteral("Polling mesuré"), 12, palette::white(0.75)));
        row->addStretch(1);
        _value = makeLabel(QString(), 12.5, palette::white(0.35), QFont::Bold);
        _value->setObjectName(QStringLiteral("manettePollingValue"));
        row->addWidget(_value);
        // With the row as the receiver, the connection ends when the row is deleted, so a later
        // rate change cannot reach a row from an earlier page.
        QObject::connect(&rate, &ControllerRateNotifier::changed, this, [this] { show(); });
        // Fills in the current rate at once; otherwise the value would stay blank until the next
        // change. It needs _value, so it comes after the label has been created.
        show();
    }

private:
    // Refreshes the text and colour only. The name hides QWidget::show() within this class, but
    // that function is not virtual, so layouts and other code that hold a QWidget pointer still
    // make the row visible as usual.
    void show() {
        const int hz = _rate.value();
        // Anything below 1 counts as no measurement and shows a grey dash instead of "0 Hz". Both
        // branches set the style again, because the row is reused and would otherwise keep the
        // colour of the previous value.
        if (hz < 1) {
            _value->setText(QStringLiteral("—"));
            styleLabel(_value, 12.5, palette::white(0.35), QFont::Bold);
        } else {
            _value->setText(withUnit(QString::number(hz), u"Hz"));
            styleLabel(_value, 12.5, kControllerGreen, QFont::Bold);
        }
    }

    ControllerRateNotifier& _rate;
    QLabel* _value = nullptr;
};

// The layout of the panel is a QVBoxLayout, and callers rely on that: they fetch it with layout()
// and a static_cast, which checks nothing at run time. Another layout type here would break
// _manetteHistorique and _manetteNoController.
QWidget* manetteCentredColumn(const QString& name) {
    auto* panel = new QWidget;
    panel->setObjectName(name);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 40, 0, 40);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignHCenter);
    return panel;
}

}  // namespace

// No padding, so 0x054C reads "0x54C". Upper case is applied to the digits alone, which leaves the
// x of the prefix small.
QString hexIdShort(int id) {
    return QStringLiteral("0x") + QString::number(id, 16).toUpper();
}

// Pads to four digits, so 0x054C reads "0x054C" and 0x5C4 reads "0x05C4".
QString hexIdPadded(int id) {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

// Gives for example "Calibration Centre — DS4". A record type other than center reads as "Portée",
// and a controller type other than ds4 and unknown reads as "DS5", so the Edge model is not named
// separately; a new enum value would land in these last branches too.
QString calibRecordTitle(const CalibRecord& record) {
    return QStringLiteral("Calibration ") +
           (record.type == CalibType::center ? QStringLiteral("Centre") : QStringLiteral("Portée")) +
           QStringLiteral(" — ") +
           (record.controllerType == ControllerType::ds4       ? QStringLiteral("DS4")
            : record.controllerType == ControllerType::unknown ? controllerModelName(ControllerType::unknown)
                                                               : QStringLiteral("DS5"));
}

// Puts day before month and leaves out the year: a success on day 7 of month 3 at 9:05 reads
// "07/03 à 09:05 • Réussie".
QString calibRecordSubtitle(const CalibRecord& record) {
    const QDateTime at = calibLocalDateTime(record.calibratedAt);
    return calibTwoDigits(at.date().day()) + QLatin1Char('/') + calibTwoDigits(at.date().month()) +
           QStringLiteral(" à ") + calibTwoDigits(at.time().hour()) + QLatin1Char(':') +
           calibTwoDigits(at.time().minute()) + QStringLiteral(" • ") +
           (record.success ? QStringLiteral("Réussie") : QStringLiteral("Échouée"));
}

// Only the first record is read, so the date shown depends on the order in which the module keeps
// the list. The empty check must come first, because first() needs at least one element.
QString calibrationSummary(const QList<CalibRecord>& records) {
    if (records.isEmpty()) return QStringLiteral("Par défaut");
    const QDateTime at = calibLocalDateTime(records.first().calibratedAt);
    return QStringLiteral("Firmware (") + calibTwoDigits(at.date().day()) + QLatin1Char('/') +
           calibTwoDigits(at.date().month()) + QLatin1Char(')');
}

ControllerTab::ControllerTab(ControllerModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("controllerTab"), parent), _module(module) {
    connect(&module, &BoostTabModule::changed, this, &ControllerTab::refresh);
    // The signal only reports later changes, so the first page has to be built by hand.
    refresh();
}

// Builds everything again instead of patching widgets, so each builder can assume it starts from
// nothing. The accent colour is read anew as well, which lets a changed accent take effect on the
// next signal.
void ControllerTab::refresh() {
    const QColor accent = _module.accentColor();
    TabPage page = tabPage(
        {.objectName = QStringLiteral("controllerTabContent"),
         .header = _tabHeader(
             QStringLiteral("Manette"),
             QStringLiteral("Calibration firmware et test en temps réel pour DualShock 4 et DualSense."),
             namedIcon(QStringLiteral("gamepad"), kControllerSky), kControllerSky)});
    page.column->addWidget(manetteSubTabChips(_module, accent));
    QWidget* body = nullptr;
    // The default case covers index 0 and anything out of range, just as manetteSubTabChip marks
    // the first chip for both.
    switch (_module._manetteSubTab) {
        case 1:
            body = _manetteTest(_module, accent);
            break;
        case 2:
            body = buildManetteReglages(_module);
            break;
        case 3:
            body = _manetteHistorique(_module);
            break;
        default:
            body = _manetteConnexion(_module, accent);
            break;
    }
    page.column->addWidget(body);
    // Pushes the content to the top when the body is shorter than the page.
    page.column->addStretch(1);
    // Comes last, so the view receives a complete page and not one that is still being filled.
    setContent(page.content);
}

// Stacks the cards of the connection sub-tab. The device card and the compatibility card exclude
// each other, as both hang on the same linked value read once above them; the status card and the
// rate row are shown in either case.
QWidget* _manetteConnexion(ControllerModule& module, const QColor& accent) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("manetteConnexion"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const bool linked = module.linked();
    column->addWidget(manetteStatusCard(module, accent));
    if (linked) column->addWidget(manetteDeviceCard(module));
    if (module._detectedControllers.size() >= 2) column->addWidget(manetteDetectedCard(module, accent));
    if (!linked) column->addWidget(manetteCompatibilityCard());
    column->addWidget(_manetteServicesPanel(module));
    return panel;
}

// Hands over the notifier and not a number, which is what lets the row follow the rate without a
// rebuild of the page.
QWidget* _manetteServicesPanel(ControllerModule& module) {
    return new ControllerRateRow(module.link()._controllerHzNotifier());
}

// Entries of the history file that could not be shown: the list is not all of it, and an empty one is
// not "none".
QLabel* calibHistoryNotice(const ControllerModule& module) {
    QLabel* notice = makeLabel(module._calibHistoryNotice, 11.5, palette::kToneCaution, QFont::DemiBold);
    notice->setObjectName(QStringLiteral("manetteHistoryNotice"));
    // The text comes from the module and may be long; wrapping keeps it from forcing the page
    // wider.
    notice->setWordWrap(true);
    return notice;
}

// Tells three cases apart: no records but a notice shows the notice alone, no records and no
// notice shows the friendly empty message, and records are listed with the notice above them if
// there is one.
QWidget* _manetteHistorique(ControllerModule& module) {
    // Tested before the plain empty case, since the message there says that no calibration was
    // recorded, which a notice about unreadable entries would contradict.
    if (module._calibRecords.isEmpty() && !module._calibHistoryNotice.isEmpty()) {
        auto* panel = new QWidget;
        panel->setObjectName(QStringLiteral("manetteHistorique"));
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(calibHistoryNotice(module));
        return panel;
    }
    if (module._calibRecords.isEmpty()) {
        QWidget* panel = manetteCentredColumn(QStringLiteral("manetteHistoryEmpty"));
        // Holds because manetteCentredColumn installs a QVBoxLayout.
        auto* column = static_cast<QVBoxLayout*>(panel->layout());
        column->addWidget(namedIconLabel(QStringLiteral("history"), palette::white(0.25), 40), 0,
                          Qt::AlignHCenter);
        column->addWidget(makeLabel(QStringLiteral("Aucune calibration enregistrée"), 14, palette::white(0.7),
                                    QFont::DemiBold),
                          0, Qt::AlignHCenter);
        column->addWidget(
            makeLabel(QStringLiteral("Les calibrations firmware apparaîtront ici après leur exécution"), 11.5,
                      palette::white(0.35)),
            0, Qt::AlignHCenter);
        return panel;
    }
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("manetteHistorique"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!module._calibHistoryNotice.isEmpty()) column->addWidget(calibHistoryNotice(module));
    for (int index = 0; index < module._calibRecords.size(); ++index) {
        const CalibRecord& record = module._calibRecords[index];
        QVBoxLayout* rowColumn = nullptr;
        QFrame* rowFrame = controllerPanel(QStringLiteral("manetteHistoryRow%1").arg(index),
                                           palette::white(0.06), &rowColumn);
        // Replaces the wider margins set by controllerPanel, as the history rows are meant to be
        // more compact than the cards.
        rowColumn->setContentsMargins(12, 10, 12, 10);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(
            record.success
                ? manetteIconSquare(QStringLiteral("check"), kControllerGreen, 34, false)
                : manetteIconSquare(QStringLiteral("error_circle"), kControllerFailRed, 34, false));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = makeLabel(calibRecordTitle(record), 12.5, palette::kText, QFont::DemiBold);
        title->setObjectName(QStringLiteral("manetteHistoryTitle"));
        auto* subtitle = makeLabel(calibRecordSubtitle(record), 11, palette::white(0.4));
        subtitle->setObjectName(QStringLiteral("manetteHistorySubtitle"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        // The handler keeps the position in the list, not the record. It is valid only while the
        // list is as it was when this page was built, so a change to _calibRecords has to be
        // followed by a rebuild before the next click; otherwise a neighbouring record would be
        // deleted.
        QWidget* remove =
            _hoverBtn({Qt::transparent, palette::white(0.45), withAlphaSet(kControllerFailRed, 0.16),
                       namedIcon(QStringLiteral("trash"), palette::white(0.45)), QString(),
                       [&module, index] { module._deleteCalibRecord(index); }, QStringLiteral("Supprimer")});
        remove->setObjectName(QStringLiteral("manetteHistoryDelete%1").arg(index));
        row->addWidget(remove, 0, Qt::AlignVCenter);
        rowColumn->addLayout(row);
        column->addWidget(rowFrame);
    }
    return panel;
}

// An empty state with its own detect button, built on the centred column that the empty history
// also uses.
QWidget* _manetteNoController(ControllerModule& module, const QColor& accent) {
    QWidget* panel = manetteCentredColumn(QStringLiteral("manetteNoController"));
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    column->addWidget(namedIconLabel(QStringLiteral("gamepad"), palette::white(0.25), 44), 0,
                      Qt::AlignHCenter);
    column->addWidget(
        makeLabel(QStringLiteral("Aucune manette connectée"), 14, palette::white(0.7), QFont::DemiBold), 0,
        Qt::AlignHCenter);
    QWidget* detect = _hoverBtn({withAlphaSet(accent, 0.16), accent, withAlphaSet(accent, 0.26),
                                 namedIcon(QStringLiteral("analyse"), accent), QStringLiteral("Détecter"),
                                 [&module] {
                                     // Switches to the connection sub-tab before the scan starts,
                                     // because that is where the status card shows the search and
                                     // its outcome.
                                     module.selectSubTab(0);
                                     startTabWork(module._scanController());
                                 },
                                 QStringLiteral("Rechercher une manette PlayStation en USB")});
    detect->setObjectName(QStringLiteral("manetteNoControllerDetect"));
    column->addWidget(detect, 0, Qt::AlignHCenter);
    return panel;
}

}  // namespace vantrel::boosttabs

#include "moc_controller_tab.cpp"
