#pragma once

#include "app/models/installed_app_info.h"
#include "app/models/residual_scan_result.h"
#include "app/screens/boost/tabs/uninstall/uninstall_module.h"

#include <QColor>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace vantrel::boosttabs {

// Texts of the progress view, with their plurals.
QString uninstallSuccessText(int successes);
QString uninstallFailureText(int failures);
QString uninstallUnverifiedText(int unverified);
QString residualCleanedText(int count);
QString residualDetectedText(int count);
// "+ 1 autre…", "+ 3 autres…": the items a folded section does not show.
QString residualMoreText(int hidden);

// Tab 16 while a queue runs or after it ended: the running form (status, progress, hint) or the
// finished form (summary, leftover phase, residual panel), then one row per queued program. It shows
// the module's state as it is now and rebuilds whenever the queue moves.
class UninstallProgressView final : public QWidget {
    Q_OBJECT
public:
    explicit UninstallProgressView(UninstallModule& module, QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* _buildRunningHeader(QWidget* parent);
    QWidget* _buildFinishedHeader(QWidget* parent);
    QWidget* _buildUninstallQueueRow(const InstalledAppInfo& app, int position, QWidget* parent);
    QWidget* _buildResidualPanel(const ResidualScanResult& scan, QWidget* parent);
    // One kind of leftover, each item with its tick.
    QWidget* _residualSection(const QString& title, const QString& icon, ResidualKind kind,
                              const ResidualScanResult& scan, QWidget* parent);

    UninstallModule& _module;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _content;
    // Sections the user unfolded, by title; they stay open while the view lives.
    QSet<QString> _expandedSections;
    // The tint each queue row was last shown with, so a row that changes state fades to its new one.
    QHash<int, QPair<QColor, QColor>> _rowTints;
};

}  // namespace vantrel::boosttabs
