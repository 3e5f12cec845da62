/*
 * Checks that file and folder requests are served one dialog at a time, and that a choice, a
 * cancel, an error or the loss of the parent window each lets the next request through. A request
 * is a task that starts when called: the test finds its dialog, ends it, then awaits the task for
 * the path or for nothing. A fake chooser serves the queue tests, real QFileDialog widgets the Qt
 * test, and the mutex and the filter text are tested on their own.
 */
#include "app/widgets/safe_file_picker.h"
#include "app/common/async_mutex.h"
#include "tests/support/async.h"
#include "tests/support/fake_file_chooser.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vantrel {
namespace {

using testing::FakeChooserDialog;
using FakeChooser = testing::FakeFileChooser;

// Lets queued continuations run. It makes a fixed number of passes and waits for no condition, so
// it suits the fake chooser but not a real dialog, which openFileDialog() polls for.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(SafeFilePicker, SecondRequestWaitsForTheFirstDialog) {
    FakeChooser chooser;
    auto first = SafeFilePicker::pickFiles(QStringLiteral("Choisir un exécutable"), FileType::Custom,
                                           QStringList{QStringLiteral("exe")});
    auto second = SafeFilePicker::getDirectoryPath(QStringLiteral("Choisir un dossier"));
    settle();
    // Both requests are made by now, yet the second has opened nothing.
    ASSERT_EQ(chooser.dialogs.size(), 1u);
    EXPECT_EQ(chooser.dialogs[0]->title, QStringLiteral("Choisir un exécutable"));

    chooser.dialogs[0]->close(QStringLiteral("C:/Games/game.exe"));
    EXPECT_EQ(testing::await(std::move(first)), std::optional<QString>(QStringLiteral("C:/Games/game.exe")));
    // The second dialog can open only after the first request has ended and the event loop has run
    // again.
    settle();
    ASSERT_EQ(chooser.dialogs.size(), 2u);
    EXPECT_EQ(chooser.dialogs[1]->title, QStringLiteral("Choisir un dossier"));
    chooser.dialogs[1]->close(std::nullopt);  // cancelled
    EXPECT_EQ(testing::await(std::move(second)), std::nullopt);
    // The peak over the whole test, which would also reveal an overlap between two checks.
    EXPECT_EQ(chooser.mostOpenAtOnce, 1);
}

TEST(SafeFilePicker, ChooserErrorGivesNoneAndReleasesTheQueue) {
    FakeChooser chooser;
    auto failing = SafeFilePicker::pickFiles(QStringLiteral("A"));
    auto next = SafeFilePicker::pickFiles(QStringLiteral("B"));
    settle();
    ASSERT_EQ(chooser.dialogs.size(), 1u);
    chooser.dialogs[0]->raiseError();
    // The chooser's exception is turned into an empty result and does not reach the caller.
    EXPECT_EQ(testing::await(std::move(failing)), std::nullopt);
    settle();
    ASSERT_EQ(chooser.dialogs.size(), 2u);
    chooser.dialogs[1]->close(QStringLiteral("/tmp/b.png"));
    EXPECT_EQ(testing::await(std::move(next)), std::optional<QString>(QStringLiteral("/tmp/b.png")));
}

// Qt's own dialog: however it ends, the next request gets a dialog of its own.
QFileDialog* openFileDialog() {
    // Polls for up to five seconds while the event loop runs, and stays null if no dialog shows
    // up.
    QFileDialog* found = nullptr;
    // The caller checks what was found.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            // Hidden dialogs are skipped, so one that has ended but is not yet deleted isn't taken
            // for the next request's.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
            return found != nullptr;
        },
        5000));
    return found;
}

TEST(QtFileChooser, EveryEndingFreesTheChooserForTheNextRequest) {
    // Windows' own dialog runs in a thread of the system's that a test cannot answer; the widget dialog
    // goes through the same wait and lock.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QTemporaryDir folder;
    const QString game = folder.filePath(QStringLiteral("game.exe"));
    // Opening for writing creates the file, which must exist for the dialog to accept it as a
    // selection.
    QFile(game).open(QIODevice::WriteOnly);

    auto cancelled = SafeFilePicker::pickFiles(QStringLiteral("Annulé"));
    QFileDialog* first = openFileDialog();
    ASSERT_NE(first, nullptr);
    first->reject();
    EXPECT_EQ(testing::await(std::move(cancelled)), std::nullopt);

    auto chosen = SafeFilePicker::pickFiles(QStringLiteral("Choisi"));
    QFileDialog* second = openFileDialog();
    ASSERT_NE(second, nullptr) << "a cancelled dialog left the chooser locked";
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Choisi"));
    second->setDirectory(folder.path());
    second->selectFile(game);
    // accept() is protected in QFileDialog but public in QDialog. The cast makes the call compile,
    // and virtual dispatch still runs the QFileDialog version.
    static_cast<QDialog*>(second)->accept();  // QFileDialog checks the selection first
    EXPECT_EQ(testing::await(std::move(chosen)), std::optional<QString>(game));

    {
        auto* window = new QWidget;
        window->show();
        FileChooser::setDialogParent(window);
        auto orphaned = SafeFilePicker::getDirectoryPath(QStringLiteral("Fenêtre fermée"));
        ASSERT_NE(openFileDialog(), nullptr);
        // The parent is cleared while the window still exists, so that later requests don't get a
        // deleted one.
        FileChooser::setDialogParent(nullptr);
        // The deletion runs once the await below spins the event loop. The dialog is then
        // destroyed without being accepted or rejected, and the task must still end.
        window->deleteLater();  // the window goes with the dialog on it
        EXPECT_EQ(testing::await(std::move(orphaned)), std::nullopt);
    }

    auto last = SafeFilePicker::pickFiles(QStringLiteral("Encore"));
    QFileDialog* third = openFileDialog();
    ASSERT_NE(third, nullptr);
    third->reject();
    EXPECT_EQ(testing::await(std::move(last)), std::nullopt);
}

TEST(AsyncMutex, ActionErrorReachesOnlyItsCaller) {
    AsyncMutex mutex;
    std::function<QCoro::Task<int>()> failing = []() -> QCoro::Task<int> {
        throw std::runtime_error("boom");
        co_return 0;
    };
    std::function<QCoro::Task<int>()> fine = []() -> QCoro::Task<int> { co_return 7; };
    // Both runs are requested before either is awaited, so the second has to get past the first
    // one's exception.
    auto a = mutex.run(failing);
    auto b = mutex.run(fine);
    EXPECT_THROW(testing::await(std::move(a)), std::runtime_error);
    EXPECT_EQ(testing::await(std::move(b)), 7);
    EXPECT_FALSE(mutex.isBusy());
}

TEST(FileDialogFilter, CustomExtensionsBecomePatterns) {
    // A leading dot is not doubled: "exe" and ".lnk" become "*.exe" and "*.lnk".
    EXPECT_EQ(fileDialogFilter(FileType::Custom, QStringList{QStringLiteral("exe"), QStringLiteral(".lnk")}),
              QStringLiteral("Fichiers (*.exe *.lnk)"));
    // Custom without a list falls back to all files, and Any ignores a list it is given.
    EXPECT_EQ(fileDialogFilter(FileType::Custom, std::nullopt), QStringLiteral("Tous les fichiers (*)"));
    EXPECT_EQ(fileDialogFilter(FileType::Any, QStringList{QStringLiteral("exe")}),
              QStringLiteral("Tous les fichiers (*)"));
}

}  // namespace
}  // namespace vantrel
