#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vantrel {

// What kind of file a chooser offers.
enum class FileType { Any, Image, Video, Audio, Media, Custom };

// The platform's file and folder chooser dialogs. Callers go through SafeFilePicker, which makes sure
// only one is open at a time.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // One file; none on cancel. May raise on a platform failure.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, FileType type,
                                                         std::optional<QStringList> allowedExtensions) = 0;
    // One folder; none on cancel. May raise on a platform failure.
    virtual QCoro::Task<std::optional<QString>> pickDirectory(QString title,
                                                              std::optional<QString> initialDirectory) = 0;

    // The chooser in use: the installed one, else the Qt dialogs. nullptr restores Qt's. Not owned.
    static FileChooser& current();
    static void install(FileChooser* chooser);
    // Dialogs open over this window (the engine's root window) until the engine ends; none gives
    // free-standing dialogs.
    static void setDialogParent(QWidget* parent);
    static QWidget* dialogParent();
    // Where a chooser without a given folder opens: the folder of the last choice while it exists,
    // else the user's home folder. Kept until the engine ends.
    static QString startFolder();
    static void rememberFolder(const QString& folder);
};

// The name filter for a chooser of the given kind, as QFileDialog reads it.
QString fileDialogFilter(FileType type, const std::optional<QStringList>& allowedExtensions);

}  // namespace vantrel
