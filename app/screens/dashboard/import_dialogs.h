#pragma once

#include "app/widgets/add_edit_app_dialog.h"
#include "app/widgets/icons.h"
#include "app/widgets/sheet_dialog.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vantrel {

class ActionButton;

// Chooses one folder: the title. None when cancelled.
using AppFolderPicker = std::function<QCoro::Task<std::optional<QString>>(QString title)>;

// Whether the library can start the file at this path: by its extension, in any case (.exe, .bat, .cmd,
// .com, .lnk, .url, .msc). A dot that begins the file name starts no extension.
bool _isSupportedImportPath(const QString& path);

// Where the import collector takes paths from.
struct ImportSources {
    AppFilePicker pickFile;
    AppFolderPicker pickDirectory;
    // The installed-programs picker over `context`: the executables of the ticked programs, none when it
    // closed without an answer.
    std::function<QCoro::Task<std::optional<QStringList>>(QWidget* context)> pickInstalled;
};

// A tile of the collector: an icon above a one-line label on a lightly tinted rounded tile; a click
// runs onTap.
class ImportOptionButton : public QAbstractButton {
    Q_OBJECT
public:
    ImportOptionButton(Glyph icon, QString label, std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph _icon;
    QString _label;
    std::function<void()> _onTap;
    bool _hover = false;
};

// "Import flexible": collects paths (one file, several files, a folder, installed programs) into one
// insertion-ordered set while it stays open, and shows the first five of them. Its own choosers open
// one at a time: the options wait while one runs. Object names: importCollectorDialog,
// importFromInstalled, importSingleFile, importFiles, importDirectory, importCount, importEmpty,
// importPath0…4, importMore, importCancel, importContinue.
class ImportCollectorDialog : public SheetDialog {
    Q_OBJECT
public:
    ImportCollectorDialog(QWidget* context, ImportSources sources);

    QStringList collectedPaths() const { return _paths; }
    bool isCollecting() const { return _collecting; }

    // The four ways of collecting, each run from its button while the dialog stays open.
    QCoro::Task<> addSingleFile();
    QCoro::Task<> addFiles();
    QCoro::Task<> addDirectory();
    QCoro::Task<> addFromInstalled();

private:
    void _add(const QString& path);
    void _setCollecting(bool collecting);
    void _refresh();

    ImportSources _sources;
    QStringList _paths;
    QSet<QString> _known;
    bool _collecting = false;
    QList<QAbstractButton*> _options;
    QLabel* _count = nullptr;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _list = nullptr;
    QPushButton* _continue = nullptr;
};

// Shows the collector over the window of `context` and gives the collected paths in the order they
// were added, or none when cancelled or dismissed.
QCoro::Task<std::optional<QStringList>> showImportCollectorDialog(QWidget* context, ImportSources sources);

// "Import rapide": one category for every entry of a bulk import, chosen from the list or typed anew.
// Object names: bulkImportDialog, bulkImportCount, bulkImportCategory (the drop-down), bulkImportNewCategory
// (the field), bulkImportModeSwitch, bulkImportCancel, bulkImportConfirm.
class BulkImportCategoryDialog : public SheetDialog {
    Q_OBJECT
public:
    BulkImportCategoryDialog(QWidget* context, const QStringList& categories, int count);

    bool createMode() const { return _createMode; }
    void setCreateMode(bool create);
    // What "Importer" answers: the typed text trimmed in create mode, else the chosen value ("" for
    // "Aucune catégorie" or when nothing was chosen).
    QString answer() const;

private:
    bool _createMode = false;
    QComboBox* _choice = nullptr;
    QLineEdit* _newCategory = nullptr;
    QWidget* _choosePage = nullptr;
    QWidget* _createPage = nullptr;
    QPushButton* _switch = nullptr;
};

// The chosen category text ("" for none), or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showBulkImportCategoryDialog(QWidget* context, QStringList categories,
                                                                 int count);

}  // namespace vantrel
