#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/boost_result.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/services/boost/cleaning_table.h"
#include "app/services/boost/full_clean.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::boosttabs {

// The Windows work the cleaner tab asks for; tests answer in its place. The rows themselves, their names
// and what each one runs come from the service's one table (BoostService::cleaningRows).
struct CleanerServices {
    // Measures the rows of these keys (see BoostService::estimateCleaningRows).
    std::function<QCoro::Task<BoostService::CleaningEstimate>(QStringList keys)> estimate;
    // Cleans the row of this key on its own.
    std::function<QCoro::Task<BoostResult>(QString key)> clean;
    std::function<QCoro::Task<BoostResult>(bool deep, BoostService::CleanProgress onProgress)>
        cleanAllJunkWithProgress;

    static CleanerServices live();
};

// One cleanable item of the tab, a row of the service's table: what a click on its row runs, and what it
// says afterwards.
struct CleanItem {
    QString label;
    QString subtitle;
    QString estimateKey;                          // its estimate in cleanerEstimates()
    std::function<QCoro::Task<qint64>()> action;  // the bytes freed
    bool guarded = false;                         // sets the cleaning flag while it runs
    std::function<QString(qint64 freed)> message;
    // False for an item whose bytes are no figure (the icon cache's rebuild, the DNS flush): it shows no
    // figure after a clean.
    bool sized = true;
    // False for an item that frees no disk space (the rebuild, the flush): it has no estimate, shows none
    // and leaves no sum partial.
    bool freesSpace = true;
    BoostService::CleaningScope scope = BoostService::CleaningScope::FullClean;
};

// Items whose estimate could not be made for one and the same reason: the probe's own words ("emplacement
// introuvable", Windows' access error, why PowerShell could not start).
struct UnmeasuredCause {
    QString cause;
    QStringList labels;  // in display order
    bool operator==(const UnmeasuredCause&) const = default;
};

// Adds an unmeasured item to the group of its cause, or starts a group for a cause not met yet.
void addUnmeasured(QList<UnmeasuredCause>& groups, const QString& label, const QString& cause);
// One line per cause, naming the items it stopped ("• Corbeille, Windows Update : <cause>"), so the
// same reason is read once however many items it hit. The analysis and the full clean's question both
// say it this way.
QString unmeasuredLines(const QList<UnmeasuredCause>& groups);

// A category card and the items it shows, in display order.
struct CleanCategory {
    QString title;
    QString icon;  // a boost icon name
    QColor color;
    QList<int> items;  // indices into CleanerModule::items()
};

// One finished step of the full clean.
struct FullCleanLogEntry {
    QString label;
    QString status;       // "done", "error" or "nothing"
    QString detail = {};  // for an "error": what failed or stayed, in the system's words
    bool operator==(const FullCleanLogEntry&) const = default;
};

// What the progress panel shows: the last report of the current or last full clean.
struct FullCleanProgress {
    int stepIndex = 0;
    int stepCount = 0;
    QString stepLabel;
    QString status = QStringLiteral("pending");
    qint64 freed = 0;
    std::optional<QDateTime> startedAt;
    QList<FullCleanLogEntry> log;
};

// What the last click on one item's row did, kept on screen until the next clean.
struct CleanItemOutcome {
    enum class Tone { Done, Partly, Failed };
    Tone tone = Tone::Done;
    QString text;    // what it freed, what Windows kept, or why it failed
    int serial = 0;  // tells two outcomes of the same words apart
};

// Tab 4, "Nettoyage": estimates what the junk cleaners can free, runs them one item at a time, and
// runs the staged full clean with its live progress. Its items, the full clean's question and the run
// are the rows of one table, under the same names. Its state lives as long as the boost screen, so
// leaving the tab and coming back keeps the estimates, the deep-mode switch and the last result, and a
// clean started here goes on while the user visits other tabs.
//
// The busy flag is the screen's CleaningState (shared/cleaning_state.h): the network tab's repair rows
// follow it too.
class CleanerModule final : public BoostTabModule {
    Q_OBJECT
public:
    // How its view is made. The view depends on the module and never the reverse: the factory that pairs
    // them (makeCleanerModule, beside the view) gives the maker.
    using ViewMaker = std::function<QWidget*(CleanerModule& module, QWidget* parent)>;

    CleanerModule(const BoostModuleContext& context, ViewMaker makeView,
                  CleanerServices services = CleanerServices::live());

    QList<int> tabIds() const override { return {kCleanerTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // --- State, as the view reads it ---
    const QMap<QString, qint64>& cleanerEstimates() const { return _estimate.sizes; }
    // Labels of the shown items freeing space whose estimate could not be made the last time; empty when
    // all were.
    const QStringList& unmeasuredItems() const { return _unmeasuredItems; }
    // The same items grouped by why their estimate failed, in the order the first of each was met.
    const QList<UnmeasuredCause>& unmeasuredCauses() const { return _unmeasuredCauses; }
    bool cleanerAnalysed() const { return _cleanerAnalysed; }
    bool cleanerAnalysing() const { return _cleanerAnalysing; }
    bool cleaning() const;
    bool deepCleanMode() const { return _deepCleanMode; }
    const std::optional<BoostResult>& lastFullCleanResult() const { return _lastFullCleanResult; }
    // The outcome of the last single-item clean when it ran after the last full clean.
    const std::optional<CleanItemOutcome>& lastItemOutcome() const { return _lastItemOutcome; }
    FullCleanProgress fullCleanProgress() const;
    const QList<CleanItem>& items() const { return _items; }
    const QList<CleanCategory>& categories() const { return _categories; }
    // Whether the item's row is shown now: the deep mode's rows only in deep mode.
    bool shown(int index) const;
    // What cleaning these items frees by the estimate, each file once; an item without one counts 0.
    qint64 estimateOf(const QList<int>& items) const;
    // How many of these items free space and have no estimate: their sum is then partial, or no figure.
    int unmeasuredOf(const QList<int>& items) const;
    // What cleaning every shown item frees, each file once.
    qint64 estimateTotal() const;
    // No shown item was measured.
    bool nothingMeasured() const;
    // What the full clean's confirmation says it deletes and the space it estimates.
    QString fullCleanQuestion() const;

    // --- Actions, public under their design names ---
    // "Analyser": shows the loader, estimates, then the summary (for good).
    QCoro::Task<> analyse();
    // "Re-analyser": estimates again behind the loader.
    QCoro::Task<> reanalyse();
    // A click on an item's row; nothing while a clean runs.
    QCoro::Task<> runItem(int index);
    // "Tout nettoyer": says what will be deleted and the estimate, and cleans only after a yes.
    QCoro::Task<> _confirmFullClean();
    // The full clean itself; nothing while a clean runs.
    QCoro::Task<> _runFullClean();
    void setDeepCleanMode(bool deep);
    // Measures every row that has a measure at once and stores what was measured. A row that could not be
    // measured is left out of the map (and named by unmeasuredItems(), with its words in
    // unmeasuredCauses()). Never raises.
    QCoro::Task<> _loadCleanerEstimates();

private:
    void setCleaning(bool cleaning);
    void onFullCleanReport(int index, int count, const QString& label, const QString& status, qint64 freed,
                           const QString& detail);

    // The keys of these items.
    QStringList keysOf(const QList<int>& items) const;
    // The shown items that free space and have no estimate, grouped by cause.
    void updateUnmeasured();

    ViewMaker _makeView;
    CleanerServices _services;
    QList<CleanItem> _items;
    QList<CleanCategory> _categories;

    BoostService::CleaningEstimate _estimate;
    QStringList _unmeasuredItems;
    QList<UnmeasuredCause> _unmeasuredCauses;
    bool _cleanerAnalysed = false;
    bool _cleanerAnalysing = false;
    bool _deepCleanMode = false;
    std::optional<BoostResult> _lastFullCleanResult;
    std::optional<CleanItemOutcome> _lastItemOutcome;
    int _fullCleanStepIndex = 0;
    int _fullCleanStepCount = 0;
    QString _fullCleanStepLabel;
    QString _fullCleanStatus = QStringLiteral("pending");
    qint64 _fullCleanFreed = 0;
    std::optional<QDateTime> _fullCleanStartedAt;
    QList<FullCleanLogEntry> _fullCleanLog;
};

}  // namespace vantrel::boosttabs
