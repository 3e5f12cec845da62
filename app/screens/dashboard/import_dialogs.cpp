/*
 * Provides two modal sheets for importing applications, each with a coroutine that opens it, waits
 * for its result and returns an optional answer. The collector sheet gathers paths from choosers
 * supplied by the caller: a button starts an add coroutine, which locks the sheet, awaits the
 * chooser, unlocks it and passes the paths to a shared list that redraws after every change. The
 * category sheet switches between picking an existing category and typing a new one. In both, an
 * answer without a value means that nothing was confirmed. Separate helpers check a path's
 * extension and paint the option buttons.
 */
#include "app/screens/dashboard/import_dialogs.h"

#include "app/common/async.h"
#include "app/common/display_path.h"
#include "app/widgets/action_button.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/labels.h"
#include "app/widgets/theme.h"
#include "app/widgets/view_parts.h"

#include <QComboBox>
#include <QDebug>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vantrel {

namespace {

// Prefix for log lines, also handed to fireAndForget with each coroutine started from a button.
const char* const kTag = "[Import]";
// Paths beyond this number are summed up in one closing line, so a long selection does not create
// a label for each path.
constexpr int kShownPaths = 5;
// Full height limit of the path box, including the 4 pixel margins above and below its scroll
// area.
constexpr int kPathBoxHeight = 150;
const QColor kQuietText(255, 255, 255, 190);

// Reads the accent from the palette's highlight role, so the dialogs need no colour parameter of
// their own.
QColor accentOf(const QWidget* widget) {
    return widget->palette().color(QPalette::Highlight);
}

// The dialog's title row: the icon in a tinted circle, then the title.
QWidget* titleRow(Glyph icon, const QColor& color, const QString& title, const QString& objectName,
                  QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* badge = new QLabel(row);
    badge->setFixedSize(38, 38);
    badge->setAlignment(Qt::AlignCenter);
    // The radius of 19 is half of the 38 pixel side, which turns the square label into a circle.
    badge->setStyleSheet(theme::roundPatchStyle(withAlphaSet(color, 0.16), 19));
    // Rendered for the row's pixel ratio, so the icon stays sharp on scaled screens.
    badge->setPixmap(glyphPixmap(icon, 20, theme::readableAccent(color), row->devicePixelRatioF()));
    layout->addWidget(badge);
    auto* label = makeLabel(LabelLook::OwnSheet, title, 18, Qt::white, 700, row);
    label->setObjectName(objectName);
    layout->addWidget(label, 1);
    return row;
}

QString countText(qsizetype count) {
    return QString::number(count) + QStringLiteral(" élément(s) sélectionné(s)");
}

// A chooser's answer, or none when it failed: a failing chooser adds nothing.
QCoro::Task<std::optional<QString>> askChooser(std::function<QCoro::Task<std::optional<QString>>()> ask) {
    // The function object is a by-value parameter, so it lives in this coroutine's frame until the
    // awaited task ends. Only exceptions derived from std::exception become an empty answer;
    // others pass on to the caller.
    try {
        co_return co_await ask();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "chooser failed:" << e.what();
    }
    co_return std::nullopt;
}

}  // namespace

// Decides by the last extension of the name alone, ignoring case, and does not look at the disk.
// "setup.v2.EXE" gives ".exe" and passes, while "notes.txt" fails.
bool _isSupportedImportPath(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Rejects names without a dot (-1) and names whose only dot comes first (0), such as ".exe",
    // which have no base name.
    if (dot <= 0) return false;
    static const QStringList kinds{QStringLiteral(".exe"), QStringLiteral(".bat"), QStringLiteral(".cmd"),
                                   QStringLiteral(".com"), QStringLiteral(".lnk"), QStringLiteral(".url"),
                                   QStringLiteral(".msc")};
    return kinds.contains(name.mid(dot).toLower());
}

// --- ImportOptionButton ---

ImportOptionButton::ImportOptionButton(Glyph icon, QString label, std::function<void()> onTap,
                                       QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _label(std::move(label)), _onTap(std::move(onTap)) {
    // paintEvent draws _label itself; the base class's text still gives assistive tools a name for
    // the button.
    setText(_label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap) _onTap();
    });
}

QSize ImportOptionButton::sizeHint() const {
    // The height is binding because the vertical policy is Fixed; the width is only a starting
    // point, since the button expands with its row.
    return {120, 72};
}

void ImportOptionButton::enterEvent(QEnterEvent* event) {
    // Only records the state and asks for a repaint; paintEvent picks the brighter fill from it.
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImportOptionButton::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ImportOptionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Every opacity below is multiplied by this, so a disabled button dims as a whole: the label
    // goes from 0.9 to about 0.4.
    const qreal fade = isEnabled() ? 1.0 : 0.45;
    // Moving the edges in by half a pixel centres the 1 pixel border on whole pixels, so it is
    // neither blurred nor cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(palette::white(0.08 * fade), 1));
    // The hover flag can stay set while the button is disabled, so both are checked before
    // highlighting.
    p.setBrush(palette::white((_hover && isEnabled() ? 0.09 : 0.05) * fade));
    p.drawRoundedRect(box, 12, 12);
    // Centres the 18 pixel icon: at a width of 120 it spans x 51 to 69. It ends at y 34, 8 pixels
    // above the label's box.
    paintGlyph(p, _icon, QRectF(width() / 2.0 - 9, 16, 18, 18), palette::white(0.75 * fade));
    QFont font = p.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(palette::white(0.9 * fade));
    const QRect textBox(6, 42, width() - 12, 18);
    p.drawText(textBox, Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(_label, Qt::ElideRight, textBox.width()));
}

// --- ImportCollectorDialog ---

ImportCollectorDialog::ImportCollectorDialog(QWidget* context, ImportSources sources)
    : SheetDialog(context, /*dismissible=*/true, 480), _sources(std::move(sources)) {
    setObjectName(QStringLiteral("importCollectorDialog"));
    setWindowTitle(QStringLiteral("Import flexible"));
    const QColor accent = accentOf(this);
    QFrame* card = this->card();
    body()->addWidget(titleRow(Glyph::Upload, accent, QStringLiteral("Import flexible"),
                               QStringLiteral("importTitle"), card));

    auto* installed =
        new ActionButton(QStringLiteral("Voir mes applications"), accent, ActionButton::Look::Filled, card);
    installed->setObjectName(QStringLiteral("importFromInstalled"));
    installed->setGlyph(Glyph::Apps);
    connect(installed, &QPushButton::clicked, this, [this] { fireAndForget(addFromInstalled(), kTag); });
    body()->addWidget(installed);
    // Every button that starts a chooser goes into _options, which _setCollecting uses to disable
    // them together. One left out would stay clickable while a chooser is open.
    _options << installed;

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Takes the coroutine as a member pointer, so the three buttons share one way of being built,
    // started and registered. The click handler copies that pointer and outlives this lambda.
    const auto option = [&](Glyph icon, const QString& label, const QString& name,
                            QCoro::Task<> (ImportCollectorDialog::*run)()) {
        auto* button = new ImportOptionButton(
            icon, label, [this, run] { fireAndForget((this->*run)(), kTag); }, card);
        button->setObjectName(name);
        row->addWidget(button, 1);
        _options << button;
    };
    option(Glyph::File, QStringLiteral("Un fichier"), QStringLiteral("importSingleFile"),
           &ImportCollectorDialog::addSingleFile);
    option(Glyph::Files, QStringLiteral("Plusieurs"), QStringLiteral("importFiles"),
           &ImportCollectorDialog::addFiles);
    option(Glyph::Folder, QStringLiteral("Un dossier"), QStringLiteral("importDirectory"),
           &ImportCollectorDialog::addDirectory);
    body()->addLayout(row);

    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(8);
    auto* countIcon = new QLabel(card);
    countIcon->setPixmap(glyphPixmap(Glyph::Checklist, 18, palette::white(0.7), devicePixelRatioF()));
    countRow->addWidget(countIcon);
    // Starts at zero only as a first text; _refresh replaces it whenever the selection changes.
    _count = makeLabel(LabelLook::OwnSheet, countText(0), 13, palette::white(0.85), 600, card);
    _count->setObjectName(QStringLiteral("importCount"));
    countRow->addWidget(_count, 1);
    body()->addLayout(countRow);

    auto* box = new QFrame(card);
    box->setObjectName(QStringLiteral("importPathBox"));
    box->setStyleSheet(theme::panelStyle(QStringLiteral("importPathBox"), palette::white(0.04), 10));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 4, 4, 4);
    _scroll = new QScrollArea(box);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(theme::thinScrollAreaStyle(6, palette::white(0.2), 3));
    auto* page = new QWidget(_scroll);
    _list = new QVBoxLayout(page);
    _list->setContentsMargins(8, 6, 8, 6);
    _list->setSpacing(4);
    _scroll->setWidget(page);
    boxLayout->addWidget(_scroll);
    body()->addWidget(box);

    addAction(QStringLiteral("Annuler"), QDialog::Rejected, false, kQuietText)
        ->setObjectName(QStringLiteral("importCancel"));
    _continue = addAction(QStringLiteral("Continuer"), QDialog::Accepted, true, accent);
    _continue->setObjectName(QStringLiteral("importContinue"));
    // Must come last, since it uses _count, _list, _scroll and _continue. It also shows the empty
    // message and disables the continue button for the start.
    _refresh();
}

// The one way into the selection. _known finds duplicates and _paths keeps the order in which they
// were added, so both must change together. An empty or already known path changes nothing, not
// even the display.
void ImportCollectorDialog::_add(const QString& path) {
    if (path.isEmpty() || _known.contains(path)) return;
    _known.insert(path);
    _paths << path;
    _refresh();
}

// Marks whether a chooser is running. The refresh is needed because the continue button depends on
// this flag as well as on the list.
void ImportCollectorDialog::_setCollecting(bool collecting) {
    _collecting = collecting;
    for (QAbstractButton* button : std::as_const(_options)) button->setEnabled(!collecting);
    _refresh();
}

// Rebuilds the whole path list from _paths and _collecting instead of patching it, so it can be
// called after any change to either.
void ImportCollectorDialog::_refresh() {
    _count->setText(countText(_paths.size()));
    // Confirming needs at least one path and no chooser in progress, so the answer cannot be taken
    // halfway through a collection.
    _continue->setEnabled(!_paths.isEmpty() && !_collecting);
    // takeAt hands over the layout item but not its widget, so both are deleted here. The stretch
    // at the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = _list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* page = _list->parentWidget();
    if (_paths.isEmpty()) {
        QLabel* empty = makeLabel(LabelLook::OwnSheet, QStringLiteral("Aucune sélection pour le moment"), 12,
                                  palette::white(0.5), 400, page);
        empty->setObjectName(QStringLiteral("importEmpty"));
        _list->addWidget(empty);
    }
    for (int i = 0; i < std::min<int>(kShownPaths, int(_paths.size())); ++i) {
        const QString shown = displayPath(_paths.at(i));
        auto* line =
            new boostview::ElidedLabel(shown, 12, palette::white(0.8), QFont::Normal, Qt::ElideMiddle, page);
        line->setObjectName(QStringLiteral("importPath%1").arg(i));
        line->setToolTip(shown);
        _list->addWidget(line);
    }
    // With 8 paths, five lines are shown and this one reads "+ 3 autre(s) élément(s)".
    if (_paths.size() > kShownPaths) {
        QLabel* more = makeLabel(LabelLook::OwnSheet,
                                 QStringLiteral("+ ") + QString::number(_paths.size() - kShownPaths) +
                                     QStringLiteral(" autre(s) élément(s)"),
                                 12, palette::white(0.55), 600, page);
        more->setObjectName(QStringLiteral("importMore"));
        _list->addWidget(more);
    }
    _list->addStretch(1);
    // The box grows with its lines up to 150 high (its own margins included), then scrolls.
    // New lines are not shown yet, so the layout would leave them out of its own size hint.
    int height = _list->contentsMargins().top() + _list->contentsMargins().bottom();
    // The stretch has no widget and adds nothing. For three lines of 16 pixels the sum is 12 for
    // the margins, 48 for the lines and 8 for two gaps: 68, so nothing scrolls.
    for (int i = 0; i < _list->count(); ++i) {
        if (const QWidget* line = _list->itemAt(i)->widget())
            height += line->sizeHint().height() + (i > 0 ? _list->spacing() : 0);
    }
    // The limit is 150 - 8 = 142, because the frame around the scroll area adds 4 pixels above and
    // below.
    _scroll->setFixedHeight(std::min(kPathBoxHeight - 8, height));
}

QCoro::Task<> ImportCollectorDialog::addSingleFile() {
    // Keeps a second chooser from starting while one is open, and makes a missing source a silent
    // no-op.
    if (_collecting || !_sources.pickFile) co_return;
    // The dialog may be closed and deleted while the chooser is open. The guard turns null then,
    // and the coroutine must leave without touching a member.
    QPointer<ImportCollectorDialog> self(this);
    _setCollecting(true);
    // The lambda keeps its own copy of the picker instead of this, so it does not depend on the
    // dialog's lifetime.
    AppFilePicker pick = _sources.pickFile;
    std::function<QCoro::Task<std::optional<QString>>()> ask = [pick] {
        return pick(QStringLiteral("Sélectionner une application à importer"), QStringList());
    };
    const std::optional<QString> path = co_await askChooser(std::move(ask));
    if (!self) co_return;
    _setCollecting(false);
    if (path && !path->isEmpty()) _add(*path);
}

// Opens the file chooser again after each pick until it is cancelled, returns an empty path or
// fails. The sheet stays locked for the whole run, but each path appears in the list at once.
QCoro::Task<> ImportCollectorDialog::addFiles() {
    if (_collecting || !_sources.pickFile) co_return;
    QPointer<ImportCollectorDialog> self(this);
    _setCollecting(true);
    AppFilePicker pick = _sources.pickFile;
    for (;;) {
        std::function<QCoro::Task<std::optional<QString>>()> ask = [pick] {
            return pick(QStringLiteral("Sélectionner une application à importer"), QStringList());
        };
        const std::optional<QString> path = co_await askChooser(std::move(ask));
        // Checked after every await, since the dialog can disappear during any round of the loop.
        if (!self) co_return;
        if (!path || path->isEmpty()) break;
        // A file picked twice is ignored by _add, and the loop simply asks again.
        _add(*path);
    }
    _setCollecting(false);
}

// Adds the folder's own path as a single entry; its contents are not listed here.
QCoro::Task<> ImportCollectorDialog::addDirectory() {
    if (_collecting || !_sources.pickDirectory) co_return;
    QPointer<ImportCollectorDialog> self(this);
    _setCollecting(true);
    AppFolderPicker pick = _sources.pickDirectory;
    std::function<QCoro::Task<std::optional<QString>>()> ask = [pick] {
        return pick(QStringLiteral("Sélectionner un dossier à analyser"));
    };
    const std::optional<QString> folder = co_await askChooser(std::move(ask));
    if (!self) co_return;
    _setCollecting(false);
    if (folder && !folder->isEmpty()) _add(*folder);
}

// Receives a whole list at once. No value leaves the selection as it was, and paths already
// present are skipped one by one in _add.
QCoro::Task<> ImportCollectorDialog::addFromInstalled() {
    if (_collecting || !_sources.pickInstalled) co_return;
    QPointer<ImportCollectorDialog> self(this);
    _setCollecting(true);
    const std::optional<QStringList> paths = co_await _sources.pickInstalled(this);
    if (!self) co_return;
    // Unlocks before adding, so the refresh in _add can already enable the continue button.
    _setCollecting(false);
    if (!paths) co_return;
    for (const QString& path : *paths) _add(path);
}

// Returns the paths in the order they were added, or no value when the sheet is cancelled,
// destroyed or accepted with nothing selected. A caller therefore never receives an empty list.
QCoro::Task<std::optional<QStringList>> showImportCollectorDialog(QWidget* context, ImportSources sources) {
    QPointer<ImportCollectorDialog> dialog = new ImportCollectorDialog(context, std::move(sources));
    // open() returns at once, so the wait happens in the co_await below and the event loop keeps
    // running.
    dialog->open();
    const int result = co_await dialogResult(dialog);
    std::optional<QStringList> answer;
    if (dialog && result == QDialog::Accepted && !dialog->collectedPaths().isEmpty())
        answer = dialog->collectedPaths();
    // Deferred deletion lets handlers of the dialog that are still on the stack finish first. The
    // pointer is null if something else, such as its parent, has already deleted it.
    if (dialog) dialog->deleteLater();
    co_return answer;
}

// --- BulkImportCategoryDialog ---

BulkImportCategoryDialog::BulkImportCategoryDialog(QWidget* context, const QStringList& categories, int count)
    : SheetDialog(context, /*dismissible=*/true, 440) {
    setObjectName(QStringLiteral("bulkImportDialog"));
    setWindowTitle(QStringLiteral("Import rapide"));
    const QColor accent = accentOf(this);
    QFrame* card = this->card();
    body()->addWidget(titleRow(Glyph::Bolt, accent, QStringLiteral("Import rapide"),
                               QStringLiteral("bulkImportTitle"), card));
    QLabel* detected =
        makeLabel(LabelLook::OwnSheet, QString::number(count) + QStringLiteral(" applications détectées"), 14,
                  palette::white(0.8), 400, card);
    detected->setObjectName(QStringLiteral("bulkImportCount"));
    body()->addWidget(detected);

    // Makes a captioned column for one mode. The caller adds the input below the caption, and the
    // page is shown or hidden as a unit.
    const auto fieldPage = [card](const QString& label) {
        auto* page = new QWidget(card);
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        col->addWidget(makeLabel(LabelLook::OwnSheet, label, 12, palette::white(0.6), 600, page));
        return page;
    };
    _choosePage = fieldPage(QStringLiteral("Catégorie"));
    _choice = new QComboBox(_choosePage);
    _choice->setObjectName(QStringLiteral("bulkImportCategory"));
    _choice->setPlaceholderText(QStringLiteral("Aucune catégorie"));
    // Carries empty data, so answer() reads it as no category; the real entries carry their own
    // name.
    _choice->addItem(QStringLiteral("Aucune catégorie"), QString());
    for (const QString& category : categories) _choice->addItem(category, category);
    // No entry is selected at first, so the placeholder shows. answer() treats this index like the
    // explicit entry without a category.
    _choice->setCurrentIndex(-1);
    _choice->setMinimumHeight(40);
    _choice->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: white; border: 1px solid %2; border-radius: 12px;"
                       " padding: 0 12px; font-size: 14px; }"
                       " QComboBox:focus { border: 1px solid %3; }"
                       " QComboBox::drop-down { border: none; width: 24px; }"
                       " QComboBox QAbstractItemView { background: #23252B; color: white;"
                       " selection-background-color: #3A3C44; }")
            .arg(cssColor(QColor(palette::kField)), cssColor(palette::white(0.08)),
                 cssColor(theme::readableAccent(accent))));
    _choosePage->layout()->addWidget(_choice);
    body()->addWidget(_choosePage);

    _createPage = fieldPage(QStringLiteral("Nouvelle catégorie"));
    _newCategory = new QLineEdit(_createPage);
    _newCategory->setObjectName(QStringLiteral("bulkImportNewCategory"));
    _newCategory->setMinimumHeight(40);
    _newCategory->setStyleSheet(theme::fieldStyle(accent));
    _createPage->layout()->addWidget(_newCategory);
    body()->addWidget(_createPage);

    _switch = new QPushButton(card);
    _switch->setObjectName(QStringLiteral("bulkImportModeSwitch"));
    _switch->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default, so without this the Enter key could switch the
    // mode instead of confirming.
    _switch->setAutoDefault(false);
    _switch->setStyleSheet(theme::textButtonStyle(theme::readableAccent(accent)));
    connect(_switch, &QPushButton::clicked, this, [this] { setCreateMode(!_createMode); });
    body()->addWidget(_switch, 0, Qt::AlignLeft);

    addAction(QStringLiteral("Annuler"), QDialog::Rejected, false, kQuietText)
        ->setObjectName(QStringLiteral("bulkImportCancel"));
    addAction(QStringLiteral("Importer"), QDialog::Accepted, true, accent)
        ->setObjectName(QStringLiteral("bulkImportConfirm"));
    // Called once all widgets exist: it hides the creation page and gives the switch its first
    // text and icon.
    setCreateMode(false);
}

void BulkImportCategoryDialog::setCreateMode(bool create) {
    // Both the chosen item and the typed text survive a switch.
    _createMode = create;
    _choosePage->setVisible(!create);
    _createPage->setVisible(create);
    const QColor link = theme::readableAccent(accentOf(this));
    // The switch names the mode it leads to, not the current one.
    _switch->setText(create ? QStringLiteral("Choisir une catégorie existante")
                            : QStringLiteral("Créer une nouvelle catégorie"));
    _switch->setIcon(glyphIcon(create ? Glyph::List : Glyph::Add, link, 18));
    if (create) _newCategory->setFocus();
}

// Reads only the visible mode's input, so text typed before switching back is ignored. An empty
// result means no category: "  Jeux " gives "Jeux", and blanks alone give an empty string.
QString BulkImportCategoryDialog::answer() const {
    if (_createMode) return _newCategory->text().trimmed();
    return _choice->currentIndex() < 0 ? QString() : _choice->currentData().toString();
}

QCoro::Task<std::optional<QString>> showBulkImportCategoryDialog(QWidget* context, QStringList categories,
                                                                 int count) {
    QPointer<BulkImportCategoryDialog> dialog = new BulkImportCategoryDialog(context, categories, count);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    std::optional<QString> answer;
    // Keeps two outcomes apart: no value means cancelled or destroyed, while an empty string means
    // confirmed without a category.
    if (dialog && result == QDialog::Accepted) answer = dialog->answer();
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_import_dialogs.cpp"
