#pragma once

#include "app/models/boost_backup_entry.h"

#include <QList>
#include <QScrollArea>

namespace vantrel::boosttabs {

class SafetyModule;

// Tab 18, "Sauvegardes": what a backup holds, the creation card and the list of backups with their
// restore and delete buttons (a backup that holds nothing says so on its tile). The first showing asks the
// module for the list once; afterwards the view rebuilds from the module's state when what it shows
// changed.
class BackupsTab final : public QScrollArea {
    Q_OBJECT
public:
    BackupsTab(SafetyModule& module, QWidget* parent = nullptr);

    // The date line of a tile: "dd/MM/yyyy HH:mm", and the restore point when Windows made one.
    static QString dateLine(const BoostBackupEntry& entry);

private:
    void refresh();
    QWidget* _tabSauvegardes();
    QWidget* _whatIsSavedCard(QWidget* parent);
    QWidget* _createBackupCard(QWidget* parent);
    QWidget* _backupListCard(QWidget* parent);
    QWidget* _buildBackupTile(const BoostBackupEntry& entry, QWidget* parent);

    SafetyModule& _module;
    bool _built = false;
    QList<BoostBackupEntry> _shownBackups;
    bool _shownLoading = false;
    bool _shownRead = false;
    bool _shownCreating = false;
};

}  // namespace vantrel::boosttabs
