#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vantrel::boosttabs {

class AppUpdatesModule;
class AppUpdateQueueRows;
class AppUpdateRows;

// The view of tab 27, "Mise à jour". While an install run goes on it is the progress view; otherwise the
// header with "Vérifier", the selection toggle and "Installer (n)", the status line, then the loader,
// the centred status text or the rows. It shows the module's state as it is now: the rows are rebuilt
// only when the list or the icon map is replaced, and a selection change only repaints them.
class AppUpdatesTab final : public QWidget {
    Q_OBJECT
public:
    AppUpdatesTab(AppUpdatesModule& module, QWidget* parent = nullptr);

private:
    void refresh();
    QWidget* listContent();
    void refreshList();
    void refreshProgress();
    QWidget* _actions();
    QWidget* _body();
    QWidget* _rows();
    QWidget* _buildUpdateProgressView();

    AppUpdatesModule& _module;
    QVBoxLayout* _column = nullptr;
    QString _modeKey;
    QPointer<QWidget> _content;  // the list view or the progress view
    QVBoxLayout* _listColumn = nullptr;
    QPointer<QWidget> _actionsView;
    QString _actionsKey;
    QPointer<QLabel> _status;
    QPointer<QWidget> _bodyView;
    QString _bodyKey;
    QPointer<AppUpdateRows> _rowsView;
    QVBoxLayout* _progressColumn = nullptr;
    QPointer<QWidget> _progressTop;
    QPointer<AppUpdateQueueRows> _queueView;
};

}  // namespace vantrel::boosttabs
