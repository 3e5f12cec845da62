/*
 * Opens file and folder choosers through one process-wide AsyncMutex, so both kinds of request
 * share the same queue. Each method wraps its chooser call in guarded, which logs an exception and
 * returns nullopt, then hands that action to the lock's run.
 */
#include "app/widgets/safe_file_picker.h"

#include "app/common/async_mutex.h"

#include <QDebug>

namespace vantrel {

namespace {

// Process-wide on purpose: the dialogs of every screen share it. It holds nothing between requests.
AsyncMutex& chooserLock() {
    static AsyncMutex lock;
    return lock;
}

// `open` is called inside the try, so an exception thrown while creating the task is caught as
// well as one thrown while awaiting it.
QCoro::Task<std::optional<QString>> guarded(std::function<QCoro::Task<std::optional<QString>>()> open) {
    try {
        co_return co_await open();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[FilePicker] chooser failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[FilePicker] chooser failed";
    }
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QString>> SafeFilePicker::pickFiles(QString dialogTitle, FileType type,
                                                              std::optional<QStringList> allowedExtensions) {
    // Both lambdas copy the arguments, so guarded's coroutine holds its own set however late the
    // action starts.
    std::function<QCoro::Task<std::optional<QString>>()> action = [=]() {
        return guarded(
            [=]() { return FileChooser::current().pickFile(dialogTitle, type, allowedExtensions); });
    };
    co_return co_await chooserLock().run(std::move(action));
}

QCoro::Task<std::optional<QString>> SafeFilePicker::getDirectoryPath(
    QString dialogTitle, std::optional<QString> initialDirectory) {
    std::function<QCoro::Task<std::optional<QString>>()> action = [=]() {
        return guarded([=]() { return FileChooser::current().pickDirectory(dialogTitle, initialDirectory); });
    };
    co_return co_await chooserLock().run(std::move(action));
}

}  // namespace vantrel
