/*
 * Picks the file chooser in use and supplies the Qt one, which answers through coroutines. Both
 * pick methods set up a QFileDialog, hand it to runDialog for the wait and the cleanup, and store
 * the chosen folder so that the next chooser starts there. The parent window and the last folder
 * are held per engine, while the installed chooser is one pointer for the whole program.
 */
#include "app/widgets/file_chooser.h"

#include "app/common/engine_scope.h"
#include "app/widgets/dialog_result.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace vantrel {

namespace {

// Not owned: whoever installs a chooser must install nullptr before destroying it, or current()
// returns a dangling reference.
FileChooser* gInstalledChooser = nullptr;
// The engine's window while that engine runs.
EngineScoped<QPointer<QWidget>> gDialogParent;
// The folder of the last choice, so the next chooser opens where the user left off.
EngineScoped<QString> gLastFolder;

// Builds the space-separated wildcards of a name filter. Blanks around an entry and one leading
// dot are dropped, and empty entries are skipped: " .png", "jpg" and "" give "*.png *.jpg".
QString patterns(const QStringList& extensions) {
    QStringList list;
    for (QString ext : extensions) {
        ext = ext.trimmed();
        if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
        if (!ext.isEmpty()) list << QStringLiteral("*.") + ext;
    }
    return list.join(QLatin1Char(' '));
}

// Qt's own dialogs, opened window-modal and awaited without a nested event loop.
class QtFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString title, FileType type,
                                                 std::optional<QStringList> allowedExtensions) override {
        auto* dialog = new QFileDialog(dialogParent(), title);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(fileDialogFilter(type, allowedExtensions));
        // Never the process's working folder (the program's own folder when started from a shortcut).
        dialog->setDirectory(FileChooser::startFolder());
        const std::optional<QString> chosen = co_await runDialog(dialog);
        // Only the containing folder is kept: /a/b/c.png leaves /a/b. A cancel keeps the earlier
        // folder.
        if (chosen) FileChooser::rememberFolder(QFileInfo(*chosen).absolutePath());
        co_return chosen;
    }

    QCoro::Task<std::optional<QString>> pickDirectory(QString title,
                                                      std::optional<QString> initialDirectory) override {
        auto* dialog = new QFileDialog(dialogParent(), title);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        // A folder named by the caller wins over the remembered one; an empty string counts as
        // none.
        dialog->setDirectory(initialDirectory && !initialDirectory->isEmpty() ? *initialDirectory
                                                                              : FileChooser::startFolder());
        const std::optional<QString> chosen = co_await runDialog(dialog);
        if (chosen) FileChooser::rememberFolder(*chosen);
        co_return chosen;
    }

private:
    static QCoro::Task<std::optional<QString>> runDialog(QFileDialog* raw) {
        QPointer<QFileDialog> dialog(raw);
        // Window-modal blocks only the parent's window, so without a parent the dialog has to
        // block the whole application.
        dialog->setWindowModality(dialogParent() ? Qt::WindowModal : Qt::ApplicationModal);
        // Deleted here once read, never on close: the one-at-a-time lock waits on this answer.
        dialog->open();
        const int code = co_await dialogResult(dialog);
        std::optional<QString> chosen;
        // The pointer is tested first, since a dialog destroyed during the wait also ends it, with
        // Rejected.
        if (dialog && code == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().constFirst();
        if (dialog) dialog->deleteLater();
        co_return chosen;
    }
};

}  // namespace

FileChooser& FileChooser::current() {
    if (gInstalledChooser) return *gInstalledChooser;
    // Made on first use and kept until the program exits, so the returned reference stays valid.
    static QtFileChooser qtChooser;
    return qtChooser;
}

void FileChooser::install(FileChooser* chooser) {
    gInstalledChooser = chooser;
}
void FileChooser::setDialogParent(QWidget* parent) {
    gDialogParent.get() = parent;
}
QWidget* FileChooser::dialogParent() {
    // Null as well once the window has been destroyed, as the stored QPointer clears itself.
    return gDialogParent.has() ? gDialogParent.get().data() : nullptr;
}

QString FileChooser::startFolder() {
    // Checked at each call, because the folder may have been deleted or its drive removed since
    // the last choice.
    if (gLastFolder.has() && !gLastFolder.get().isEmpty() && QFileInfo(gLastFolder.get()).isDir())
        return gLastFolder.get();
    return QDir::homePath();
}
void FileChooser::rememberFolder(const QString& folder) {
    if (!folder.isEmpty()) gLastFolder.get() = folder;
}

QString fileDialogFilter(FileType type, const std::optional<QStringList>& allowedExtensions) {
    QString all = QStringLiteral("Tous les fichiers (*)");
    switch (type) {
        case FileType::Image:
            return QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.ico)");
        case FileType::Video:
            return QStringLiteral("Vidéos (*.mp4 *.mkv *.avi *.mov *.webm)");
        case FileType::Audio:
            return QStringLiteral("Audio (*.mp3 *.wav *.flac *.ogg *.m4a)");
        case FileType::Media:
            return QStringLiteral(
                "Médias (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.mp4 *.mkv *.avi *.mov *.webm)");
        case FileType::Custom:
            // Only Custom reads the extensions: ".zip" and "rar" give "Fichiers (*.zip *.rar)". A
            // missing list, or one with nothing usable in it, falls back to all files.
            if (allowedExtensions) {
                const QString list = patterns(*allowedExtensions);
                if (!list.isEmpty()) return QStringLiteral("Fichiers (%1)").arg(list);
            }
            return all;
        case FileType::Any:
            break;
    }
    return all;
}

}  // namespace vantrel
