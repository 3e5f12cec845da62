#pragma once

#include "app/models/installed_app_info.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QTimer;
class QVariantAnimation;

namespace vantrel::boosttabs {

class UninstallModule;

// The visible programs, one row each.
class InstalledAppListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit InstalledAppListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setApps(QList<InstalledAppInfo> apps);
    const QList<InstalledAppInfo>& apps() const { return _apps; }
    // The program of a row; nullptr outside the list.
    const InstalledAppInfo* appAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<InstalledAppInfo> _apps;
};

// Where each part of a program row sits, for the rows, the column header and the clicks alike.
struct InstalledAppRowGeometry {
    QRect checkbox;
    QRect icon;
    QRect name;
    QRect publisher;
    QRect size;
    QRect trash;
    static InstalledAppRowGeometry of(const QRect& row);
};

// The program list: one painted row per visible program (a few thousand stay smooth), the column
// header above them, and the floating uninstall button over the list.
class InstalledAppListView final : public QWidget {
    Q_OBJECT
public:
    InstalledAppListView(UninstallModule& module, QWidget* parent = nullptr);

    QListView* list() const { return _list; }
    InstalledAppListModel* model() const { return _model; }
    QWidget* floatingButton() const { return _floating; }
    // The rectangle, in the list's viewport, of a part of the row of `row` ("trash", "checkbox").
    QRect partRect(int row, const QString& part) const;
    void refreshList();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshSelection();
    void placeFloatingButton();
    void showFloatingButton(bool shown, bool animated);

    UninstallModule& _module;
    InstalledAppListModel* _model = nullptr;
    QListView* _list = nullptr;
    QWidget* _floating = nullptr;
    QLabel* _floatingCount = nullptr;
    QGraphicsOpacityEffect* _floatingOpacity = nullptr;
    QVariantAnimation* _floatingSlide = nullptr;
    qreal _floatingLevel = 0;  // 0 hidden, 1 shown
};

}  // namespace vantrel::boosttabs
