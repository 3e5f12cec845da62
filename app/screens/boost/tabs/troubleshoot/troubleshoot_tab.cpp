/*
 * Shows a list of known problems and, for the one picked, a detail view that runs a diagnosis and
 * offers a fix. The view is a pure product of a few members: the open index, the last result, the
 * last fix message, the two busy flags and a count of openings and closings. Each handler changes
 * those members and then calls rebuild(), which drops the shown view and builds a new one from
 * them. The diagnosis and the fix are coroutines that wait on the injected services. After each
 * wait they go on only if the tab still exists and the same opening is still on screen.
 */
#include "app/screens/boost/tabs/troubleshoot/troubleshoot_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/troubleshoot/hover_tile.h"
#include "app/screens/boost/tabs/troubleshoot/surface.h"
#include "app/services/troubleshoot_service.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel {

using namespace boostview;
using troubleshoot::HoverTile;
using troubleshoot::SurfaceLabel;
using troubleshoot::SurfaceWidget;

namespace {

// The tones of the verdicts: green for good, red for a problem or a failure, amber for a warning
// or a partial reading. Blue belongs to the list's header and banner.
const QColor kGreen{0x22, 0xC5, 0x5E};
const QColor kRed{0xEF, 0x44, 0x44};
const QColor kAmber{0xF5, 0x9E, 0x0B};
const QColor kBlue{0x60, 0xA5, 0xFA};

// A rounded square tinted with the icon's own colour. The radius is a quarter of the side, so the
// corners keep their look at each size: 9 for a 36 px tile, 16 for a 64 px one. The pixmap is
// asked for at the label's pixel ratio so that it stays sharp on scaled screens.
QLabel* iconTile(const QString& icon, const QColor& color, int size, int iconSize, QWidget* parent) {
    auto* tile = new SurfaceLabel(parent);
    tile->setObjectName(QStringLiteral("iconTile"));
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setSurface(withAlphaScaled(color, 0.14), QColor(), size / 4.0);
    tile->setPixmap(namedIconPixmap(icon, color, iconSize, tile->devicePixelRatioF()));
    return tile;
}

QLabel* iconView(const QString& icon, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(namedIconPixmap(icon, color, size, label->devicePixelRatioF()));
    return label;
}

QLabel* chip(const QString& text, const QColor& color, const QString& objectName, QWidget* parent) {
    auto* label = new SurfaceLabel(text, parent);
    label->setFont(uiFont(10.5, QFont::DemiBold));
    // The text colour goes through the palette, not a style sheet, which would bring back the
    // parse and polish cost that the painted surface avoids.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    // The text can be a raw status that the service reported, so it is shown literally and never
    // read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(9, 3, 9, 3);
    label->setSurface(withAlphaScaled(color, 0.13), QColor(), 6);
    label->setObjectName(objectName);
    // name() gives #rrggbb without the alpha, so a dimmed colour and its full-strength form leave
    // the same tone here.
    label->setProperty("tone", color.name());
    return label;
}

QWidget* sectionLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = makeLabel(text.toUpper(), 11, withAlphaScaled(palette::kText, 0.45), QFont::Bold, parent);
    // font() returns a copy, so the spacing takes effect only once the font is set back on the
    // label.
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    label->setObjectName(objectName);
    return label;
}

// A tinted box: the icon and the text in one colour. The tone is kept for the tests.
QWidget* toneBox(const QString& icon, const QString& text, const QColor& color, const QString& tone,
                 const QString& objectName, QWidget* parent) {
    auto* box = new SurfaceWidget(parent);
    box->setObjectName(objectName);
    box->setProperty("tone", tone);
    box->setSurface(withAlphaScaled(color, 0.09), withAlphaScaled(color, 0.32), 12);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(iconView(icon, color, 22, box), 0, Qt::AlignTop);
    auto* label = makeLabel(text, 13, color, QFont::DemiBold, box);
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label, 1);
    return box;
}

// A button of the tab: the icon and label in the colour over a tint of it.
HoverTile* actionButton(const QString& icon, const QString& label, const QColor& color, bool prominent,
                        std::function<void()> onTap, const QString& objectName, QWidget* parent) {
    // Made without a parent because the HoverTile below takes it over and puts it in its own
    // layout. The icon and the label belong to the face, so the whole button is freed with the
    // tile.
    auto* face = new SurfaceWidget;
    face->setObjectName(QStringLiteral("actionFace"));
    // A prominent button gets a stronger fill and border, so the main action stands out from a
    // secondary one beside it.
    face->setSurface(withAlphaScaled(color, prominent ? 0.16 : 0.06),
                     withAlphaScaled(color, prominent ? 0.45 : 0.14), 9);
    auto* row = new QHBoxLayout(face);
    // Both kinds share one height, so they line up in a row.
    row->setContentsMargins(prominent ? 16 : 13, 10, prominent ? 18 : 15, 10);
    row->setSpacing(8);
    row->addWidget(iconView(icon, color, prominent ? 17 : 15, face));
    row->addWidget(
        makeLabel(label, prominent ? 13 : 12, color, prominent ? QFont::Bold : QFont::DemiBold, face));
    auto* button = new HoverTile(face, std::move(onTap), parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    // Keeps the button at the size of its face. The whole tile reacts to clicks, so a stretched
    // one would also react in the empty space around the face.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Puts the content in a vertical scroll area that owns it from then on. The content follows the
// viewport's width, so long text has to wrap or be elided: there is no horizontal bar to reach
// what sticks out.
QScrollArea* scrollColumn(const QString& objectName, QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName(objectName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Replaces whatever object name the content had: "resultState" gives "resultStateContent".
    content->setObjectName(objectName + QStringLiteral("Content"));
    area->setWidget(content);
    // Transparent over the screen without a style sheet, which every part inside would then inherit.
    // setWidget turns the content's own fill on, so it is turned off afterwards.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

}  // namespace

// The problems in display order. The position is what the tab stores as its open index and what
// each row passes on click, while the id is what the services receive. The list is built on the
// first call and stays alive and unchanged after that, so references to its entries can be kept.
const QList<TroubleshootProblem>& troubleshootProblems() {
    static const QList<TroubleshootProblem> k = {
        {QStringLiteral("xbox_games"), QStringLiteral("Jeux Xbox ne démarrent plus"),
         QStringLiteral("Vérifie les services Xbox (authentification, sauvegarde, accessoires)."),
         QStringLiteral("gamepad"), QColor(0x22, 0xC5, 0x5E)},
        {QStringLiteral("search"), QStringLiteral("Recherche Windows vide"),
         QStringLiteral("Vérifie le service d'indexation Windows Search."), QStringLiteral("search_off"),
         QColor(0x60, 0xA5, 0xFA)},
        {QStringLiteral("network"), QStringLiteral("Wi-Fi / réseau coupé"),
         QStringLiteral("Vérifie les services réseau essentiels (DNS, NLA, connexions)."),
         QStringLiteral("wifi_off"), QColor(0x81, 0x8C, 0xF8)},
        {QStringLiteral("windows_update"), QStringLiteral("Windows Update bloqué"),
         QStringLiteral("Vérifie les services de mise à jour et de chiffrement."),
         QStringLiteral("system_update"), QColor(0x60, 0xA5, 0xFA)},
        {QStringLiteral("printer"), QStringLiteral("Imprimante muette"),
         QStringLiteral("Vérifie et redémarre le service Spooler d'impression."), QStringLiteral("print_off"),
         QColor(0x94, 0xA3, 0xB8)},
        {QStringLiteral("controller"), QStringLiteral("Manette non reconnue"),
         QStringLiteral("Vérifie le service HID (Human Interface Device)."), QStringLiteral("gamepad_off"),
         QColor(0x34, 0xD3, 0x99)},
        {QStringLiteral("bluetooth"), QStringLiteral("Bluetooth hors service"),
         QStringLiteral("Vérifie et redémarre les services Bluetooth."), QStringLiteral("bluetooth_off"),
         QColor(0x81, 0x8C, 0xF8)},
        {QStringLiteral("clipboard"), QStringLiteral("Copier-coller bloqué"),
         QStringLiteral("Vérifie et redémarre le service Presse-papiers Windows."),
         QStringLiteral("paste_off"), QColor(0xF5, 0x9E, 0x0B)},
        {QStringLiteral("notifications"), QStringLiteral("Notifications disparues"),
         QStringLiteral("Vérifie le service de notifications push Windows."),
         QStringLiteral("notifications_off"), QColor(0x60, 0xA5, 0xFA)},
        {QStringLiteral("launcher"), QStringLiteral("Steam / Epic ne démarre plus"),
         QStringLiteral("Vérifie le pare-feu Windows (souvent bloquant pour les lanceurs)."),
         QStringLiteral("dpad"), QColor(0xF9, 0x73, 0x16)},
        {QStringLiteral("sleep"), QStringLiteral("PC ne se met plus en veille"),
         QStringLiteral("Vérifie la configuration de mise en veille et les blocages actifs."),
         QStringLiteral("moon"), QColor(0x81, 0x8C, 0xF8)},
        {QStringLiteral("defender"), QStringLiteral("Windows Defender désactivé"),
         QStringLiteral("Vérifie les services antivirus et les clés de registre de désactivation."),
         QStringLiteral("shield"), QColor(0xEF, 0x44, 0x44)},
    };
    return k;
}

// The real diagnosis and fix functions. The constructor accepts any other pair with the same
// signatures, so the view itself doesn't depend on where the answers come from.
TroubleshootServices TroubleshootServices::live() {
    return {&TroubleshootService::diagnose, &TroubleshootService::fix};
}

TroubleshootTab::TroubleshootTab(QColor primaryColor, QWidget* parent, TroubleshootServices services)
    : QWidget(parent), _primaryColor(primaryColor), _services(std::move(services)) {
    setObjectName(QStringLiteral("troubleshootTab"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // Comes last because it adds the first view to _layout. With no open index yet, that view is
    // the list.
    rebuild();
}

// Only for use while a problem is open: it dereferences the index without checking it.
// _selectProblem has already kept the index within the list.
const TroubleshootProblem& TroubleshootTab::openProblem() const {
    return troubleshootProblems().at(*_selectedIndex);
}

// Opens a problem in its idle state: nothing is diagnosed until the user asks. An index outside
// the list is ignored and leaves the current view alone.
void TroubleshootTab::_selectProblem(int index) {
    if (index < 0 || index >= troubleshootProblems().size()) return;
    // Makes any reply still on its way stale. Say a diagnosis starts at count 3, the user goes
    // back (4) and opens the same problem again (5): the index matches, but 3 is not 5, so the old
    // reply is dropped.
    ++_openCount;
    _selectedIndex = index;
    _result.reset();
    _fixMessage.reset();
    // The busy flags are cleared here because a coroutine that finds itself stale returns without
    // touching them. Left set, they would keep the newly opened problem on its loading view.
    _diagnosing = false;
    _fixing = false;
    rebuild();
}

// Returns to the list and forgets everything about the problem. It may be called while a diagnosis
// or a fix is running: the service call isn't cancelled, but its reply finds a different count and
// is ignored.
void TroubleshootTab::_closeProblem() {
    ++_openCount;
    _selectedIndex.reset();
    _result.reset();
    _fixMessage.reset();
    _diagnosing = false;
    _fixing = false;
    rebuild();
}

// Shows the loading view, waits for the diagnosis, then shows its result. It does nothing without
// an open problem or while a diagnosis is already running, so a second request can't start a
// parallel one.
QCoro::Task<> TroubleshootTab::_runDiagnosis() {
    // The tab can be destroyed during the wait. This guard is a local of the coroutine, so it can
    // still be tested when the members can't.
    QPointer self(this);
    if (!_selectedIndex || _diagnosing) co_return;
    _diagnosing = true;
    // The earlier result and fix message go first: both describe a state that the new diagnosis is
    // about to replace.
    _result.reset();
    _fixMessage.reset();
    rebuild();
    // Taken before the wait, as the mark of the opening this request belongs to.
    const quint64 asked = _openCount;
    // A copy taken before the wait, since the open index may be reset during it.
    const QString id = openProblem().id;
    DiagnoseResult outcome = co_await _services.diagnose(id);
    // The order of the two tests matters: _openCount is a member and may only be read once self
    // shows that the tab still exists.
    if (!self || _openCount != asked) co_return;
    _diagnosing = false;
    _result = std::move(outcome);
    rebuild();
}

// Applies the fix for the diagnosed problem, then diagnoses again so that the result shown is the
// state after the fix. It needs a result to work from, because the service is given the findings
// along with the id.
QCoro::Task<> TroubleshootTab::_runFix() {
    QPointer self(this);
    if (!_selectedIndex || !_result || _fixing) co_return;
    _fixing = true;
    // Only the message is cleared. _result stays because the fix call below reads it, and the
    // loading view hides it meanwhile.
    _fixMessage.reset();
    rebuild();
    const quint64 asked = _openCount;
    const QString id = openProblem().id;
    const QString message = co_await _services.fix(id, *_result);
    if (!self || _openCount != asked) co_return;
    // _fixing is still set and _diagnosing is not, so the loading text keeps saying that a
    // correction is running during this second diagnosis.
    DiagnoseResult fresh = co_await _services.diagnose(id);
    // Checked again because the user may have left, or the tab may have gone, during the second
    // wait too.
    if (!self || _openCount != asked) co_return;
    // The flag, the new result and the message change together before a single rebuild, so the
    // message never appears above findings from before the fix.
    _fixing = false;
    _result = std::move(fresh);
    _fixMessage = message;
    rebuild();
}

// Translates a service status whatever its case: "Running" and "running" both give "En cours". A
// status not listed here comes back exactly as received, so an unexpected value stays visible.
QString TroubleshootTab::statusChipText(const QString& status) {
    const QString v = status.toLower();
    if (v == QLatin1String("running")) return QStringLiteral("En cours");
    if (v == QLatin1String("stopped")) return QStringLiteral("Arrêté");
    if (v == QLatin1String("disabled")) return QStringLiteral("Désactivé");
    if (v == QLatin1String("notfound")) return QStringLiteral("Introuvable");
    if (v == QLatin1String("unread")) return QStringLiteral("Lecture impossible");
    if (v == QLatin1String("unknown")) return QStringLiteral("Inconnu");
    return status;
}

// The same scheme for start types: case is ignored, and an unlisted value is returned unchanged.
QString TroubleshootTab::startTypeChipText(const QString& startType) {
    const QString v = startType.toLower();
    if (v == QLatin1String("disabled")) return QStringLiteral("Désactivé");
    if (v == QLatin1String("automatic")) return QStringLiteral("Auto");
    if (v == QLatin1String("manual")) return QStringLiteral("Manuel");
    if (v == QLatin1String("unknown")) return QStringLiteral("Inconnu");
    return startType;
}

// Picks a line's colour from the words in it. The groups are tried in order and the first match
// wins: neutral, then amber, then green. "Service bloqué, pare-feu actif" holds both an amber and
// a green word and comes out amber, because "bloqué" is tried before "actif". Adding or moving a
// word can therefore change lines that already match another group.
QColor TroubleshootTab::extraLineColor(const QString& text) {
    const QString v = text.toLower();
    // A line that says it was not read is neither good nor bad news, whatever it names ("États de veille
    // disponibles : lecture impossible").
    for (const char16_t* word : {u"lecture impossible", u"non vérifié", u"inconnu"}) {
        if (v.contains(QString::fromUtf16(word))) return withAlphaScaled(palette::kText, 0.7);
    }
    for (const char16_t* word :
         {u"bloqué", u"aucun", u"désactivé", u"jamais", u"aucune réponse", u"arrêté"}) {
        if (v.contains(QString::fromUtf16(word))) return kAmber;
    }
    for (const char16_t* word : {u"ok", u"actif", u"autorisé", u"disponible"}) {
        if (v.contains(QString::fromUtf16(word))) return kGreen;
    }
    // A line with none of the words gets the same neutral tone as one that was not read.
    return withAlphaScaled(palette::kText, 0.7);
}

// Replaces the whole view with one built from the current members. Nothing in the old view
// survives, scroll position included, so whatever must outlast a rebuild has to be a member.
void TroubleshootTab::rebuild() {
    if (_content) {
        _layout->removeWidget(_content);
        // Deletion waits for the event loop, so the old view is hidden now to keep it from showing
        // along with the new one.
        _content->hide();
        // A rebuild usually runs inside the click handler of a tile that lives in this very view.
        // Deleting the view at once would destroy that tile, and the callback it is running,
        // before the handler has returned.
        _content->deleteLater();
    }
    _content = _selectedIndex ? _buildDetailView() : _buildListView();
    _layout->addWidget(_content);
}

// --- List view ---

QWidget* TroubleshootTab::_buildListView() {
    auto [list, column] = tabPage({.spacing = 8});
    column->addWidget(_buildHeader(list));
    column->addSpacing(10);
    column->addWidget(_buildInfoBanner(list));
    for (int i = 0; i < troubleshootProblems().size(); ++i) column->addWidget(_buildProblemListItem(i, list));
    // Takes up the spare height, so the rows stay together at the top of a tall window.
    column->addStretch(1);
    return scrollColumn(QStringLiteral("troubleshootList"), list, this);
}

QWidget* TroubleshootTab::_buildHeader(QWidget* parent) {
    return _tabHeader(QStringLiteral("Dépannage"), QStringLiteral("Diagnostic et correction automatique"),
                      namedIcon(QStringLiteral("build_circle"), kBlue), kBlue, parent);
}

QWidget* TroubleshootTab::_buildInfoBanner(QWidget* parent) {
    return _infoBanner(
        QStringLiteral("Sélectionnez un problème pour lancer le diagnostic. Vantrel vérifie les "
                       "services correspondants et propose une correction si nécessaire."),
        kBlue, parent);
}

// One row of the list. Only the title is written out; the description is the tooltip here and
// becomes a visible line in the detail header.
QWidget* TroubleshootTab::_buildProblemListItem(int index, QWidget* parent) {
    const TroubleshootProblem& problem = troubleshootProblems().at(index);
    auto* face = new SurfaceWidget;
    face->setObjectName(QStringLiteral("problemRowFace"));
    face->setSurface(palette::kCard, palette::kHairline, 12);
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(12, 10, 14, 10);
    row->setSpacing(14);
    row->addWidget(iconTile(problem.icon, problem.color, 36, 19, face));
    auto* title = makeLabel(problem.title, 13.5, palette::kText, QFont::DemiBold, face);
    title->setObjectName(QStringLiteral("problemTitle"));
    row->addWidget(title, 1);
    row->addWidget(
        iconView(QStringLiteral("chevron_right"), withAlphaScaled(palette::kText, 0.35), 18, face));
    // The index is captured by value because the click comes long after this method has returned.
    // The tile then takes over the face.
    auto* tile = new HoverTile(
        face, [this, index] { _selectProblem(index); }, parent);
    tile->setObjectName(QStringLiteral("problemRow_") + problem.id);
    tile->setAccessibleName(problem.title);
    tile->setToolTip(problem.description);
    return tile;
}

// --- Detail view ---

QWidget* TroubleshootTab::_buildDetailView() {
    // The header and the divider are the same in every state; only the body below them changes.
    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("troubleshootDetail"));
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildDetailHeader(detail));
    auto* divider = new SurfaceWidget(detail);
    divider->setObjectName(QStringLiteral("detailDivider"));
    divider->setFixedHeight(1);
    divider->setSurface(palette::kHairline, QColor(), 0);
    column->addWidget(divider);
    QWidget* body = nullptr;
    // The busy flags are tested before the result because _runFix keeps the old result while it
    // works. The other way round, the old findings and their buttons would stay on screen during
    // the fix.
    if (_diagnosing || _fixing)
        body = _buildLoadingState(detail);
    else if (!_result)
        body = _buildIdleState(detail);
    else
        body = _buildResultState();
    // The result view is created under the tab itself. Moving it under the detail view makes it go
    // away with that view at the next rebuild.
    body->setParent(detail);
    column->addWidget(body, 1);
    return detail;
}

// Shown above the loading view as well, so the user can go back without waiting for a running
// diagnosis or fix.
QWidget* TroubleshootTab::_buildDetailHeader(QWidget* parent) {
    const TroubleshootProblem& problem = openProblem();
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("detailHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 18, 24, 16);
    row->setSpacing(14);
    auto* back = troubleshoot::makeIconBtn(
        QStringLiteral("back"), QStringLiteral("Retour"), [this] { _closeProblem(); }, header);
    back->setObjectName(QStringLiteral("detailBack"));
    row->addWidget(back);
    row->addWidget(iconTile(problem.icon, problem.color, 42, 22, header));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = makeLabel(problem.title, 16, palette::kText, QFont::Bold, header);
    title->setObjectName(QStringLiteral("detailTitle"));
    texts->addWidget(title);
    // Shortened with an ellipsis when the window is narrow, so a long description can't push the
    // header wider than the tab.
    auto* description =
        new ElidedLabel(problem.description, 12, palette::kDimText, QFont::Normal, Qt::ElideRight, header);
    description->setObjectName(QStringLiteral("detailDescription"));
    texts->addWidget(description);
    row->addLayout(texts, 1);
    return header;
}

// A spinner and its text, centred by stretches on all four sides. One of the two busy flags must
// be set: when it isn't _diagnosing, the text speaks of a correction.
QWidget* TroubleshootTab::_buildLoadingState(QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("loadingState"));
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    row->addWidget(new Spinner(body, 18, _primaryColor));
    auto* text = makeLabel(
        _diagnosing ? QStringLiteral("Diagnostic en cours...") : QStringLiteral("Correction en cours..."), 13,
        palette::kDimText, QFont::Normal, body);
    text->setObjectName(QStringLiteral("loadingText"));
    row->addWidget(text);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return body;
}

// The body of a problem that has no result yet. Its button is the way to the first diagnosis.
QWidget* TroubleshootTab::_buildIdleState(QWidget* parent) {
    const TroubleshootProblem& problem = openProblem();
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("idleState"));
    auto* column = new QVBoxLayout(body);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(iconTile(problem.icon, problem.color, 64, 32, body), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* text =
        makeLabel(QStringLiteral("Prêt à analyser ce problème."), 14, palette::kText, QFont::DemiBold, body);
    text->setObjectName(QStringLiteral("idleText"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    // The click doesn't wait for the diagnosis. The coroutine runs up to its first wait within the
    // click, so the loading view has already replaced this button when the handler returns.
    column->addWidget(actionButton(
                          QStringLiteral("analyse"), QStringLiteral("Lancer le diagnostic"), problem.color,
                          true, [this] { fireAndForget(_runDiagnosis(), "[Troubleshoot]"); },
                          QStringLiteral("runDiagnosisButton"), body),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

// Lays out the findings from top to bottom: verdict, services, extra lines, fix message, actions.
// It reads _result without a check, so it may only be called once a result is there.
QWidget* TroubleshootTab::_buildResultState() {
    const DiagnoseResult& r = *_result;
    auto [content, column] = tabPage({.top = 20, .spacing = 0});
    column->addWidget(_buildSummaryBadge(content));

    // With no services the heading is left out too, so no empty section appears. The details below
    // follow the same rule.
    if (!r.services.isEmpty()) {
        column->addSpacing(22);
        column->addWidget(
            sectionLabel(QStringLiteral("Services vérifiés"), QStringLiteral("servicesSection"), content));
        column->addSpacing(10);
        for (const ServiceCheckResult& service : r.services) {
            column->addWidget(_buildServiceRow(service, content));
            column->addSpacing(6);
        }
    }
    if (!r.details.isEmpty()) {
        // Each service row leaves 6 px under itself, so 16 more make the same 22 px gap that the
        // section gets when it directly follows the badge.
        column->addSpacing(r.services.isEmpty() ? 22 : 16);
        column->addWidget(sectionLabel(QStringLiteral("Informations supplémentaires"),
                                       QStringLiteral("detailsSection"), content));
        column->addSpacing(10);
        auto* lines = new SurfaceWidget(content);
        lines->setObjectName(QStringLiteral("extraLines"));
        lines->setSurface(palette::kCard, palette::kHairline, 12);
        auto* linesColumn = new QVBoxLayout(lines);
        linesColumn->setContentsMargins(16, 12, 16, 12);
        linesColumn->setSpacing(8);
        for (const QString& detail : r.details) linesColumn->addWidget(_buildExtraLine(detail, lines));
        column->addWidget(lines);
    }
    // Present only after a fix has finished. The next diagnosis or fix clears it.
    if (_fixMessage) {
        column->addSpacing(18);
        column->addWidget(_buildFixMessage(content));
    }
    column->addSpacing(22);
    column->addWidget(_buildResultActions(content));
    column->addStretch(1);
    auto* area = scrollColumn(QStringLiteral("resultState"), content, this);
    return area;
}

// Chooses the verdict box, and the order of the tests sets the priority: a failed diagnosis, then
// an incomplete one without a problem, then all well, then a problem. A result that is incomplete
// but did find a problem skips the amber case and is shown in red.
QWidget* TroubleshootTab::_buildSummaryBadge(QWidget* parent) {
    const DiagnoseResult& r = *_result;
    // Tested first so that a diagnosis that failed is never judged by its other fields: with
    // hasProblem unset it could otherwise end in the green box.
    if (TroubleshootService::isDiagnoseFailure(r))
        return toneBox(QStringLiteral("error"), r.summary, kRed, QStringLiteral("error"),
                       QStringLiteral("summaryBadge"), parent);
    if (!r.hasProblem && r.incomplete) {
        // Nothing wrong in what could be read, but not all of it could: no green "all is well", the
        // diagnosis' own words say what was not read.
        return toneBox(QStringLiteral("info"), r.summary, kAmber, QStringLiteral("incomplete"),
                       QStringLiteral("summaryBadge"), parent);
    }
    // The one case with a fixed text; the others show the summary that came with the result.
    if (!r.hasProblem) {
        return toneBox(QStringLiteral("check_circle"),
                       QStringLiteral("Aucun problème détecté — Tout devrait fonctionner correctement."),
                       kGreen, QStringLiteral("ok"), QStringLiteral("summaryBadge"), parent);
    }
    return toneBox(QStringLiteral("warning"), r.summary, kRed, QStringLiteral("problem"),
                   QStringLiteral("summaryBadge"), parent);
}

// One checked service: a mark, its name, its status and its start type. The mark and the status
// chip share one tone, and a problem outranks an unread state should both be reported.
QWidget* TroubleshootTab::_buildServiceRow(const ServiceCheckResult& service, QWidget* parent) {
    const bool bad = service.isProblematic();
    const bool unread = service.isUnread();
    // An unread service is neither a red cross nor a green tick: its state is unknown.
    const QColor tone = bad ? kRed : unread ? withAlphaScaled(palette::kText, 0.6) : kGreen;
    auto* row = new SurfaceWidget(parent);
    row->setObjectName(QStringLiteral("serviceRow"));
    row->setProperty("problematic", bad);
    row->setProperty("unread", unread);
    row->setSurface(palette::kCard, palette::kHairline, 10);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(12);
    auto* mark = new SurfaceLabel(row);
    mark->setObjectName(QStringLiteral("serviceMark"));
    mark->setFixedSize(24, 24);
    mark->setAlignment(Qt::AlignCenter);
    // A radius of 12 on a 24 px square makes a circle.
    mark->setSurface(withAlphaScaled(tone, 0.16), QColor(), 12);
    const QString icon = bad      ? QStringLiteral("close")
                         : unread ? QStringLiteral("help")
                                  : QStringLiteral("check");
    mark->setPixmap(namedIconPixmap(icon, tone, 14, mark->devicePixelRatioF()));
    mark->setProperty("tone", tone.name());
    layout->addWidget(mark);
    auto* name = makeLabel(service.displayName, 13, palette::kText, QFont::DemiBold, row);
    name->setObjectName(QStringLiteral("serviceName"));
    // The row shows the readable name, and the tooltip gives the service's own name for anyone who
    // has to look it up.
    name->setToolTip(service.name);
    layout->addWidget(name, 1);
    layout->addWidget(chip(statusChipText(service.status), tone, QStringLiteral("statusChip"), row));
    // The start type stays in a neutral tone even when it reads "Désactivé": the verdict on the
    // service is carried by the mark and the status chip.
    layout->addWidget(chip(startTypeChipText(service.startType), withAlphaScaled(palette::kText, 0.6),
                           QStringLiteral("startTypeChip"), row));
    return row;
}

QWidget* TroubleshootTab::_buildExtraLine(const QString& text, QWidget* parent) {
    const QColor color = extraLineColor(text);
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("extraLine"));
    // Written with its alpha, unlike the chips' tone, so the dimmed neutral colour can be told
    // from the full text colour.
    line->setProperty("tone", color.name(QColor::HexArgb));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* dot = new SurfaceWidget(line);
    dot->setObjectName(QStringLiteral("extraDot"));
    dot->setFixedSize(7, 7);
    dot->setSurface(color, QColor(), 3.5);
    auto* dotColumn = new QVBoxLayout;
    // The 6 px on top bring the 7 px dot level with the first line of text, and the stretch below
    // keeps it there when the text wraps onto more lines.
    dotColumn->setContentsMargins(0, 6, 0, 0);
    dotColumn->addWidget(dot);
    dotColumn->addStretch(1);
    row->addLayout(dotColumn);
    auto* label = makeLabel(text, 12.5, color, QFont::Normal, line);
    label->setObjectName(QStringLiteral("extraLineText"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label, 1);
    return line;
}

// The service itself tells from the wording whether the fix failed. This must only be called while
// _fixMessage is set.
QWidget* TroubleshootTab::_buildFixMessage(QWidget* parent) {
    if (TroubleshootService::isFixFailure(*_fixMessage))
        return toneBox(QStringLiteral("error"), *_fixMessage, kRed, QStringLiteral("error"),
                       QStringLiteral("fixMessage"), parent);
    return toneBox(QStringLiteral("check_circle"), *_fixMessage, kGreen, QStringLiteral("ok"),
                   QStringLiteral("fixMessage"), parent);
}

QWidget* TroubleshootTab::_buildResultActions(QWidget* parent) {
    const TroubleshootProblem& problem = openProblem();
    auto* actions = new QWidget(parent);
    actions->setObjectName(QStringLiteral("resultActions"));
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The fix is offered once per diagnosis. After a fix its message hides this button, even if
    // the new diagnosis still finds a problem. "Relancer" clears the message, so the button
    // returns if the problem is still there.
    if (_result->hasProblem && !_fixMessage) {
        row->addWidget(actionButton(
            QStringLiteral("magic_wand"), QStringLiteral("Corriger"), problem.color, true,
            [this] { fireAndForget(_runFix(), "[Troubleshoot]"); }, QStringLiteral("fixButton"), actions));
    }
    // Part of every result, a failed one included, so a diagnosis can be repeated without leaving
    // the problem.
    row->addWidget(actionButton(
        QStringLiteral("update"), QStringLiteral("Relancer"), withAlphaScaled(palette::kText, 0.6), false,
        [this] { fireAndForget(_runDiagnosis(), "[Troubleshoot]"); }, QStringLiteral("rerunButton"),
        actions));
    row->addStretch(1);
    return actions;
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_troubleshoot_tab.cpp"
