#pragma once

#include "app/models/installed_app_info.h"
#include "app/widgets/sheet_dialog.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace vantrel {

class ActionButton;

namespace picker {
class ProgramListModel;
}

// What the picker answers: the executables found for the ticked programs, how many ticked programs
// had none, and how many of those because the search was interrupted (a folder too large to walk).
struct InstalledAppsPickerResult {
    QStringList paths;
    int skipped = 0;
    int interrupted = 0;
};

// What the home screen tells the user of the skipped programs, saying which searches were interrupted.
QString skippedProgramsMessage(const InstalledAppsPickerResult& result);

// "Applications installées": the programs installed on this PC with their icons, a search, and a tick
// per program. A ticked program stays ticked while the search hides it. "Ajouter" looks for the
// executables of the ticked programs on a worker thread (a large install folder takes a while to list)
// and closes with them. Reads the programs when it opens and on every refresh. Object names:
// installedAppsPicker, pickerRefresh, pickerSearch, pickerList, pickerLoading, pickerMessage,
// pickerCount, pickerCancel, pickerAdd.
class InstalledAppsPickerDialog : public SheetDialog {
    Q_OBJECT
public:
    explicit InstalledAppsPickerDialog(QWidget* context);
    ~InstalledAppsPickerDialog() override;

    // Reads the programs, then their icons; a refresh keeps the ticks and the previous icons until the
    // new ones arrive. Runs on opening and from the refresh button.
    QCoro::Task<> _load();
    // The programs whose lower-case name holds the lower-case query (the query untrimmed; a blank one
    // keeps every program), in list order.
    QList<InstalledAppInfo> _filtered() const;
    // The program's icon at 28 × 28 with rounded corners, or the placeholder.
    QPixmap _appIcon(const InstalledAppInfo& app) const;
    // Resolves the ticked programs (the whole list, not only those shown) and closes with the result.
    QCoro::Task<> _confirm();

    bool loading() const { return _loading; }
    std::optional<QString> error() const { return _error; }
    const QList<InstalledAppInfo>& apps() const { return _apps; }
    const QSet<QString>& selectedIds() const { return _selectedIds; }
    QString query() const { return _query; }
    // As typing into the search field.
    void setQuery(const QString& query);
    // As a click on the program's row.
    void toggle(const QString& id);
    // The ids of the rows shown, in order.
    QStringList shownIds() const;
    const std::optional<InstalledAppsPickerResult>& pickerResult() const { return _result; }

    void done(int result) override;

private:
    void _applyFilter();
    void _refreshView();
    void _refreshFooter();

    // State.
    bool _loading = true;
    std::optional<QString> _error;
    QList<InstalledAppInfo> _apps;
    QStringList _lowerNames;  // of _apps, same order
    QSet<QString> _selectedIds;
    QString _query;
    QHash<QString, QString> _icons;
    QList<int> _shown;  // indexes into _apps
    bool _resolving = false;
    int _loadGeneration = 0;
    std::optional<InstalledAppsPickerResult> _result;
    mutable QHash<QString, QPixmap> _iconPixmaps;

    // Views.
    QToolButton* _refresh = nullptr;
    QLineEdit* _search = nullptr;
    QStackedWidget* _bodyStack = nullptr;
    QLabel* _message = nullptr;
    QListView* _list = nullptr;
    picker::ProgramListModel* _model = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _add = nullptr;
    friend class picker::ProgramListModel;
};

// Shows the picker over the window of `context`. On a result, reports the skipped programs through
// `onSkipped` (skippedProgramsMessage) when there are any and gives the paths; gives none when the
// picker closed without one.
QCoro::Task<std::optional<QStringList>> showInstalledAppsPicker(
    QWidget* context, std::function<void(const QString& message)> onSkipped);

}  // namespace vantrel
