#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace vantrel::dashboard {

// "3 sélectionnée(s)": the count the selection bar and the panel's badge show.
QString selectionCountText(int count);

// The home screen's selection bar: the count, select all, cancel and the bulk delete.
class SelectionBar : public QFrame {
    Q_OBJECT
public:
    explicit SelectionBar(QWidget* parent);

    // Bulk delete works on the selected entries the user can see: without one it is disabled.
    void setSelection(int count, bool anyShown);

signals:
    void selectAllRequested();
    void cancelRequested();
    void deleteRequested();

private:
    QLabel* _count = nullptr;
    QPushButton* _delete = nullptr;
};

}  // namespace vantrel::dashboard
