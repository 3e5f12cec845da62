/*
 * Shows a sheet that lists the programs installed on the PC, lets the user tick some, and answers
 * with the paths of their executables. Opening or refreshing runs _load, which fills _apps;
 * _applyFilter then turns the query into _shown, a list of indexes that the model and the delegate
 * read for each row. Ticks are kept as ids in _selectedIds, apart from the rows, so filtering and
 * reloading don't disturb them. "Ajouter" goes through done to _confirm, which resolves on a
 * worker thread, stores _result and then closes. The dialog can be destroyed during any wait, so
 * the coroutines hold a QPointer to it and test that before touching a member.
 */
#include "app/screens/dashboard/installed_apps_picker.h"

#include "app/common/async.h"
#include "app/common/worker_task.h"
#include "app/services/boost/installed_apps.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/spinner.h"
#include "app/widgets/theme.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vantrel {

namespace {

const char* const kPickerTag = "[InstalledAppsPicker]";
// Must differ from QDialog::Rejected (0) and QDialog::Accepted (1), or done could not tell a
// request to resolve from a real close.
constexpr int kConfirmResult = 2;  // "Ajouter": resolve first, then accept
// In logical pixels: the icon pixmaps are made this size times the device pixel ratio, and painted
// in these units.
constexpr int kIconSize = 28;
constexpr int kRowHeight = 52;
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kPickerQuietText(255, 255, 255, 190);

// The values are page indexes of _bodyStack, so they must follow the order in which the
// constructor adds the pages.
enum class BodyPage { Loading = 0, Message = 1, List = 2 };

// Finds the executables of the ticked programs; runs on a worker thread, as a large install folder
// takes a while to list.
struct ResolveExecutables {
    // Copies of the entries, so the worker thread reads nothing that belongs to the dialog, which
    // may reload or go away meanwhile.
    QList<InstalledAppInfo> chosen;
    InstalledAppsPickerResult operator()() const {
        InstalledAppsPickerResult result;
        for (const InstalledAppInfo& app : chosen) {
            const ExecutableSearch search = app.resolveExecutable();
            if (search.path) {
                result.paths << *search.path;
                continue;
            }
            // Counts each program without a path, whatever the cause; interrupted counts a part of
            // these, so it can't exceed skipped. skippedProgramsMessage relies on that when it
            // subtracts one from the other.
            ++result.skipped;
            if (search.interrupted) ++result.interrupted;
        }
        return result;
    }
};

// At a ratio of 1.5 the pixmap has 42 × 42 real pixels, yet the painter still works in 28 × 28
// units because the ratio is set before painting starts. The 15-unit glyph is therefore inset by
// (28 - 15) / 2 = 6.5 on each side.
QPixmap placeholderIcon(qreal ratio) {
    QPixmap pm(QSize(kIconSize, kIconSize) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlphaSet(kOrange, 0.08));
    p.drawRoundedRect(QRectF(0, 0, kIconSize, kIconSize), 6, 6);
    const qreal inset = (kIconSize - 15) / 2.0;
    paintGlyph(p, Glyph::Computer, QRectF(inset, inset, 15, 15), withAlphaSet(kOrange, 0.55));
    return pm;
}

// Gives an empty string when both parts are missing; the delegate then draws the name alone,
// centred in the row.
QString subtitleOf(const InstalledAppInfo& app) {
    QStringList parts;
    if (!app.publisher.isEmpty()) parts << app.publisher;
    if (!app.version.isEmpty()) parts << app.version;
    return parts.join(QStringLiteral(" · "));
}

}  // namespace

namespace picker {

// The shown programs of the picker, one row each; the rows are painted by RowDelegate.
class ProgramListModel : public QAbstractListModel {
public:
    explicit ProgramListModel(InstalledAppsPickerDialog& dialog)
        : QAbstractListModel(&dialog), _dialog(dialog) {}
    // A valid parent has no children, which keeps the model a flat list.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(_dialog._shown.size());
    }
    // The id goes out under UserRole because the click handlers take it from the index and pass it
    // to toggle. An out-of-range index gives an empty value, which toggle ignores.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _dialog._shown.size()) return {};
        const InstalledAppInfo& app = appAt(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return app.name;
        if (role == Qt::UserRole) return app.id;
        return {};
    }
    // Two lookups: the row selects an entry of _shown, and that entry is an index into _apps. With
    // _shown = {4, 7}, row 1 is _apps[7]. Whoever replaces _apps must rebuild _shown before the
    // view paints again.
    const InstalledAppInfo& appAt(int row) const { return _dialog._apps.at(_dialog._shown.at(row)); }
    bool isTicked(int row) const { return _dialog._selectedIds.contains(appAt(row).id); }
    QPixmap iconAt(int row) const { return _dialog._appIcon(appAt(row)); }
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // Ticks and icons are no model roles, so the view can't notice that they changed; announcing
    // the whole range makes it paint the rows again. With no rows there is no valid first index,
    // hence the test.
    void repaintAll() {
        if (rowCount({}) > 0) emit dataChanged(index(0), index(rowCount({}) - 1));
    }

private:
    InstalledAppsPickerDialog& _dialog;
};

// Icon, name and publisher · version, and the tick box at the end of the row.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(ProgramListModel& model, QColor accent, QObject* parent)
        : QStyledItemDelegate(parent), _model(model), _accent(accent) {}

    // The same height for each row, which the list's uniform item sizes depend on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        const InstalledAppInfo& app = _model.appAt(row);
        const bool ticked = _model.isTicked(row);
        const bool hover = option.state.testFlag(QStyle::State_MouseOver);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(2, 2, -2, -2);
        if (ticked || hover) {
            p->setPen(Qt::NoPen);
            p->setBrush(ticked ? withAlphaSet(_accent, 0.14) : palette::white(0.05));
            p->drawRoundedRect(box, 10, 10);
        }
        // For a row 52 high starting at y = 0, middle is 25: the icon starts at 11, the name takes
        // 6 to 25 and the subtitle 26 to 43. Without a subtitle the name starts at 15 instead,
        // close to the centre.
        const int left = option.rect.left() + 12;
        const int middle = option.rect.center().y();
        p->drawPixmap(QPoint(left, middle - kIconSize / 2), _model.iconAt(row));

        const int textLeft = left + kIconSize + 12;
        const int boxSize = 20;
        // Laid out from the right edge, so the text gets what is left between icon and tick box. A
        // row 500 wide starting at x = 0 has tickLeft 465, textLeft 52 and so 401 pixels of text;
        // longer text is elided.
        const int tickLeft = option.rect.right() - 14 - boxSize;
        const int textWidth = tickLeft - 12 - textLeft;
        QFont nameFont = option.font;
        nameFont.setPixelSize(14);  // 13.5 rounds to the nearest whole pixel size
        nameFont.setWeight(QFont::DemiBold);
        QFont subFont = option.font;
        subFont.setPixelSize(12);
        const QString subtitle = subtitleOf(app);
        const int nameTop = subtitle.isEmpty() ? middle - 10 : middle - 19;
        p->setFont(nameFont);
        p->setPen(Qt::white);
        p->drawText(QRect(textLeft, nameTop, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(nameFont).elidedText(app.name, Qt::ElideRight, textWidth));
        if (!subtitle.isEmpty()) {
            p->setFont(subFont);
            p->setPen(palette::white(0.55));
            p->drawText(QRect(textLeft, middle + 1, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(subFont).elidedText(subtitle, Qt::ElideRight, textWidth));
        }

        const QRectF tick(tickLeft, middle - boxSize / 2.0, boxSize, boxSize);
        if (ticked) {
            p->setPen(Qt::NoPen);
            p->setBrush(_accent);
            p->drawRoundedRect(tick, 5, 5);
            QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p->setPen(pen);
            p->drawPolyline(QPolygonF({tick.topLeft() + QPointF(5, 10.5), tick.topLeft() + QPointF(8.5, 14),
                                       tick.topLeft() + QPointF(15, 6.5)}));
        } else {
            p->setPen(QPen(palette::white(0.45), 1.6));
            p->setBrush(Qt::NoBrush);
            // Pulled in by half the pen width (1.6 / 2), so the stroke stays within the 20-pixel
            // box and matches the filled one in size.
            p->drawRoundedRect(tick.adjusted(0.8, 0.8, -0.8, -0.8), 5, 5);
        }
        p->restore();
    }

private:
    ProgramListModel& _model;
    QColor _accent;
};

}  // namespace picker

InstalledAppsPickerDialog::InstalledAppsPickerDialog(QWidget* context)
    : SheetDialog(context, /*dismissible=*/true, 560) {
    setObjectName(QStringLiteral("installedAppsPicker"));
    setWindowTitle(QStringLiteral("Applications installées"));
    const QColor accent = palette().color(QPalette::Highlight);
    QFrame* card = this->card();
    const int windowHeight = context ? context->window()->height() : 700;
    // Follows the window with a 48-pixel allowance, within limits: a window 500 high gives 452,
    // one 800 high gives 620, and one 400 high still gives 360.
    card->setFixedHeight(std::clamp(windowHeight - 48, 360, 620));

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* badge = new QLabel(card);
    badge->setFixedSize(38, 38);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(theme::roundPatchStyle(withAlphaSet(accent, 0.16), 10));
    badge->setPixmap(glyphPixmap(Glyph::Apps, 20, theme::readableAccent(accent), devicePixelRatioF()));
    header->addWidget(badge);
    auto* title =
        makeLabel(LabelLook::OwnSheet, QStringLiteral("Applications installées"), 18, Qt::white, 700, card);
    title->setObjectName(QStringLiteral("pickerTitle"));
    header->addWidget(title, 1);
    _refresh = new QToolButton(card);
    _refresh->setObjectName(QStringLiteral("pickerRefresh"));
    _refresh->setToolTip(QStringLiteral("Rafraîchir"));
    _refresh->setCursor(Qt::PointingHandCursor);
    _refresh->setIcon(glyphIcon(Glyph::Refresh, palette::white(0.8), 20));
    _refresh->setIconSize(QSize(20, 20));
    _refresh->setFixedSize(36, 36);
    _refresh->setStyleSheet(theme::bareToolButtonStyle(10));
    // The button is disabled while the list is read but works again while the icons are extracted,
    // so two runs of _load can overlap there; the generation number sorts them out.
    connect(_refresh, &QToolButton::clicked, this, [this] { fireAndForget(_load(), kPickerTag); });
    header->addWidget(_refresh);
    body()->addLayout(header);

    QLabel* intro = makeLabel(
        LabelLook::OwnSheet,
        QStringLiteral("Sélectionnez les applications déjà installées sur ce PC à ajouter au launcher."), 13,
        palette::white(0.7), 400, card);
    intro->setWordWrap(true);
    body()->addWidget(intro);

    _search = new QLineEdit(card);
    _search->setObjectName(QStringLiteral("pickerSearch"));
    _search->setPlaceholderText(QStringLiteral("Rechercher une application..."));
    _search->setMinimumHeight(40);
    _search->setStyleSheet(theme::fieldStyle(accent));
    _search->addAction(glyphIcon(Glyph::Search, palette::white(0.6), 18), QLineEdit::LeadingPosition);
    // setQuery may write to this field itself; its test for an unchanged query ends the round
    // trip.
    connect(_search, &QLineEdit::textChanged, this, &InstalledAppsPickerDialog::setQuery);
    body()->addWidget(_search);

    _bodyStack = new QStackedWidget(card);
    // The three pages go in as spinner, message, list: the order of BodyPage.
    auto* loadingPage = new QWidget(_bodyStack);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    auto* spinner = new Spinner(loadingPage, 28, theme::readableAccent(accent));
    spinner->setObjectName(QStringLiteral("pickerLoading"));
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    _bodyStack->addWidget(loadingPage);
    _message = makeLabel(LabelLook::OwnSheet, QString(), 14, palette::white(0.6), 400, _bodyStack);
    _message->setObjectName(QStringLiteral("pickerMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _bodyStack->addWidget(_message);
    _list = new QListView(_bodyStack);
    _list->setObjectName(QStringLiteral("pickerList"));
    // The view may measure one row and reuse the result, which keeps long lists cheap to lay out.
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    // The view keeps no selection of its own: _selectedIds is the one record of what is ticked,
    // and it also covers rows the search hides.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }") +
                         theme::thinScrollAreaStyle(6, palette::white(0.2), 3));
    _model = new picker::ProgramListModel(*this);
    _list->setModel(_model);
    _list->setItemDelegate(new picker::RowDelegate(*_model, accent, _list));
    // Hands over the program's id and not its row, since a row number means another program as
    // soon as the filter changes.
    connect(_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { toggle(index.data(Qt::UserRole).toString()); });
    connect(_list, &QListView::activated, this,
            [this](const QModelIndex& index) { toggle(index.data(Qt::UserRole).toString()); });
    _bodyStack->addWidget(_list);
    body()->addWidget(_bodyStack, 1);

    _count = makeLabel(LabelLook::OwnSheet, QString(), 13, palette::white(0.7), 600, card);
    _count->setObjectName(QStringLiteral("pickerCount"));
    actionRow()->insertWidget(0, _count);
    addAction(QStringLiteral("Annuler"), QDialog::Rejected, false, kPickerQuietText)
        ->setObjectName(QStringLiteral("pickerCancel"));
    _add = addAction(QStringLiteral("Ajouter"), kConfirmResult, true, accent);
    _add->setObjectName(QStringLiteral("pickerAdd"));

    // _loading starts out true, so this puts up the spinner, a count of zero and a disabled
    // "Ajouter".
    _refreshView();
    fireAndForget(_load(), kPickerTag);
}

InstalledAppsPickerDialog::~InstalledAppsPickerDialog() = default;

// Works in two steps, names first and icons second, so the list can be used while the slower icons
// are fetched. After each wait it checks that the dialog still exists and that no later run has
// started; otherwise it leaves without changing anything.
QCoro::Task<> InstalledAppsPickerDialog::_load() {
    QPointer<InstalledAppsPickerDialog> self(this);
    // A later refresh makes the answers of an earlier one stale.
    const int generation = ++_loadGeneration;
    _loading = true;
    _error.reset();
    _refreshView();
    // Set by the handlers below and shown after them, once the run is known to be current; the
    // failure of an overtaken run is dropped.
    std::optional<QString> failure;
    try {
        QList<InstalledAppInfo> apps = co_await BoostService::getInstalledApps();
        if (!self || generation != _loadGeneration) co_return;
        // Ignores case, and the stable sort leaves programs whose names differ by case alone in
        // the order they came in.
        std::stable_sort(apps.begin(), apps.end(), [](const InstalledAppInfo& a, const InstalledAppInfo& b) {
            return a.name.toLower() < b.name.toLower();
        });
        // From here to _applyFilter there is no wait, so the view can't paint while _shown still
        // holds indexes into the old list.
        _apps = std::move(apps);
        // Must match _apps entry for entry, as _applyFilter reads both with one index; lowering
        // once here saves doing it at each keystroke.
        _lowerNames.clear();
        _lowerNames.reserve(_apps.size());
        QSet<QString> present;
        for (const InstalledAppInfo& app : std::as_const(_apps)) {
            _lowerNames << app.name.toLower();
            present.insert(app.id);
        }
        // A program that went away keeps no tick: it would count, enable "Ajouter" and add nothing.
        _selectedIds.intersect(present);
        // Cleared before the icons are requested: the rows appear now, with the previous icons or
        // placeholders.
        _loading = false;
        _applyFilter();
        _refreshView();

        // Held by the coroutine itself, so the list stays alive through the wait even if the
        // dialog goes away or a refresh replaces _apps.
        const QList<InstalledAppInfo> forIcons = _apps;
        QHash<QString, QString> icons = co_await BoostService::extractInstalledAppIcons(forIcons);
        if (!self || generation != _loadGeneration) co_return;
        _icons = std::move(icons);
        // The pixmaps were made from the old paths, placeholders included; emptying the cache
        // makes the repaint below load the new files.
        _iconPixmaps.clear();
        _model->repaintAll();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("erreur inconnue");
    }
    // The order of the tests matters: self comes before the generation, which is a member and
    // can't be read once the dialog is gone.
    if (!failure || !self || generation != _loadGeneration) co_return;
    _error = QStringLiteral("Impossible de lire la liste des applications installées : ") + *failure;
    _loading = false;
    _refreshView();
}

QList<InstalledAppInfo> InstalledAppsPickerDialog::_filtered() const {
    QList<InstalledAppInfo> shown;
    shown.reserve(_shown.size());
    for (const int i : _shown) shown << _apps.at(i);
    return shown;
}

// A blank query keeps all programs; otherwise spaces count. "Pdf " becomes "pdf ", which finds
// "PDF Creator" but not "SuperPDF". The model is reset at the end because the number of rows and
// their meaning may both have changed.
void InstalledAppsPickerDialog::_applyFilter() {
    _shown.clear();
    const bool all = _query.trimmed().isEmpty();
    const QString needle = _query.toLower();
    _shown.reserve(_apps.size());
    for (int i = 0; i < _apps.size(); ++i) {
        if (all || _lowerNames.at(i).contains(needle)) _shown << i;
    }
    _model->reset();
}

// Called while painting, so each icon is loaded from disk once and then served from the cache. A
// file that is missing or won't load caches the placeholder, which avoids a new attempt at each
// repaint until _load empties the cache.
QPixmap InstalledAppsPickerDialog::_appIcon(const InstalledAppInfo& app) const {
    const auto cached = _iconPixmaps.constFind(app.id);
    if (cached != _iconPixmaps.cend()) return *cached;
    const qreal ratio = devicePixelRatioF();
    QPixmap icon;
    const QString path = _icons.value(app.id);
    QImage image;
    if (!path.isEmpty() && image.load(path) && !image.isNull()) {
        // Scaled in real pixels, then placed in logical ones. At ratio 2 a 64 × 32 image becomes
        // 56 × 28 pixels, shown as 28 × 14, and is drawn 7 units down to centre it in the square.
        const QSize target = QSize(kIconSize, kIconSize) * ratio;
        const QImage scaled = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        icon = QPixmap(target);
        icon.setDevicePixelRatio(ratio);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, kIconSize, kIconSize), 6, 6);
        p.setClipPath(clip);
        const QSizeF shown = QSizeF(scaled.size()) / ratio;
        p.drawImage(QRectF(QPointF((kIconSize - shown.width()) / 2, (kIconSize - shown.height()) / 2), shown),
                    scaled);
    } else {
        icon = placeholderIcon(ratio);
    }
    _iconPixmaps.insert(app.id, icon);
    return icon;
}

QCoro::Task<> InstalledAppsPickerDialog::_confirm() {
    // A second press during a search, or one with nothing ticked, has no effect.
    if (_resolving || _selectedIds.isEmpty()) co_return;
    QPointer<InstalledAppsPickerDialog> self(this);
    ResolveExecutables work;
    for (const InstalledAppInfo& app : std::as_const(_apps)) {
        if (_selectedIds.contains(app.id)) work.chosen << app;
    }
    // Set before the wait: toggle now refuses changes and the footer disables "Ajouter", so the
    // ticks stay as they were when the search began.
    _resolving = true;
    _refreshFooter();
    auto running = onWorker(std::move(work));
    InstalledAppsPickerResult result = co_await std::move(running);
    if (!self) co_return;
    _resolving = false;
    // Stored before the dialog closes, since showInstalledAppsPicker reads it as soon as the close
    // is reported.
    _result = std::move(result);
    SheetDialog::done(QDialog::Accepted);
}

// kConfirmResult is held back here and starts the search with the sheet still open; other results
// close it at once.
void InstalledAppsPickerDialog::done(int result) {
    if (result == kConfirmResult) {
        fireAndForget(_confirm(), kPickerTag);
        return;
    }
    SheetDialog::done(result);
}

void InstalledAppsPickerDialog::setQuery(const QString& query) {
    if (query == _query) return;
    // Must come before setText: that call emits textChanged, which enters setQuery again, finds
    // the query equal and returns. In the other order the list would be filtered twice.
    _query = query;
    if (_search->text() != query) _search->setText(query);
    _applyFilter();
    _refreshView();
}

void InstalledAppsPickerDialog::toggle(const QString& id) {
    if (id.isEmpty() || _resolving) return;
    // remove tells whether the id was there, so this one line unticks a ticked program and ticks
    // an unticked one.
    if (!_selectedIds.remove(id)) _selectedIds.insert(id);
    _model->repaintAll();
    _refreshFooter();
}

QStringList InstalledAppsPickerDialog::shownIds() const {
    QStringList ids;
    for (const int i : _shown) ids << _apps.at(i).id;
    return ids;
}

// The first state that holds wins: loading, then error, then nothing to show, then the list. An
// empty PC list and a search without a match share one message.
void InstalledAppsPickerDialog::_refreshView() {
    _refresh->setEnabled(!_loading);
    if (_loading) {
        _bodyStack->setCurrentIndex(int(BodyPage::Loading));
    } else if (_error) {
        _message->setText(*_error);
        // Error and empty texts use the same label, so each branch sets the style again; otherwise
        // the red of an error would stay on the next message.
        styleLabel(_message, 14, theme::readableAccent(QColor(palette::kError)), 500);
        _bodyStack->setCurrentIndex(int(BodyPage::Message));
    } else if (_shown.isEmpty()) {
        _message->setText(QStringLiteral("Aucune application trouvée"));
        styleLabel(_message, 14, palette::white(0.6), 400);
        _bodyStack->setCurrentIndex(int(BodyPage::Message));
    } else {
        _bodyStack->setCurrentIndex(int(BodyPage::List));
    }
    _refreshFooter();
}

void InstalledAppsPickerDialog::_refreshFooter() {
    // Counts programs hidden by the search too, as those are also added.
    _count->setText(QString::number(_selectedIds.size()) + QStringLiteral(" sélectionnée(s)"));
    _add->setEnabled(!_selectedIds.isEmpty() && !_resolving);
    _add->setText(_resolving ? QStringLiteral("Recherche…") : QStringLiteral("Ajouter"));
}

// Expects at least one skipped program, or the brackets would be empty. With 3 skipped and 1
// interrupted it gives both reasons and names the 1; with 2 skipped and 2 interrupted the leading
// total already says how many, so the second reason goes without a number.
QString skippedProgramsMessage(const InstalledAppsPickerResult& result) {
    const int notFound = result.skipped - result.interrupted;
    QStringList why;
    if (notFound > 0) why << QStringLiteral("exécutable introuvable");
    if (result.interrupted > 0 && notFound > 0)
        why << QStringLiteral("recherche interrompue pour %1 : dossier trop volumineux")
                   .arg(result.interrupted);
    else if (result.interrupted > 0)
        why << QStringLiteral("recherche interrompue : dossier trop volumineux");
    return QString::number(result.skipped) + QStringLiteral(" application(s) ignorée(s) (") +
           why.join(QStringLiteral(" ; ")) + QStringLiteral(") — ajoutez-les manuellement.");
}

QCoro::Task<std::optional<QStringList>> showInstalledAppsPicker(
    QWidget* context, std::function<void(const QString& message)> onSkipped) {
    // The dialog may be destroyed along with its parent during the wait; the QPointer then turns
    // null and the function answers none.
    QPointer<InstalledAppsPickerDialog> dialog = new InstalledAppsPickerDialog(context);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    std::optional<InstalledAppsPickerResult> answer;
    if (dialog) {
        // Copied out before the dialog is handed over for deletion.
        answer = dialog->pickerResult();
        dialog->deleteLater();
    }
    if (result != QDialog::Accepted || !answer) co_return std::nullopt;
    if (answer->skipped > 0 && onSkipped) onSkipped(skippedProgramsMessage(*answer));
    // May be an empty list, when none of the ticked programs had an executable; callers can tell
    // that from a cancel, which gives none.
    co_return answer->paths;
}

}  // namespace vantrel
