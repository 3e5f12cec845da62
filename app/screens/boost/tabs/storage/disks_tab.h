#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>

class QVBoxLayout;

namespace vantrel::boosttabs {

class StorageModule;

// The view of tab 7, "Disques & stockage": one card per drive of the screen's disk list with its
// occupation and the optimise button, or "Aucun disque détecté". The cards are rebuilt only when the
// list or an optimising flag changed, not on every five-second refresh that reads the same values.
class DisksTab final : public QScrollArea {
    Q_OBJECT
public:
    DisksTab(StorageModule& module, QWidget* parent = nullptr);

private:
    void refresh();
    QWidget* _cards();
    QWidget* _diskCard(int index, QWidget* parent);

    StorageModule& _module;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _cardsView;
    QString _cardsKey;
};

}  // namespace vantrel::boosttabs
