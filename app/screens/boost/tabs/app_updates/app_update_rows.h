#pragma once

#include "app/models/app_update_info.h"

#include <QListWidget>
#include <QSet>
#include <QString>

class QTimer;

namespace vantrel::boosttabs {

class AppUpdatesModule;

// The offered updates as one list whose rows are painted, not built from widgets: a list of hundreds
// of updates then costs one widget and as many items. A row is a framed tile, tinted blue while
// selected, with the selection box, the icon, the name over the id and, at the right, the installed
// version over the offered one in blue. A click anywhere on a row toggles its selection.
class AppUpdateRows final : public QListWidget {
    Q_OBJECT
public:
    // What each item holds, for the painter and for tests.
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        CurrentVersionRole,  // "—" when winget gave none
        AvailableVersionRole,
        SelectedRole,
        IconRole,      // the row's picture or letter tile
        IconKindRole,  // "picture", or "letter:" followed by the letter
    };

    AppUpdateRows(AppUpdatesModule& module, QWidget* parent = nullptr);

    // Shows the selection without rebuilding the rows.
    void showSelection(const QSet<QString>& selected);
    QListWidgetItem* itemOf(const QString& id) const;
};

// The queue of an install run, painted the same way: per update its icon, its name (bold and bright for
// the update being installed, with "Installation en cours..." under it) and its mark at the right: a
// green check, a red cross, a turning ring for the current update, a clock for one still waiting. The
// current row is tinted blue. States change in place as the run goes on.
class AppUpdateQueueRows final : public QListWidget {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        StateRole,  // "waiting", "running", "installed" or "failed"
        NoteRole,   // the line under the name, or empty
        IconRole,
    };

    AppUpdateQueueRows(AppUpdatesModule& module, QWidget* parent = nullptr);

    // Takes the states of the module's run as they are now.
    void showStates(const AppUpdatesModule& module);
    int spinnerAngle() const { return _angle; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void turn();

    QTimer* _spin = nullptr;
    int _angle = 0;
};

}  // namespace vantrel::boosttabs
