#pragma once

#include "app/models/diagnose_result.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vantrel {

// One row of the troubleshooter's list.
struct TroubleshootProblem {
    QString id;  // the troubleshooter's problem id
    QString title;
    QString description;
    QString icon;  // a boost icon name
    QColor color;
};

// The twelve rows of the list, in display order.
const QList<TroubleshootProblem>& troubleshootProblems();

// What the tab asks of the troubleshooter. The live calls are TroubleshootService's; tests answer in
// their place to hold a call mid-flight.
struct TroubleshootServices {
    std::function<QCoro::Task<DiagnoseResult>(QString problemId)> diagnose;
    std::function<QCoro::Task<QString>(QString problemId, DiagnoseResult diagnosis)> fix;
    static TroubleshootServices live();
};

// Tab 22, "Dépannage": the list of problems; opening one shows its detail, where the user runs the
// diagnosis, reads the services and facts found, applies the correction and sees the diagnosis again.
// Its state is this widget's and ends with it: the boost screen makes a fresh tab each time tab 22 is
// shown, so coming back starts again from the list. Work still running when the tab goes, or when the
// user leaves the problem it was started for, ends without a trace.
class TroubleshootTab final : public QWidget {
    Q_OBJECT
public:
    // primaryColor (the boost screen's accent) colours the progress spinner.
    explicit TroubleshootTab(QColor primaryColor, QWidget* parent = nullptr,
                             TroubleshootServices services = TroubleshootServices::live());

    QColor primaryColor() const { return _primaryColor; }
    std::optional<int> selectedIndex() const { return _selectedIndex; }
    bool diagnosing() const { return _diagnosing; }
    bool fixing() const { return _fixing; }
    const std::optional<DiagnoseResult>& result() const { return _result; }
    const std::optional<QString>& fixMessage() const { return _fixMessage; }

    // Public under their design names: the operations the tab's buttons run.
    // Opens a row (from 0); starts nothing.
    void _selectProblem(int index);
    // Back to the list; the result and message are forgotten.
    void _closeProblem();
    // Nothing while no problem is open or a diagnosis runs.
    QCoro::Task<> _runDiagnosis();
    // The repair of the open problem, then a fresh diagnosis shown with the repair's message. Nothing
    // without a result or while a repair runs.
    QCoro::Task<> _runFix();
    // The result view of the open problem's result (the benchmark times it). Requires both.
    QWidget* _buildResultState();

    // What the chips show for a service's status and start type (compared without case).
    static QString statusChipText(const QString& status);
    static QString startTypeChipText(const QString& startType);
    // The colour of a further line: dim when it says it was not read, amber for a warning word, else
    // green for a good word, else dim.
    static QColor extraLineColor(const QString& text);

private:
    void rebuild();
    QWidget* _buildListView();
    QWidget* _buildHeader(QWidget* parent);
    QWidget* _buildInfoBanner(QWidget* parent);
    QWidget* _buildProblemListItem(int index, QWidget* parent);
    QWidget* _buildDetailView();
    QWidget* _buildDetailHeader(QWidget* parent);
    QWidget* _buildLoadingState(QWidget* parent);
    QWidget* _buildIdleState(QWidget* parent);
    QWidget* _buildSummaryBadge(QWidget* parent);
    QWidget* _buildServiceRow(const ServiceCheckResult& service, QWidget* parent);
    QWidget* _buildExtraLine(const QString& text, QWidget* parent);
    QWidget* _buildFixMessage(QWidget* parent);
    QWidget* _buildResultActions(QWidget* parent);
    const TroubleshootProblem& openProblem() const;

    QColor _primaryColor;
    TroubleshootServices _services;

    std::optional<int> _selectedIndex;
    bool _diagnosing = false;
    bool _fixing = false;
    std::optional<DiagnoseResult> _result;
    std::optional<QString> _fixMessage;
    // Counts every opening and closing of a problem: an outcome that comes back under another count was
    // asked for a problem the user has left, and is dropped.
    quint64 _openCount = 0;

    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
};

}  // namespace vantrel
