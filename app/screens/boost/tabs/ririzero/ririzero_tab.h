#pragma once

#include "app/screens/boost/tabs/ririzero/ririzero_run.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace vantrel::boosttabs {

class RirIzeroModule;

// The description of one checklist module: its tile's title and tool-tip.
struct RirIzeroStepInfo {
    QString title;
    QString shortText;
};
// The checklist's modules of the mode (game or any other), by option key.
const QMap<QString, RirIzeroStepInfo>& _buildRirIzeroStepInfo(bool gameMode);

// The mode's look: title, subtitle and accent.
struct RirIzeroModeLook {
    QString title;
    QString subtitle;
    QColor accent;
};
RirIzeroModeLook rirIzeroModeLook(bool gameMode);

// The mode choice at a tab width: side by side from 760, the block held between 280 and 760 (wide) or
// 520 (narrow).
struct ModeChoiceLayout {
    bool wide = false;
    int block = 0;
    int panel = 0;
    bool operator==(const ModeChoiceLayout&) const = default;
};
ModeChoiceLayout modeChoiceLayout(int width);

// The checklist at a tab width: wide from 1080; the columns by mode and inner width; tiles 8 apart.
struct ChecklistLayout {
    bool wide = false;
    int columns = 1;
    int tileWidth = 0;
    bool operator==(const ChecklistLayout&) const = default;
};
ChecklistLayout checklistLayout(int width, bool gameMode);

// What a finished run's log confirms: the steps that reported success and those that failed. The
// header, its icon and its bar follow these counts, never the run's end alone.
struct RirIzeroRunTally {
    int confirmed = 0;
    int failed = 0;  // failed, or ran without a confirmation ("⚠" lines)
    bool operator==(const RirIzeroRunTally&) const = default;
};
RirIzeroRunTally rirIzeroRunTally(const QList<RirIzeroLog>& logs);

// " depuis le 05/03 à 09:07." style tail of the permanent selector, from the local start time.
QString permanentSinceText(const std::optional<SystemTime>& since);

// The run log: appends one line per log entry (never rebuilt while a run writes), in the fixed-width
// font, grey info lines, green successes, red errors.
class RirIzeroLogPanel : public QWidget {
    Q_OBJECT
public:
    explicit RirIzeroLogPanel(const QList<RirIzeroLog>& lines, QWidget* parent = nullptr);
    void append(const RirIzeroLog& line);
    void clear();
    QStringList lines() const;
    int lineCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPlainTextEdit* _text;
};

// Tab 1's view: the mode choice, the checklist of the mode or the run view, as the run's state says.
// The choice and the checklist are rebuilt when what they show changes; the run view updates its
// header, status and buttons, and its log only grows.
class RirIzeroTab : public QWidget {
    Q_OBJECT
public:
    enum class View { ModeChoice, Checklist, Run };

    RirIzeroTab(RirIzeroModule& module, QWidget* parent = nullptr);
    View view() const { return _view; }
    // The view that the module's state calls for now.
    static View viewFor(const RirIzeroRun& run);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuild();
    QWidget* buildModeChoice();
    QWidget* buildChecklist();
    QWidget* buildRunView();
    void refreshRunParts();
    QString shownKey() const;

    QWidget* _rirIzeroModePanel(const QString& tag, const QString& title, const QString& text,
                                const QColor& accent, std::function<void()> onTap, QWidget* parent);
    QWidget* _rirIzeroSectionHeader(const QString& title, const QString& subtitle, QWidget* parent);
    QWidget* _rirIzeroChecklistTile(const QString& key, const RirIzeroStepInfo& info, bool ticked,
                                    bool focused, bool present, const QColor& accent, QWidget* parent);
    QWidget* _gameBoostModeSelector(const QColor& accent, QWidget* parent);
    QWidget* _rirIzeroRunBar(const QColor& accent, QWidget* parent);
    QWidget* headerRow(const RirIzeroModeLook& look, QWidget* parent);
    QWidget* statusCard(const RirIzeroModeLook& look, QWidget* parent);
    QWidget* resultButtons(const RirIzeroModeLook& look, QWidget* parent);

    RirIzeroModule& _module;
    View _view = View::ModeChoice;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
    QString _shownKey;
    // The run view's parts that are replaced on a change, around the log that stays.
    QPointer<QWidget> _runTop;
    QPointer<QWidget> _runBottom;
    QPointer<RirIzeroLogPanel> _log;
    QVBoxLayout* _runLayout = nullptr;
};

}  // namespace vantrel::boosttabs
