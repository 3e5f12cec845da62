/*
 * Builds the French texts and the two modal questions that stand between a click and a removal:
 * one before a queue of uninstallers starts, one before a leftover install folder goes. Both
 * questions are coroutines that follow the same path: build a sheet, add a refusing and an
 * accepting button, open it, suspend until it closes, then turn the dialog result into a bool.
 * Anything but an explicit acceptance comes back as false, so a caller can treat false as "do
 * nothing". The text builders hold no state and only depend on their arguments.
 */
#include "app/screens/boost/tabs/uninstall/uninstall_dialogs.h"

#include "app/screens/boost/boost_dialogs.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/view_parts.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// The names of the queued programs, in a column that scrolls past a dozen.
QWidget* nameList(const UninstallConfirmation& confirmation, QWidget* parent) {
    // Only a queue of several programs reaches this list. Rows are built in the order of the
    // confirmation's programs, and a row carries the caution mark when its id is among the hidden
    // ones.
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("uninstallConfirmNames"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Sideways scrolling is off because long names are cut with an ellipsis to fit the width
    // instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea#uninstallConfirmNames { background: rgba(255,255,255,8); border-radius: 8px; }"
        "QWidget#uninstallConfirmNamesList { background: transparent; }"));
    // Created without a parent: setWidget() below hands it to the scroll area, which then owns it
    // together with the labels and the layout.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("uninstallConfirmNamesList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    for (const InstalledAppInfo& app : confirmation.apps) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* name = new ElidedLabel(app.name, 12.5, palette::kText, QFont::Normal, Qt::ElideRight, list);
        name->setObjectName(QStringLiteral("uninstallConfirmName"));
        // The stretch of 1 gives the name the spare width, which pushes the "masquée" mark to the
        // right edge.
        row->addWidget(name, 1);
        if (confirmation.hiddenIds.contains(app.id)) {
            auto* hidden = makeLabel(QStringLiteral("masquée par les filtres"), 11, palette::kToneCaution,
                                     QFont::DemiBold, list);
            hidden->setObjectName(QStringLiteral("uninstallConfirmHidden"));
            row->addWidget(hidden);
        }
        column->addLayout(row);
    }
    // Comes after the layout is filled: QScrollArea wants the widget's layout in place before it
    // receives the widget.
    scroll->setWidget(list);
    // The height stops growing at eight rows. The 16 is the column's top and bottom margins (8 +
    // 8) and each row counts for 22: three programs give 82 pixels, eight or more give 192, and
    // the rest is reached by scrolling.
    const int rows = int(qMin<qsizetype>(confirmation.apps.size(), 8));
    scroll->setFixedHeight(16 + rows * 22);
    return scroll;
}

}  // namespace

QString uninstallConfirmTitle(int count) {
    if (count == 1) return QStringLiteral("Lancer la désinstallation ?");
    return QStringLiteral("Lancer ") + QString::number(count) + QStringLiteral(" désinstallations ?");
}

QString uninstallConfirmText(const QList<InstalledAppInfo>& apps) {
    // Only the program's own uninstall key goes without asking; a folder its uninstaller left may hold
    // what the user keeps, and what is found by its name may be another program's.
    if (apps.size() == 1) {
        // first() needs a non-empty list, which the size test above ensures. An empty list takes
        // the plural text below, with 0 as its count.
        return apps.first().name +
               QStringLiteral(
                   " sera désinstallée. Sa clé de désinstallation, s'il en reste une, sera supprimée "
                   "automatiquement ; son dossier d'installation, s'il reste, ne sera supprimé qu'avec votre "
                   "accord, et les autres éléments résiduels trouvés vous seront proposés avant toute "
                   "suppression.");
    }
    return QString::number(apps.size()) +
           QStringLiteral(
               " applications seront désinstallées. Leurs clés de désinstallation, s'il en reste, seront "
               "supprimées automatiquement ; leurs dossiers d'installation, s'il en reste, ne seront "
               "supprimés qu'avec votre accord, et les autres éléments résiduels trouvés vous seront "
               "proposés avant toute suppression.");
}

QString folderRemovalText(const QString& programName, const QString& folder) {
    return QStringLiteral("Le désinstalleur de ") + programName +
           QStringLiteral(" a laissé son dossier d'installation :\n") + folder +
           QStringLiteral(
               "\n\nIl peut contenir des fichiers que vous souhaitez garder (sauvegardes, réglages). "
               "Voulez-vous le supprimer avec tout son contenu ?");
}

// The program and the folder are taken by value, so the coroutine's own frame holds them for as
// long as the question stays open, whatever the caller does with its copies.
QCoro::Task<bool> confirmFolderRemovalDialog(QWidget* parent, InstalledAppInfo app, QString folder) {
    // Held through a QPointer because the parent can be destroyed while the question is open and
    // would take the dialog with it; the pointer then reads as null instead of dangling.
    QPointer<SheetDialog> dialog = darkBoostDialog(
        parent, QStringLiteral("Supprimer le dossier d'installation ?"), folderRemovalText(app.name, folder),
        QStringLiteral("uninstallFolderDialog"), QStringLiteral("trash"), palette::kToneCaution);
    auto* keep = boostDialogButton(dialog, QStringLiteral("Conserver"), false);
    keep->setObjectName(QStringLiteral("uninstallFolderKeep"));
    auto* remove = boostDialogButton(dialog, QStringLiteral("Supprimer"), true, palette::kToneDanger);
    remove->setObjectName(QStringLiteral("uninstallFolderRemove"));
    // The two buttons only set the dialog's result; the coroutine below reads it once the dialog
    // has closed.
    QObject::connect(keep, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    // The refusing button is the default, so a folder is not lost to a reflex key press.
    dialog->makeDefault(keep);
    // Suspends without blocking the event loop. Other code runs meanwhile, so callers must check
    // their own state again after awaiting this.
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<bool> confirmUninstallDialog(QWidget* parent, UninstallConfirmation confirmation) {
    const int count = int(confirmation.apps.size());
    QPointer<SheetDialog> dialog = darkBoostDialog(
        parent, uninstallConfirmTitle(count), uninstallConfirmText(confirmation.apps),
        QStringLiteral("uninstallConfirmDialog"), QStringLiteral("trash"), palette::kToneCaution);
    QVBoxLayout* column = dialog->body();
    // A single program is already named in the text, so the list of names is added from two
    // programs up.
    if (count > 1) column->addWidget(nameList(confirmation, dialog));
    // Also shown for a single program, where there is no name list to carry the mark. With three
    // programs queued and one filtered out, the note reads "1 application sélectionnée est
    // masquée…".
    if (!confirmation.hiddenIds.isEmpty()) {
        const int hidden = int(confirmation.hiddenIds.size());
        auto* note =
            makeLabel(QString::number(hidden) +
                          (hidden == 1 ? QStringLiteral(" application sélectionnée est masquée par la "
                                                        "recherche ou le filtre de disque.")
                                       : QStringLiteral(" applications sélectionnées sont masquées par "
                                                        "la recherche ou le filtre de disque.")),
                      12, palette::kToneCaution, QFont::Normal, dialog);
        note->setObjectName(QStringLiteral("uninstallConfirmHiddenNote"));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    auto* cancel = boostDialogButton(dialog, QStringLiteral("Annuler"), false);
    cancel->setObjectName(QStringLiteral("uninstallConfirmCancel"));
    auto* accept = boostDialogButton(dialog, QStringLiteral("Continuer"), true, palette::kToneDanger);
    accept->setObjectName(QStringLiteral("uninstallConfirmAccept"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    dialog->makeDefault(cancel);
    const int result = co_await dialogResult(dialog);
    // The dialog may already be gone with its parent; otherwise it is released through the event
    // loop, not in the middle of its own closing.
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

}  // namespace vantrel::boosttabs
