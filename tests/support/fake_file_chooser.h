#pragma once

#include "app/widgets/file_chooser.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vantrel::testing {

// One chooser dialog of FakeFileChooser, open until the test answers it.
class FakeChooserDialog : public QObject {
    Q_OBJECT
public:
    QString title;
    FileType type = FileType::Any;
    std::optional<QStringList> extensions;
    std::optional<QString> answer;
    bool fail = false;
    void close(std::optional<QString> value) {
        answer = std::move(value);
        emit closed();
    }
    void raiseError() {
        fail = true;
        emit closed();
    }
signals:
    void closed();
};

// Stands in for the platform's file chooser while it lives. Each request opens a dialog the test
// answers (dialogs); or, while `answers` holds something, the next request is answered at once with its
// front (none: cancelled).
class FakeFileChooser final : public FileChooser {
public:
    FakeFileChooser() { FileChooser::install(this); }
    ~FakeFileChooser() override { FileChooser::install(nullptr); }

    QCoro::Task<std::optional<QString>> pickFile(QString title, FileType type,
                                                 std::optional<QStringList> allowedExtensions) override {
        return open(std::move(title), type, std::move(allowedExtensions));
    }
    QCoro::Task<std::optional<QString>> pickDirectory(QString title, std::optional<QString>) override {
        return open(std::move(title), FileType::Any, std::nullopt);
    }

    int openNow = 0;
    int mostOpenAtOnce = 0;
    std::vector<std::shared_ptr<FakeChooserDialog>> dialogs;
    std::deque<std::optional<QString>> answers;

private:
    QCoro::Task<std::optional<QString>> open(QString title, FileType type,
                                             std::optional<QStringList> extensions) {
        auto dialog = std::make_shared<FakeChooserDialog>();
        dialog->title = title;
        dialog->type = type;
        dialog->extensions = std::move(extensions);
        dialogs.push_back(dialog);
        if (!answers.empty()) {
            std::optional<QString> answer = answers.front();
            answers.pop_front();
            co_return answer;
        }
        mostOpenAtOnce = std::max(mostOpenAtOnce, ++openNow);
        co_await qCoro(dialog.get(), &FakeChooserDialog::closed);
        --openNow;
        if (dialog->fail) throw std::runtime_error("chooser not initialised");
        co_return dialog->answer;
    }
};

}  // namespace vantrel::testing
