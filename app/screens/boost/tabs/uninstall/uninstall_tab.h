#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vantrel::boosttabs {

class UninstallModule;

// The view of tab 16, "Désinstallation": the header with the count, total size, refresh and select-all
// buttons; the search, sort, drive and direction controls; and below them the queue's progress, the
// loader, the program list or its empty text. It shows the module's state as it is now; the search
// field and the list are kept across changes so typing and scrolling are never interrupted.
class UninstallTab final : public QWidget {
    Q_OBJECT
public:
    UninstallTab(UninstallModule& module, QWidget* parent = nullptr);

private:
    QWidget* _header();
    QWidget* _filterRow();
    void refreshHeader();
    void refreshDrives();
    void refreshDirection();
    void refreshBody();
    QWidget* _body();

    UninstallModule& _module;
    QVBoxLayout* _column = nullptr;
    QLabel* _countLabel = nullptr;
    QHBoxLayout* _headerButtons = nullptr;
    QPointer<QWidget> _refreshButton;
    QPointer<QWidget> _selectAllButton;
    QString _selectAllKey;
    QLineEdit* _search = nullptr;
    QComboBox* _sort = nullptr;
    QComboBox* _drives = nullptr;
    QHBoxLayout* _filterLayout = nullptr;
    QPointer<QWidget> _directionButton;
    QPointer<QWidget> _bodyView;
    QString _bodyKey;
};

}  // namespace vantrel::boosttabs
