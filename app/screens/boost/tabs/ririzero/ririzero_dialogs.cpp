/*
 * Builds two modal sheets and turns the row or button pressed into a value that a coroutine caller
 * can branch on. Both functions fill the body of a dialog from darkBoostDialog, connect its
 * controls to done() with a file-local code, open it and suspend on dialogResult until it ends.
 * The code is then mapped to the text the caller compares; another result becomes the "no answer"
 * value, nullopt or an empty string. The dialog is held in a QPointer because it can be destroyed
 * while the coroutine is suspended.
 */
#include "app/screens/boost/tabs/ririzero/ririzero_dialogs.h"

#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/tweak_rows.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const QColor kDialogGameAccent{0x8E, 0xDF, 0xA8};
const QColor kDialogMaintenanceAccent{0x60, 0xA5, 0xFA};
const QColor kAmber{0xFB, 0xBF, 0x24};

// Codes start at 2 because QDialog uses 0 for Rejected and 1 for Accepted, so a plain close can't
// be mistaken for a choice. Both dialogs use 2 and 3; that is no clash, since a result is read
// only by the function that opened the dialog.
constexpr int kSessionCode = 2;
constexpr int kPermanentCode = 3;
constexpr int kLaterCode = 2;
constexpr int kAnalyseCode = 3;

}  // namespace

QWidget* _gbModeChoiceRow(const QIcon& icon, const QString& title, const QString& text, const QColor& accent,
                          std::function<void()> onTap, QWidget* parent) {
    auto* row = new HoverRow(std::move(onTap), 12, parent);
    row->setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 12, 12, 12);
    line->setSpacing(12);
    // Aligned to the top so the icon stays beside the title when the text below wraps over several
    // lines.
    line->addWidget(_iconTile(icon, accent, 36, row), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel* name = makeLabel(title, 14, palette::kText, QFont::Bold, row);
    name->setObjectName(QStringLiteral("gbModeChoiceTitle"));
    column->addWidget(name);
    QLabel* body = makeLabel(text, 12, withAlphaScaled(palette::kText, 0.65), QFont::Normal, row);
    body->setWordWrap(true);
    column->addWidget(body);
    // The stretch of 1 gives the text column the spare width, which pushes the chevron to the
    // right edge.
    line->addLayout(column, 1);
    line->addWidget(
        namedIconLabel(QStringLiteral("chevron_right"), withAlphaScaled(palette::kText, 0.5), 18, row), 0,
        Qt::AlignVCenter);
    return row;
}

QCoro::Task<std::optional<QString>> _askGameBoostModeDialog(QWidget* anchor) {
    // A click beside it closes it without a choice, as Escape does.
    QPointer<SheetDialog> dialog = darkBoostDialog(
        anchor, QStringLiteral("Comment voulez-vous booster votre PC ?"),
        QStringLiteral("Vous pourrez changer de mode à tout moment en désactivant le mode permanent "
                       "depuis l'onglet Boost Jeu."),
        QStringLiteral("gameBoostModeDialog"), QStringLiteral("bolt"), kDialogGameAccent);
    QVBoxLayout* column = dialog->body();
    // Tapping a row ends the dialog with its code; the comparison after the await turns that code
    // into the returned text.
    QWidget* session = _gbModeChoiceRow(
        namedIcon(QStringLiteral("play"), kDialogMaintenanceAccent), QStringLiteral("Mode Session"),
        QStringLiteral(
            "À lancer avant chaque jeu. Tout est annulable à la fermeture. Recommandé si vous testez ou "
            "si vous utilisez votre PC pour autre chose que le jeu."),
        kDialogMaintenanceAccent, [d = dialog.data()] { d->done(kSessionCode); }, dialog->card());
    session->setObjectName(QStringLiteral("gbModeSession"));
    QWidget* permanent = _gbModeChoiceRow(
        namedIcon(QStringLiteral("bolt"), kDialogGameAccent), QStringLiteral("Mode Permanent"),
        QStringLiteral(
            "Optimisations appliquées en permanence — plus besoin de relancer avant chaque jeu. Une "
            "sauvegarde Vantrel complète est créée automatiquement avant l'activation pour pouvoir tout "
            "remettre en place en un clic."),
        kDialogGameAccent, [d = dialog.data()] { d->done(kPermanentCode); }, dialog->card());
    permanent->setObjectName(QStringLiteral("gbModePermanent"));
    column->addWidget(session);
    column->addWidget(permanent);
    QPushButton* cancel = boostDialogButton(dialog, QStringLiteral("Annuler"), false);
    cancel->setObjectName(QStringLiteral("gbModeCancel"));
    // reject() ends with 0, which matches neither code, so "Annuler" gives nullopt.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // open() shows the modal dialog and returns at once, without the nested event loop of exec();
    // the waiting is done by the co_await below.
    dialog->open();
    const int result = co_await dialogResult(dialog);
    // The dialog may have gone with its parent during the wait, which leaves the QPointer null.
    // deleteLater() puts the deletion off to the event loop, so a dialog still handling its own
    // closing signal isn't destroyed under it.
    if (dialog) dialog->deleteLater();
    if (result == kSessionCode) co_return QStringLiteral("session");
    if (result == kPermanentCode) co_return QStringLiteral("permanent");
    co_return std::nullopt;
}

QCoro::Task<QString> showFirstEverAnalyseDialog(QWidget* anchor) {
    QPointer<SheetDialog> dialog =
        darkBoostDialog(anchor, QString(), QString(), QStringLiteral("firstEverAnalyseDialog"));
    // The warning's card wears the amber of its badge.
    dialog->card()->setStyleSheet(
        QStringLiteral("QFrame#sheetCard { background: #1B1E27; border: 2px solid %1; border-radius: 16px; }")
            .arg(cssColor(withAlphaScaled(kAmber, 0.85))));
    QVBoxLayout* column = dialog->body();
    QWidget* card = dialog->card();
    auto* badgeRow = new QHBoxLayout;
    badgeRow->addWidget(
        _statusPill(QStringLiteral("ATTENTION"), kAmber, true, QStringLiteral("firstEverBadge"), card));
    // The stretch keeps the badge at its natural width on the left instead of spread across the
    // card.
    badgeRow->addStretch(1);
    column->addLayout(badgeRow);
    // Title and text are added by hand here, not handed to darkBoostDialog, so that the badge can
    // sit above them.
    QLabel* title =
        makeLabel(QStringLiteral("Premier lancement de Rir Izero"), 18, palette::kText, QFont::Bold, card);
    title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(title);
    QLabel* lead =
        makeLabel(QStringLiteral("Avant de lancer un boost, faites d'abord un tour dans l'onglet Analyse."),
                  14, kAmber, QFont::DemiBold, card);
    lead->setWordWrap(true);
    column->addWidget(lead);
    QLabel* text = makeLabel(
        QStringLiteral(
            "Vantrel vérifie si votre PC a déjà été optimisé par un autre outil, un OS personnalisé ou un "
            "script tiers. Cumuler deux optimisations peut faire baisser vos FPS au lieu de les augmenter, "
            "ou casser certains réglages Windows."),
        13, withAlphaScaled(palette::kText, 0.75), QFont::Normal, card);
    text->setWordWrap(true);
    column->addWidget(text);

    QPushButton* later = boostDialogButton(dialog, QStringLiteral("Plus tard"), false);
    later->setObjectName(QStringLiteral("firstEverLater"));
    QPushButton* analyse = boostDialogButton(dialog, QStringLiteral("Aller à l'analyse"), true, kAmber);
    analyse->setObjectName(QStringLiteral("firstEverAnalyse"));
    analyse->setIcon(namedIcon(QStringLiteral("arrow_right"), palette::kText));
    // A push button draws its icon before its text; the right-to-left layout moves the arrow after
    // the words.
    analyse->setLayoutDirection(Qt::RightToLeft);
    // "Plus tard" uses a code of its own rather than reject(), because RirIzeroModule records the
    // notice as seen only for a non-empty answer.
    QObject::connect(later, &QPushButton::clicked, dialog, [d = dialog.data()] { d->done(kLaterCode); });
    QObject::connect(analyse, &QPushButton::clicked, dialog, [d = dialog.data()] { d->done(kAnalyseCode); });

    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    if (result == kLaterCode) co_return kFirstEverLater;
    if (result == kAnalyseCode) co_return kFirstEverGoToAnalyse;
    // Closed without a button: the empty text leaves the notice unrecorded, so it can be shown
    // again.
    co_return QString();
}

}  // namespace vantrel::boosttabs
