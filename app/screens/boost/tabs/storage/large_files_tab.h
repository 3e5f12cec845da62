#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace vantrel::boosttabs {

class StorageModule;

// The view of tab 8, "Gros fichiers": the folder field, the minimum selector, "Scanner" and, while a
// scan runs, "Annuler"; below them the live counts, what the last scan found (or that none ran) or the result
// rows. It shows the module's state as it is now; a progress report only changes the two counts in place, so
// the view stays smooth while a walk reports hundreds of times a second.
class LargeFilesTab final : public QWidget {
    Q_OBJECT
public:
    LargeFilesTab(StorageModule& module, QWidget* parent = nullptr);

private:
    void refresh();
    QWidget* _controls();
    // "<n> dossier(s) n'ont pas pu être lus (<Windows' words>)." of a partly read scan.
    QString unreadText() const;
    QWidget* _body();
    QWidget* _scanningBody();
    QWidget* _results();
    QWidget* _resultList();

    StorageModule& _module;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _controlsView;
    QPointer<QWidget> _bodyView;
    QString _controlsKey;
    QString _bodyKey;
    QPointer<QLabel> _scannedLabel;
    QPointer<QLabel> _foundLabel;
};

}  // namespace vantrel::boosttabs
