#pragma once

#include "app/screens/boost/tabs/uninstall/uninstall_module.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace vantrel::boosttabs {

// "Lancer la désinstallation ?" for one program, "Lancer 3 désinstallations ?" for several.
QString uninstallConfirmTitle(int count);
// The program's name, or the count and " applications", then what will happen.
QString uninstallConfirmText(const QList<InstalledAppInfo>& apps);

// Asks before a queue starts: the title and text above and, for several programs, their names, those
// the filters hide from the list marked as such, so nothing is uninstalled unseen. True only for
// "Continuer"; "Annuler", Escape, a click beside it or the end of the screen give false.
QCoro::Task<bool> confirmUninstallDialog(QWidget* parent, UninstallConfirmation confirmation);

// The question before the install folder a removed program's uninstaller left goes: it may hold what
// the user keeps. Its text names the program and the folder.
QString folderRemovalText(const QString& programName, const QString& folder);
// True only for "Supprimer"; "Conserver" (the default), Escape, a click beside it or the end of the
// screen keep the folder.
QCoro::Task<bool> confirmFolderRemovalDialog(QWidget* parent, InstalledAppInfo app, QString folder);

}  // namespace vantrel::boosttabs
