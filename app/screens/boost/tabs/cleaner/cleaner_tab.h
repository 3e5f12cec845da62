#pragma once

#include "app/screens/boost/tabs/cleaner/cleaner_module.h"

#include <QDateTime>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class QVBoxLayout;

namespace vantrel::boosttabs {

// The view of tab 4: header, analysis (invitation, loader or summary with the deep-mode switch), the
// full clean's progress panel while a clean runs, the last result, and the three category cards. It
// shows the module's state as it is now and rebuilds a block only when what it shows changed, so the
// scroll position and a hovered row survive the progress reports.
class CleanerTab final : public QScrollArea {
    Q_OBJECT
public:
    CleanerTab(CleanerModule& module, QWidget* parent = nullptr);

    // The progress panel for these values at the time `now`.
    static QWidget* _buildFullCleanProgressPanel(const FullCleanProgress& progress, const QDateTime& now,
                                                 QWidget* parent);

private:
    // One block of the column, rebuilt when its key changes.
    struct Block {
        QPointer<QWidget> widget;
        QString key;
    };

    void refresh();
    void place(Block& block, int position, const QString& key, const std::function<QWidget*()>& build);
    void tick();

    QWidget* _analysisBlock();
    QWidget* _resultBanner();
    QWidget* _itemBanner(const CleanItemOutcome& outcome);
    QWidget* _categories();
    QWidget* _cleanerCategory(const CleanCategory& category, QWidget* parent);

    CleanerModule& _module;
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
    Block _analysis;
    Block _panel;
    Block _banner;
    Block _cards;
    QTimer* _clock = nullptr;  // the panel's times, every second while a clean runs
};

// The cleaner's module with this view: the one place the two meet. The first is the tab list's factory.
std::unique_ptr<BoostTabModule> makeCleanerModule(const BoostModuleContext& context);
std::unique_ptr<BoostTabModule> makeCleanerModule(const BoostModuleContext& context,
                                                  CleanerServices services);

}  // namespace vantrel::boosttabs
