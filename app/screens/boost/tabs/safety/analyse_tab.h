#pragma once

#include "app/models/detected_conflict.h"

#include <QColor>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <optional>
namespace vantrel::boosttabs {

class SafetyModule;

// Tab 19, "Analyse": the idle card until a first analysis, the loading card while one runs (above the
// earlier results during a new run), then the verdict, every finding and "Relancer l'analyse". Rebuilds
// from the module's state when what it shows changed.
class AnalyseTab final : public QScrollArea {
    Q_OBJECT
public:
    AnalyseTab(SafetyModule& module, QWidget* parent = nullptr);

    // Nothing for an empty list.
    static QWidget* _reasonsBlock(const QString& title, const QList<PriorOptReason>& reasons,
                                  const QColor& color, QWidget* parent);

private:
    void refresh();
    QWidget* _tabAnalyse();
    QWidget* _analyseIdleCard(QWidget* parent);
    static QWidget* _idleBullet(const QString& text, QWidget* parent);
    QWidget* _analyseLoadingCard(QWidget* parent);
    QWidget* _priorOptVerdictCard(const PriorOptimizationVerdict& verdict, QWidget* parent);
    QWidget* _conflictScanCard(const QList<DetectedConflict>& conflicts, const QStringList& failures,
                               int failedReadings, QWidget* parent);

    // One line of the findings card: an icon and a wrapped text, in one colour.
    static QWidget* statusLine(const QString& icon, const QColor& color, const QString& text,
                               const QString& objectName, QWidget* parent);

    SafetyModule& _module;
    QColor _accent;
    // What the view shows, so a change elsewhere in the module costs nothing here.
    bool _built = false;
    bool _shownRunning = false;
    bool _shownResults = false;
    std::optional<PriorOptimizationVerdict> _shownVerdict;
    QList<DetectedConflict> _shownConflicts;
    QStringList _shownFailures;
    int _shownFailedReadings = 0;
};

}  // namespace vantrel::boosttabs
