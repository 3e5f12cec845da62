#pragma once

#include "app/widgets/file_chooser.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// Every file or folder chooser of the application goes through here, so at most one chooser dialog
// is open at a time: a second request waits for the first to finish. Cancel and error both give none.
class SafeFilePicker {
public:
    static QCoro::Task<std::optional<QString>> pickFiles(
        QString dialogTitle, FileType type = FileType::Any,
        std::optional<QStringList> allowedExtensions = std::nullopt);
    static QCoro::Task<std::optional<QString>> getDirectoryPath(
        QString dialogTitle, std::optional<QString> initialDirectory = std::nullopt);
};

}  // namespace vantrel
