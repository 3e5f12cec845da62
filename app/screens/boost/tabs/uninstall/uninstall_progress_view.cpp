/*
 * Shows the uninstall queue of an UninstallModule while it runs, then its results and the leftover
 * panel once it has finished. The view keeps no copy of the queue: each queueChanged signal makes
 * rebuild() read the module again and replace the whole widget tree. Clicks go the other way, as
 * calls on the module, whose signals bring the new state back. What has to outlive a rebuild is
 * held by the view itself: the unfolded sections, and the last tint of each row, from which the
 * next row fades. Ticking a leftover takes a lighter path, residualChoiceChanged, which only
 * updates the "Nettoyer" button and leaves the tree in place.
 */
#include "app/screens/boost/tabs/uninstall/uninstall_progress_view.h"

#include "app/common/async.h"
#include "app/common/display_path.h"
#include "app/screens/boost/tabs/uninstall/uninstall_module.h"
#include "app/screens/boost/tabs/uninstall/uninstall_style.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vantrel::boosttabs {

using namespace boostview;
using namespace uninstallstyle;

namespace {

constexpr const char* kProgressTag = "[BoostUninstall]";
// Items a leftover section shows before it is unfolded: with 8 items, 5 are listed and the last
// line reads "+ 3 autres…".
constexpr int kSectionPreview = 5;

// The ending for one word that agrees with the count, so callers append it to the noun and again
// to each adjective: 3 gives "3 désinstallations réussies", 1 gives "1 désinstallation réussie".
QString plural(int count) {
    return count == 1 ? QString() : QStringLiteral("s");
}

// The style rule selects by object name, so the fill and border stay on the box and are not taken
// up by the labels and frames inside it. Renaming the box afterwards would make the rule stop
// matching. Fill and border are two strengths of the same tone.
QFrame* toneBox(const QString& objectName, const QColor& tone, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(objectName);
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(objectName, cssColor(withAlphaScaled(tone, 0.08)), cssColor(withAlphaScaled(tone, 0.35))));
    return box;
}

// The empty circle of a program the queue has not reached.
class PendingMark final : public QWidget {
public:
    // Same 18 pixels as the spinner and the state icons of the other rows, so the program names
    // line up whatever the state.
    explicit PendingMark(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlphaScaled(palette::kText, 0.35), 1.6));
        // The 2 pixel inset leaves a circle of 14 by 14; half of the 1.6 wide pen falls outside
        // it, 0.8 pixel, which still fits in the widget.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
};

// A queue row's surface: its fill and border fade from the previous state's tint to the new one.
class TintedRow final : public QFrame {
public:
    // Takes the tint to start from and the one to end on. The row is built anew at each rebuild,
    // so the caller has to remember the earlier tint and pass it in.
    TintedRow(QColor fromFill, QColor fromBorder, QColor fill, QColor border, QWidget* parent)
        : QFrame(parent), _fill(fill), _border(border) {
        // With no change of tint there is no animation, and the shown colours stay invalid, which
        // paintEvent reads as "use the final ones". A rebuild in the middle of a fade comes
        // through here too, since the final tint is already the remembered one: the new row then
        // shows it at once.
        if (fromFill == fill && fromBorder == border) return;
        // Set before the animation starts, so that a paint coming before its first step shows the
        // old tint and not a flash of the final one.
        _shownFill = fromFill;
        _shownBorder = fromBorder;
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(250);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        connect(fade, &QVariantAnimation::valueChanged, this,
                [this, fromFill, fromBorder](const QVariant& v) {
                    const qreal t = v.toReal();
                    _shownFill = mix(fromFill, _fill, t);
                    _shownBorder = mix(fromBorder, _border, t);
                    update();
                });
        // The row is the animation's parent, so a row deleted during the fade takes it along; a
        // fade that reaches its end deletes itself.
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An invalid colour means that no fade was started for this row, and the final colour is
        // used instead.
        p.setPen(QPen(_shownBorder.isValid() ? _shownBorder : _border, 1));
        p.setBrush(_shownFill.isValid() ? _shownFill : _fill);
        // Half a pixel inwards puts the 1 pixel pen on the middle of the edge pixels: the border
        // is drawn sharp and is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    // Straight interpolation of each channel, alpha included: an alpha going from 0.2 to 0.6 is
    // 0.4 at t = 0.5. Alpha matters here because the tints of one row differ in strength as well
    // as in hue.
    static QColor mix(const QColor& a, const QColor& b, qreal t) {
        return QColor::fromRgbF(
            a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
    }

    QColor _fill;
    QColor _border;
    // Default-constructed, hence invalid, until a fade sets them; paintEvent relies on that.
    QColor _shownFill;
    QColor _shownBorder;
};

// The tick of one leftover: what "Nettoyer" removes.
class ItemTick final : public QAbstractButton {
public:
    // The tick is set here, before the caller connects to toggled, so building the panel does not
    // report the initial state to the module as if the user had clicked.
    ItemTick(bool ticked, QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setChecked(ticked);
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Supprimer cet élément avec «\u00A0Nettoyer\u00A0»"));
    }

protected:
    // QAbstractButton draws nothing by itself and leaves paintEvent to its subclasses, so the box
    // and its tick are painted here from isChecked().
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintCheckbox(p, rect(), isChecked(), kAmber,
                      withAlphaScaled(palette::kText, underMouse() ? 0.6 : 0.35));
    }
};

// A line that unfolds its section when clicked.
class MoreLine final : public QLabel {
public:
    MoreLine(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), _onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Afficher tout"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The callback may rebuild the view this label belongs to. That is possible because
        // rebuild() only schedules the deletion of the old tree: the label and its stored function
        // still exist when the call returns.
        if (event->button() == Qt::LeftButton && _onClick) _onClick();
    }

private:
    std::function<void()> _onClick;
};

// The icon and all the colours passed on come from the one tone. The callback is kept by the
// button, so whatever it refers to has to live as long as the button does.
QWidget* plainButton(const QString& label, const QString& icon, const QColor& tone,
                     std::function<void()> onTap, const QString& objectName, QWidget* parent) {
    QWidget* button = _hoverBtn({withAlphaScaled(tone, 0.16), tone, withAlphaScaled(tone, 0.26),
                                 namedIcon(icon, tone), label, std::move(onTap), QString()},
                                parent);
    button->setObjectName(objectName);
    return button;
}

}  // namespace

QString uninstallSuccessText(int successes) {
    return QString::number(successes) + QStringLiteral(" désinstallation") + plural(successes) +
           QStringLiteral(" réussie") + plural(successes);
}

QString uninstallFailureText(int failures) {
    return QString::number(failures) + QStringLiteral(" échec") + plural(failures) +
           QStringLiteral(" — l'application est peut-être déjà absente ou protégée.");
}

QString uninstallUnverifiedText(int unverified) {
    return QString::number(unverified) + QStringLiteral(" désinstallation") + plural(unverified) +
           QStringLiteral(" non vérifiée") + plural(unverified) +
           QStringLiteral(" — consultez la liste des programmes installés.");
}

// Three words agree with the count besides the number itself: 3 gives "3 éléments résiduels
// supprimés (dossiers, registre).", 1 gives "1 élément résiduel supprimé (dossiers, registre).".
QString residualCleanedText(int count) {
    return QString::number(count) + QStringLiteral(" élément") + plural(count) + QStringLiteral(" résiduel") +
           plural(count) + QStringLiteral(" supprimé") + plural(count) +
           QStringLiteral(" (dossiers, registre).");
}

QString residualDetectedText(int count) {
    return QString::number(count) + QStringLiteral(" élément") + plural(count) + QStringLiteral(" résiduel") +
           plural(count) + QStringLiteral(" détecté") + plural(count);
}

// Takes the number of items left out, not the total of the section.
QString residualMoreText(int hidden) {
    return QStringLiteral("+ ") + QString::number(hidden) + QStringLiteral(" autre") + plural(hidden) +
           QStringLiteral("…");
}

UninstallProgressView::UninstallProgressView(UninstallModule& module, QWidget* parent)
    : QWidget(parent), _module(module) {
    setObjectName(QStringLiteral("uninstallProgressView"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // The first build is called directly: the module may already be in the middle of a queue when
    // the view is created, and the signal tells only of later changes.
    rebuild();
    connect(&_module, &UninstallModule::queueChanged, this, &UninstallProgressView::rebuild);
}

// Builds the new tree completely before the old one is taken out, so the view is not left empty in
// between. It can be called at any moment, also from a click inside the tree it replaces.
void UninstallProgressView::rebuild() {
    // Read while the old area is still the content. On the first call there is none, the cast
    // gives null and the offset stays 0.
    int scrolled = 0;
    if (auto* old = qobject_cast<QScrollArea*>(_content.data())) scrolled = old->verticalScrollBar()->value();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("uninstallProgressScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport needs a name of its own because the style below selects by name; a rule for
    // plain QWidget would also make every widget inside the rows transparent.
    scroll->viewport()->setObjectName(QStringLiteral("uninstallProgressViewport"));
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#uninstallProgressScroll, QWidget#uninstallProgressViewport, "
                       "QWidget#uninstallProgressBody "
                       "{ background: transparent; }"));
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("uninstallProgressBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(12);
    if (_module.uninstallFinished())
        column->addWidget(_buildFinishedHeader(body));
    else
        column->addWidget(_buildRunningHeader(body));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    const QList<InstalledAppInfo>& queue = _module.uninstallQueue();
    // The index goes along with the program: it is what ties a row to its result, to the current
    // position and to its remembered tint.
    for (int i = 0; i < queue.size(); ++i) rows->addWidget(_buildUninstallQueueRow(queue[i], i, body));
    column->addLayout(rows);
    // The body is stretched to the viewport's height, so a short queue needs this to keep its rows
    // together at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    if (_content) {
        // The new area takes the old one's place in the layout, but the old one remains a child of
        // this view and would still be painted until it is deleted, hence the hide(). The deletion
        // is deferred because the click that led here may come from a widget of the old tree,
        // whose handler has yet to return.
        _column->replaceWidget(_content, scroll);
        _content->hide();
        _content->deleteLater();
    } else {
        _column->addWidget(scroll);
    }
    _content = scroll;
    scroll->verticalScrollBar()->setValue(scrolled);
}

// The header of a queue at work, in two variants: normal, with a spinner and "Annuler", and
// cancelling, greyed and without the button, while the current program is still waited for.
QWidget* UninstallProgressView::_buildRunningHeader(QWidget* parent) {
    const bool cancelling = _module.uninstallCancelRequested();
    const int total = int(_module.uninstallQueue().size());
    // Programs with a result, whatever it is. With 4 programs, the first one handled and index 1
    // current, the status says "Désinstallation 2 sur 4", the counter "1 / 4" and the bar stands
    // at 0.25.
    int handled = 0;
    for (const std::optional<UninstallOutcome>& r : _module.uninstallResults())
        if (r) ++handled;
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("uninstallRunning"));
    box->setStyleSheet(QStringLiteral("QFrame#uninstallRunning { background: %1; border: 1px solid %2; "
                                      "border-radius: 12px; }")
                           .arg(cssColor(palette::kCard), cssColor(palette::kHairline)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* status = new QHBoxLayout;
    status->setSpacing(10);
    if (cancelling)
        status->addWidget(namedIconLabel(QStringLiteral("hourglass"), palette::kDimText, 16, box));
    else
        status->addWidget(new Spinner(box, 16, kOrange));
    const QString text = cancelling ? QStringLiteral("Annulation — attente de la fenêtre active...")
                                    : QStringLiteral("Désinstallation ") +
                                          QString::number(_module.uninstallCurrentIndex() + 1) +
                                          QStringLiteral(" sur ") + QString::number(total) +
                                          QStringLiteral(" — suivez la fenêtre Windows");
    auto* label = new ElidedLabel(text, 13, cancelling ? palette::kDimText : palette::kText,
                                  cancelling ? QFont::Normal : QFont::DemiBold, Qt::ElideRight, box);
    label->setObjectName(QStringLiteral("uninstallStatusText"));
    status->addWidget(label, 1);
    auto* counter = makeLabel(QString::number(handled) + QStringLiteral(" / ") + QString::number(total), 12.5,
                              palette::kDimText, QFont::DemiBold, box);
    counter->setObjectName(QStringLiteral("uninstallCounter"));
    status->addWidget(counter);
    // Once the cancellation is asked for there is nothing more to ask, so the button is not built
    // again.
    if (!cancelling) {
        // Capturing this reference by reference binds the callback to the module itself and not to
        // the local name, so it stays valid after the function returns, as long as the module
        // lives.
        UninstallModule& module = _module;
        status->addWidget(plainButton(
            QStringLiteral("Annuler"), QStringLiteral("stop"), palette::kText,
            [&module] { module.requestUninstallCancel(); }, QStringLiteral("uninstallCancelButton"), box));
    }
    column->addLayout(status);
    // An empty queue gives 0 instead of a division by zero.
    auto* bar = new ThinBar(total > 0 ? double(handled) / total : 0.0,
                            cancelling ? withAlphaScaled(palette::kText, 0.35) : kOrange, 6, box);
    bar->setObjectName(QStringLiteral("uninstallProgressBar"));
    column->addWidget(bar);
    auto* hint = makeLabel(
        cancelling ? QStringLiteral("Annulation après la fenêtre active — ne forcez pas la fermeture.")
                   : QStringLiteral("Ne fermez pas Vantrel. Chaque désinstallation attend la fin de "
                                    "la fenêtre native."),
        11.5, palette::kDimText, QFont::Normal, box);
    hint->setObjectName(QStringLiteral("uninstallHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    return box;
}

// The counts of the queue come first, then one box for the leftovers: a spinner while the
// automatic removal works, otherwise its result, with the panel of waiting items inside.
QWidget* UninstallProgressView::_buildFinishedHeader(QWidget* parent) {
    int successes = 0;
    int failures = 0;
    int unverified = 0;
    // An empty optional equals none of the three values, so a program the queue never reached
    // after a cancellation is counted nowhere. With one Removed and two empty results the summary
    // says "1 désinstallation réussie" and stays green.
    for (const std::optional<UninstallOutcome>& r : _module.uninstallResults()) {
        if (r == UninstallOutcome::Removed) ++successes;
        if (r == UninstallOutcome::StillInstalled) ++failures;
        if (r == UninstallOutcome::Unverified) ++unverified;
    }
    const bool allConfirmed = failures == 0 && unverified == 0;
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    const QColor tone = allConfirmed ? kGreen : kAmber;
    QFrame* summary = toneBox(QStringLiteral("uninstallSummary"), tone, holder);
    auto* row = new QHBoxLayout(summary);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(namedIconLabel(allConfirmed ? QStringLiteral("check_circle") : QStringLiteral("warning"),
                                  tone, 22, summary),
                   0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* line = makeLabel(uninstallSuccessText(successes), 14, palette::kText, QFont::Bold, summary);
    line->setObjectName(QStringLiteral("uninstallSuccessLine"));
    texts->addWidget(line);
    // The lambda copies the two pointers; it is used only within this function, while both objects
    // are alive.
    const auto addNote = [texts, summary](const QString& text, const QString& objectName) {
        auto* note = makeLabel(text, 12, palette::kDimText, QFont::Normal, summary);
        note->setObjectName(objectName);
        note->setWordWrap(true);
        texts->addWidget(note);
    };
    if (failures > 0) addNote(uninstallFailureText(failures), QStringLiteral("uninstallFailureLine"));
    if (unverified > 0)
        addNote(uninstallUnverifiedText(unverified), QStringLiteral("uninstallUnverifiedLine"));
    row->addLayout(texts, 1);
    UninstallModule& module = _module;
    row->addWidget(
        plainButton(
            QStringLiteral("Fermer"), QStringLiteral("close"), palette::kText,
            [&module] { module.closeUninstallView(); }, QStringLiteral("uninstallCloseButton"), summary),
        0, Qt::AlignTop);
    column->addWidget(summary);

    // The cleaned count, the waiting scan and the refusals belong to the finished phase, so they
    // are not shown while the removal works; the queueChanged at its end brings the view back here
    // to show them.
    if (_module.residualAutoCleaning()) {
        QFrame* box = toneBox(QStringLiteral("residualCleaningBox"), palette::kText, holder);
        auto* inside = new QHBoxLayout(box);
        inside->setContentsMargins(16, 12, 16, 12);
        inside->setSpacing(10);
        inside->addWidget(new Spinner(box, 14, kOrange));
        inside->addWidget(makeLabel(QStringLiteral("Nettoyage des fichiers résiduels..."), 12.5,
                                    palette::kText, QFont::Normal, box),
                          1);
        column->addWidget(box);
        return holder;
    }
    // A removal count and a waiting panel can appear together: 2 cleaned and 4 waiting give the
    // green "2 éléments résiduels supprimés" line, with the panel "4 éléments résiduels détectés"
    // below it.
    const int cleaned = _module.residualCleanedCount();
    const std::optional<ResidualScanResult>& waiting = _module.residualScan();
    // No scan and an empty scan are treated alike, without a panel. The test also guards the
    // dereference of the optional further down.
    const bool panel = waiting && !waiting->isEmpty();
    QFrame* box =
        toneBox(QStringLiteral("residualSummaryBox"), cleaned > 0 ? kGreen : palette::kText, holder);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(16, 12, 16, 12);
    inside->setSpacing(10);
    // With items waiting for "Nettoyer", the scan did find something: only nothing was removed yet.
    const QStringList& unscanned = _module.residualUnscanned();
    // "Clean" is said only when every removed program was looked at.
    const QString text = cleaned > 0 ? residualCleanedText(cleaned)
                         : panel || !unscanned.isEmpty()
                             ? QStringLiteral("Aucun élément supprimé automatiquement.")
                             : QStringLiteral("Aucun fichier résiduel détecté — désinstallation propre.");
    auto* label = makeLabel(text, 12.5, cleaned > 0 ? kGreen : palette::kDimText,
                            cleaned > 0 ? QFont::DemiBold : QFont::Normal, box);
    label->setObjectName(QStringLiteral("residualSummaryText"));
    label->setWordWrap(true);
    inside->addWidget(label);
    if (!unscanned.isEmpty()) {
        // One sentence per program, its cause whole after it.
        QStringList sentences;
        for (const QString& program : unscanned)
            sentences << QStringLiteral("Recherche des fichiers résiduels impossible pour ") + program +
                             QLatin1Char('.');
        sentences << QStringLiteral("Ce qui reste n'a pas été vérifié.");
        auto* unread = makeLabel(sentences.join(QLatin1Char(' ')), 12.5, kAmber, QFont::DemiBold, box);
        unread->setObjectName(QStringLiteral("residualUnscannedText"));
        unread->setWordWrap(true);
        inside->addWidget(unread);
    }
    const QStringList& refusals = _module.residualRefusals();
    if (!refusals.isEmpty()) {
        auto* refused = makeLabel(residualRefusedText(refusals), 12.5, kRed, QFont::DemiBold, box);
        refused->setObjectName(QStringLiteral("residualRefusedText"));
        refused->setWordWrap(true);
        inside->addWidget(refused);
    }
    if (panel) inside->addWidget(_buildResidualPanel(*waiting, box));
    column->addWidget(box);
    return holder;
}

// Turns the program's place in the queue into one state word, from which the tint, the icon and
// the second line all follow.
QWidget* UninstallProgressView::_buildUninstallQueueRow(const InstalledAppInfo& app, int position,
                                                        QWidget* parent) {
    // value() gives an empty optional for a position beyond the list, so a program without an
    // entry yet counts as pending.
    const std::optional<UninstallOutcome> outcome = _module.uninstallResults().value(position);
    // Being current wins over a result: a row whose result is already known keeps its spinner
    // until the index moves on or the queue finishes.
    const bool current = !_module.uninstallFinished() && position == _module.uninstallCurrentIndex();
    // Dims the programs still to come, and only while the queue runs. Those left over after a
    // cancellation keep the empty circle but get their normal text colour back.
    const bool later = _module.uninstallRunning() && position > _module.uninstallCurrentIndex();
    QColor tone = palette::kText;
    QString state = QStringLiteral("pending");
    if (current) {
        tone = kOrange;
        state = QStringLiteral("current");
    } else if (outcome == UninstallOutcome::Removed) {
        tone = kGreen;
        state = QStringLiteral("removed");
    } else if (outcome == UninstallOutcome::StillInstalled) {
        tone = kRed;
        state = QStringLiteral("failed");
    } else if (outcome == UninstallOutcome::Unverified) {
        tone = kAmber;
        state = QStringLiteral("unverified");
    }
    const bool pending = state == QLatin1String("pending");
    const QColor fill = withAlphaScaled(tone, pending ? 0.03 : 0.09);
    const QColor border = withAlphaScaled(tone, pending ? 0.06 : 0.3);
    // Read before the new tint is stored on the next line, or the row would have nothing to fade
    // from. A position seen for the first time falls back to its own new tint, so the first build
    // shows no fade.
    const QPair<QColor, QColor> before = _rowTints.value(position, {fill, border});
    _rowTints.insert(position, {fill, border});
    auto* row = new TintedRow(before.first, before.second, fill, border, parent);
    row->setObjectName(QStringLiteral("uninstallQueueRow"));
    // Set as a property so that the state can be read from the widget from outside; the view
    // itself uses the local string.
    row->setProperty("state", state);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    if (current)
        layout->addWidget(new Spinner(row, 18, kOrange));
    else if (state == QLatin1String("removed"))
        layout->addWidget(namedIconLabel(QStringLiteral("check"), kGreen, 18, row));
    else if (state == QLatin1String("failed"))
        layout->addWidget(namedIconLabel(QStringLiteral("cross"), kRed, 18, row));
    else if (state == QLatin1String("unverified"))
        layout->addWidget(namedIconLabel(QStringLiteral("warning"), kAmber, 18, row));
    else
        layout->addWidget(new PendingMark(row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(app.name, 13, later ? withAlphaScaled(palette::kText, 0.45) : palette::kText,
                                 QFont::DemiBold, Qt::ElideRight, row);
    name->setObjectName(QStringLiteral("uninstallQueueName"));
    texts->addWidget(name);
    if (current || state == QLatin1String("failed") || state == QLatin1String("unverified")) {
        QString detail = QStringLiteral("En attente de Windows Installer...");
        if (state == QLatin1String("failed"))
            detail = QStringLiteral("Impossible de lancer le désinstalleur");
        if (state == QLatin1String("unverified"))
            detail = QStringLiteral("Désinstallation non vérifiée : Windows n'a pas pu être interrogé");
        auto* under = makeLabel(detail, 11.5, withAlphaScaled(tone, 0.9), QFont::Normal, row);
        under->setObjectName(QStringLiteral("uninstallQueueDetail"));
        texts->addWidget(under);
    }
    layout->addLayout(texts, 1);
    // Without a positive estimate the row has no size at all, rather than a misleading zero.
    if (app.estimatedSizeBytes > 0)
        layout->addWidget(makeLabel(_formatBytesLocal(app.estimatedSizeBytes), 12,
                                    later ? withAlphaScaled(palette::kText, 0.35) : palette::kDimText,
                                    QFont::Normal, row));
    return row;
}

// The scan is the module's own and is read only while the panel is built; the callbacks hold
// copies of the item strings, not references into it.
QWidget* UninstallProgressView::_buildResidualPanel(const ResidualScanResult& scan, QWidget* parent) {
    QFrame* panel = toneBox(QStringLiteral("residualPanel"), kAmber, parent);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(namedIconLabel(QStringLiteral("warning"), kAmber, 18, panel));
    auto* title = makeLabel(residualDetectedText(scan.totalCount()), 13.5, kAmber, QFont::Bold, panel);
    title->setObjectName(QStringLiteral("residualPanelTitle"));
    header->addWidget(title, 1);
    // During the removal the spinner takes the button's place, so a second removal cannot be
    // started from here.
    if (_module.residualCleaning()) {
        header->addWidget(new Spinner(panel, 16, kAmber));
    } else {
        UninstallModule& module = _module;
        QWidget* clean = plainButton(
            QStringLiteral("Nettoyer"), QStringLiteral("broom"), kAmber,
            [&module] { fireAndForget(module._cleanResidualPanel(), kProgressTag); },
            QStringLiteral("residualCleanButton"), panel);
        // Nothing ticked, nothing to remove. A tick changes only this: the panel, and where it was
        // scrolled to, stay.
        const auto follow = [clean, &module] {
            const bool any = !module.residualChosen().isEmpty();
            clean->setEnabled(any);
            clean->setToolTip(any ? QString() : QStringLiteral("Cochez les éléments à supprimer."));
        };
        // The signal tells only of changes, so the button's first state has to be set by hand.
        follow();
        // The button is the context object of the connection: each rebuild makes a new button, and
        // the old connection goes with the old one instead of calling into a deleted widget.
        connect(&module, &UninstallModule::residualChoiceChanged, clean, follow);
        header->addWidget(clean);
    }
    column->addLayout(header);
    // The order here is the order on screen. The titles also serve as the keys of the unfolded
    // sections, so they have to differ from one another; two equal titles would unfold together.
    const struct {
        QString title;
        QString icon;
        ResidualKind kind;
    } sections[] = {{QStringLiteral("Dossiers"), QStringLiteral("folder"), ResidualKind::Folder},
                    {QStringLiteral("Fichiers"), QStringLiteral("file"), ResidualKind::File},
                    {QStringLiteral("Registre"), QStringLiteral("list"), ResidualKind::RegistryKey},
                    {QStringLiteral("Services Windows"), QStringLiteral("services"), ResidualKind::Service}};
    for (const auto& s : sections)
        if (!residualItems(scan, s.kind).isEmpty())
            column->addWidget(_residualSection(s.title, s.icon, s.kind, scan, panel));
    // What is known of each kind: services by where their program lies, the rest only by its name.
    QStringList said;
    // Each sentence is added only when the scan holds something it speaks of, so a panel with
    // nothing but services does not warn about folders found by name.
    if (!scan.dirs.isEmpty() || !scan.files.isEmpty() || !scan.regKeys.isEmpty())
        said << QStringLiteral(
            "Dossiers, fichiers et clés trouvés par leur nom : vérifiez avant de supprimer, ils ne sont pas "
            "cochés.");
    if (!scan.services.isEmpty())
        said << QStringLiteral("Services dont le programme se trouve dans le dossier de l'application.");
    said << QStringLiteral("Seuls les éléments cochés sont supprimés.");
    auto* note = makeLabel(said.join(QLatin1Char(' ')), 11.5, palette::kDimText, QFont::Normal, panel);
    note->setObjectName(QStringLiteral("residualPanelNote"));
    note->setWordWrap(true);
    column->addWidget(note);
    return panel;
}

// One kind of leftover: a title with the full count, then the items, cut to the preview unless the
// user unfolded the section. The count in the title does not change with the cut.
QWidget* UninstallProgressView::_residualSection(const QString& title, const QString& icon, ResidualKind kind,
                                                 const ResidualScanResult& scan, QWidget* parent) {
    const QStringList& items = residualItems(scan, kind);
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("residualSection"));
    section->setProperty("sectionTitle", title);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(namedIconLabel(icon, palette::kText, 14, section));
    auto* label =
        makeLabel(title + QStringLiteral(" (") + QString::number(items.size()) + QStringLiteral(")"), 12.5,
                  palette::kText, QFont::DemiBold, section);
    label->setObjectName(QStringLiteral("residualSectionTitle"));
    head->addWidget(label, 1);
    column->addLayout(head);
    // Looked up by title in the view, so a section the user opened stays open when the queue's
    // next change rebuilds everything.
    const bool expanded = _expandedSections.contains(title);
    // Folded, 8 items give 5 and 3 items give 3; unfolded, 8 give 8. The explicit type is needed
    // because size() is a qsizetype and the constant an int.
    const int shown = expanded ? int(items.size()) : int(qMin<qsizetype>(items.size(), kSectionPreview));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    // While the removal works the ticks cannot be changed, so what the panel shows stays what was
    // chosen when it began.
    const bool inert = _module.residualCleaning();
    for (int i = 0; i < shown; ++i) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // Windows took its deletion and ends it at its next start: nothing more to tick.
        const bool atRestart = residualItems(_module.residualAtRestart(), kind).contains(items[i]);
        auto* tick = new ItemTick(_module.isResidualChosen(kind, items[i]), section);
        tick->setObjectName(QStringLiteral("residualItemTick"));
        // The raw item as the scan holds it, which can differ from the text shown beside it.
        tick->setProperty("item", items[i]);
        tick->setEnabled(!inert && !atRestart);
        UninstallModule& module = _module;
        // A copy, because the scan this list belongs to can be replaced in the module before the
        // user clicks.
        const QString item = items[i];
        // The raw item and its kind go to the module, not the displayed path, since the module's
        // choice is kept in the scan's own strings.
        connect(tick, &QAbstractButton::toggled, this,
                [&module, kind, item](bool on) { module.setResidualChosen(kind, item, on); });
        line->addWidget(tick, 0, Qt::AlignVCenter);
        // Folders and files as the system writes paths; a registry key or a service name is shown as it
        // is (a key's name may hold a "/").
        const bool isPath = kind == ResidualKind::Folder || kind == ResidualKind::File;
        const QString shown = isPath ? displayPath(items[i]) : items[i];
        // Cut in the middle, so that both the start of a path and its last name stay readable; the
        // tooltip below holds the whole text.
        auto* text = new ElidedLabel(shown, 11, withAlphaScaled(palette::kText, 0.75), QFont::Normal,
                                     Qt::ElideMiddle, section);
        text->setObjectName(QStringLiteral("residualItem"));
        text->setFont(mono);
        text->setToolTip(shown);
        line->addWidget(text, 1);
        if (atRestart) {
            auto* mark =
                makeLabel(QStringLiteral("supprimé au redémarrage"), 11, kAmber, QFont::DemiBold, section);
            mark->setObjectName(QStringLiteral("residualItemAtRestart"));
            mark->setProperty("item", items[i]);
            line->addWidget(mark, 0, Qt::AlignVCenter);
        }
        column->addLayout(line);
    }
    // A section of exactly 5 items gets no such line; one of 6 gets "+ 1 autre…".
    if (!expanded && items.size() > kSectionPreview) {
        auto* more = new MoreLine(
            residualMoreText(int(items.size()) - kSectionPreview),
            [this, title] {
                // Stored before the rebuild, which reads the set to decide how many items to show.
                // The title is captured by value because the string it refers to lives in a local
                // array of _buildResidualPanel.
                _expandedSections.insert(title);
                rebuild();
            },
            section);
        more->setObjectName(QStringLiteral("residualMore"));
        more->setFont(uiFont(11.5, QFont::DemiBold));
        // The padding is the tick's 18 pixels plus the 8 of spacing, which puts this line under
        // the item texts.
        more->setStyleSheet(QStringLiteral("color: %1; padding-left: 26px;").arg(cssColor(kAmber)));
        column->addWidget(more);
    }
    return section;
}

}  // namespace vantrel::boosttabs
