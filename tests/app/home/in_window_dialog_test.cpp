// The home screen's dialogs stay inside the main window, over its barrier, whatever window manager runs.
#include "app/widgets/add_edit_app_dialog.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/sheet_dialog.h"

#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vantrel {
namespace in_window_dialog {
namespace {

class InWindowDialogTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        window.resize(1100, 720);
        window.setObjectName(QStringLiteral("mainWindow"));
        window.setStyleSheet(QStringLiteral("QWidget#mainWindow { background: #2A2B30; }"));
        screen = new QWidget(&window);
        screen->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Checks what a user sees of the open dialog, then runs `then`.
    void whenOpen(std::function<void(QDialog*)> then) {
        QTimer::singleShot(0, &window, [this, then] {
            auto* d = window.findChild<QDialog*>();
            ASSERT_NE(d, nullptr);
            EXPECT_FALSE(d->isWindow()) << "a window of its own";
            EXPECT_EQ(d->window(), &window);
            EXPECT_TRUE(window.rect().contains(d->geometry()));
            EXPECT_NEAR(d->geometry().center().x(), window.rect().center().x(), 2);
            // A sheet is its own barrier: it covers the window and takes the clicks beside its card.
            QWidget* barrier = qobject_cast<SheetDialog*>(d)
                                   ? d
                                   : window.findChild<QWidget*>(QStringLiteral("dialogBarrier"));
            ASSERT_NE(barrier, nullptr);
            if (barrier == d) {
                EXPECT_EQ(d->geometry(), window.rect());
            }
            EXPECT_FALSE(barrier->testAttribute(Qt::WA_TransparentForMouseEvents))
                << "the screen stays usable";
            then(d);
        });
    }
    static QString reviewFolder() {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        return folder;
    }

    QWidget window;
    QWidget* screen = nullptr;
    std::optional<QString> pickerAnswer;
    AppFilePicker picker = [this](QString, QStringList) -> QCoro::Task<std::optional<QString>> {
        co_return pickerAnswer;
    };
};

// The add/edit dialog inside the window; a long icon file name shows whole while there is room for it.
TEST_F(InWindowDialogTest, AddEditDialogStaysInsideAndShowsTheWholeIconName) {
    const QString exe = home.file(QStringLiteral("Games/jeu.exe"), QByteArray("MZ"));
    const QString icon =
        home.file(QStringLiteral("icons/une_icone_au_nom_assez_long.png"), QByteArray("png"));
    whenOpen([&](QDialog* d) {
        auto* dialog = static_cast<AddEditAppDialog*>(d);
        pickerAnswer = icon;
        testing::await(dialog->_pickIcon());
        QTest::qWait(20);
        auto* name = d->findChild<QLabel*>(QStringLiteral("iconPickerText"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("une_icone_au_nom_assez_long.png"));
        window.grab().save(reviewFolder() + QStringLiteral("/add_edit_dialog_in_window.png"));
        d->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
    const auto result = testing::await(AddEditAppDialog::showAndWait(
        screen, {.initialName = QStringLiteral("Jeu"), .initialPath = exe}, picker));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("dialogBarrier")), nullptr);
}

TEST_F(InWindowDialogTest, ConfirmDialogStaysInside) {
    whenOpen([&](QDialog* d) {
        window.grab().save(reviewFolder() + QStringLiteral("/confirm_dialog_in_window.png"));
        d->findChild<QPushButton*>(QStringLiteral("confirmAccept"))->click();
    });
    ConfirmRequest request;
    request.title = QStringLiteral("Supprimer l'application ?");
    request.text = QStringLiteral("Voulez-vous vraiment supprimer cette application ?");
    request.acceptText = QStringLiteral("Supprimer");
    EXPECT_TRUE(testing::await(askConfirmation(screen, request)));
}

// Held by the window now, the dialog still ends with the screen that opened it.
TEST_F(InWindowDialogTest, DialogEndsWithItsScreen) {
    whenOpen([&](QDialog*) { delete screen; });
    const auto result = testing::await(AddEditAppDialog::showAndWait(screen, {}, picker));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(window.findChild<QDialog*>(), nullptr);
}

// A field of the sheet that hands the keyboard back to the screen as it goes, the way a closing editor
// does.
class HandsFocusBackOnEnd : public QLineEdit {
public:
    HandsFocusBackOnEnd(QWidget* parent, QWidget* back) : QLineEdit(parent), _back(back) {}
    ~HandsFocusBackOnEnd() override {
        if (_back) _back->setFocus(Qt::OtherFocusReason);
    }

private:
    QPointer<QWidget> _back;
};

// A sheet deleted while shown: the focus moves as its widgets go, after the sheet has stopped being a
// sheet, which must then follow the focus no more (the sanitizers see the call into the ended sheet).
TEST_F(InWindowDialogTest, SheetDeletedWhileShownLeavesTheFocusWhereItsWidgetsPutIt) {
    auto* field = new QLineEdit(screen);
    field->setObjectName(QStringLiteral("screenField"));
    field->show();
    auto* sheet = new SheetDialog(screen, true);
    sheet->body()->addWidget(new HandsFocusBackOnEnd(sheet->card(), field));
    QPushButton* ok =
        sheet->addAction(QStringLiteral("OK"), QDialog::Accepted, true, QColor(0x3B, 0x82, 0xF6));
    sheet->open();
    QTest::qWait(20);
    ok->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), ok);
    delete sheet;
    EXPECT_EQ(QApplication::focusWidget(), field);
}

}  // namespace
}  // namespace in_window_dialog
}  // namespace vantrel
