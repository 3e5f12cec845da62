/*
 * Drives the add and edit dialog for an application through its real widgets and checks the item
 * and shortcut it hands back. Most tests open the dialog directly, change fields or await its pick
 * methods, click save and read addEditResult; the last two go through showAndWait, as a caller
 * would. A fake file chooser in the fixture answers from members that a test can change between
 * picks. Widgets are found by object name, so those names and the French texts are part of what is
 * checked.
 */
#include "app/widgets/add_edit_app_dialog.h"

#include "app/common/display_path.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel {
namespace {

using Config = AddEditAppDialog::Config;

// The temporary home supplies real files, which matters because saving checks that the chosen path
// exists and is a file.
class AddEditAppDialogTest : public testing::TempHomeTest {
protected:
    // Creates the file as well as naming it. The two bytes are enough, since the tests need a file
    // that exists, not one that runs.
    QString exe(const QString& name = QStringLiteral("foo.exe")) {
        return home.file(QStringLiteral("Games/") + name, QByteArray("MZ"));
    }
    // Sets values that a fresh item would not have, so a test can tell whether an edit kept them.
    // The icon path does not depend on the argument, so a second call gives an equal one to
    // compare with.
    AppItem stored(const QString& path) {
        AppItem a;
        a.id = QStringLiteral("id-1");
        a.name = QStringLiteral("Ancien");
        a.executablePath = path;
        a.iconPath = home.file(QStringLiteral("icons_cache/old.png"), QByteArray("png"));
        a.position = 7;
        a.category = QStringLiteral("Jeux");
        a.launchCount = 4;
        return a;
    }
    // The dialog is shown before it is returned because isVisible is false for children of a
    // hidden window, and several tests rely on it.
    std::unique_ptr<AddEditAppDialog> open(Config config) {
        auto d = std::make_unique<AddEditAppDialog>(std::move(config), picker);
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        return d;
    }
    // A missing widget is reported with the name that was looked for, which points to a renamed
    // object.
    template <typename T>
    static T* child(QWidget* d, const char* name) {
        T* w = d->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // click() runs the connected slots before it returns, so the result can be read on the next
    // line.
    static void save(AddEditAppDialog* d) { child<QPushButton>(d, "saveButton")->click(); }
    static void capture(AddEditAppDialog* d) {
        QWidget* field = child<QWidget>(d, "shortcutField");
        QTest::mouseClick(field, Qt::LeftButton);
    }
    static QString shortcutShown(AddEditAppDialog* d) { return child<QLabel>(d, "shortcutValue")->text(); }

    QStringList pickerTitles;
    // nullopt stands for a chooser the user cancelled.
    std::optional<QString> pickerAnswer;
    bool pickerFails = false;
    // Reads the members through this at the moment of the call, so a test may set pickerAnswer or
    // pickerFails after the dialog is open. An exception thrown here is stored in the task and
    // comes out where the dialog awaits it, as with a real chooser that fails.
    AppFilePicker picker = [this](QString title, QStringList) -> QCoro::Task<std::optional<QString>> {
        // Recorded before the failure check, so a failing pick leaves its title too.
        pickerTitles << title;
        if (pickerFails) throw std::runtime_error("boom");
        co_return pickerAnswer;
    };
};

TEST_F(AddEditAppDialogTest, AddModeWithProposedFileSavesItUnchanged) {
    const QString path = exe();
    auto d = open({.position = 5, .initialName = QStringLiteral("foo"), .initialPath = path});
    EXPECT_EQ(child<QLabel>(d.get(), "dialogTitle")->text(), QStringLiteral("Ajouter une application"));
    EXPECT_EQ(child<QPushButton>(d.get(), "saveButton")->text(), QStringLiteral("Ajouter"));
    save(d.get());
    // Stops the test here when nothing was saved; the reference below needs a value.
    ASSERT_TRUE(d->addEditResult().has_value());
    const AppItem& item = d->addEditResult()->item;
    EXPECT_EQ(item.name, QStringLiteral("foo"));
    EXPECT_EQ(item.executablePath, path);
    EXPECT_EQ(item.position, 5);
    EXPECT_FALSE(item.category.has_value());
    EXPECT_FALSE(item.iconPath.has_value());
    // A new entry has no id to keep, so the dialog must have made one.
    EXPECT_FALSE(item.id.isEmpty());
    EXPECT_FALSE(d->addEditResult()->shortcut.has_value());
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

struct InvalidCase {
    const char* name;
    const char* nameText;
    const char* pathKind;  // "none", "missing", "folder", "file"
    // An empty text here or in pathError means that the label must not be visible.
    const char* nameError;
    const char* pathError;
};

// The fixture already derives from a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second test base.
class InvalidFieldsTest : public AddEditAppDialogTest, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidFieldsTest, KeepsTheDialogOpenWithTheMessageUnderTheField) {
    const InvalidCase& c = GetParam();
    QString path;
    const QString kind = QString::fromLatin1(c.pathKind);
    // Lies in the home folder but is never created.
    if (kind == QLatin1String("missing")) path = home.root() + QStringLiteral("/nowhere.exe");
    // This path does exist, so a check for existence alone would let it through.
    if (kind == QLatin1String("folder")) path = home.documents();
    if (kind == QLatin1String("file")) path = exe();
    auto d = open({.initialName = QString::fromUtf8(c.nameText), .initialPath = path});
    save(d.get());
    EXPECT_FALSE(d->addEditResult().has_value());
    EXPECT_TRUE(d->isVisible());
    auto* nameError = child<QLabel>(d.get(), "nameError");
    auto* pathError = child<QLabel>(d.get(), "pathError");
    // A hidden label counts as an empty text, so leftover text in it does not matter, while a
    // visible message where none is expected fails.
    EXPECT_EQ(nameError->isVisible() ? nameError->text() : QString(), QString::fromUtf8(c.nameError));
    EXPECT_EQ(pathError->isVisible() ? pathError->text() : QString(), QString::fromUtf8(c.pathError));
}

// BlankName is three spaces, so a name is judged without its surrounding blanks. Both expects two
// messages from one save, so checking must not stop at the first bad field.
INSTANTIATE_TEST_SUITE_P(
    Fields, InvalidFieldsTest,
    ::testing::Values(InvalidCase{"BlankName", "   ", "file", "Le nom est requis", ""},
                      InvalidCase{"NoPath", "foo", "none", "", "Le chemin est requis"},
                      InvalidCase{"MissingFile", "foo", "missing", "", "Fichier introuvable"},
                      InvalidCase{"FolderIsNotAFile", "foo", "folder", "", "Fichier introuvable"},
                      InvalidCase{"Both", "", "none", "Le nom est requis", "Le chemin est requis"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddEditAppDialogTest, EditingKeepsIdentityAndCanClearTheCategory) {
    const QString path = exe();
    auto d = open({.app = stored(path), .categories = {QStringLiteral("Jeux"), QStringLiteral("Outils")}});
    EXPECT_EQ(child<QLabel>(d.get(), "dialogTitle")->text(), QStringLiteral("Éditer l'application"));
    auto* combo = child<QComboBox>(d.get(), "categoryCombo");
    EXPECT_EQ(combo->currentText(), QStringLiteral("Jeux"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Aucune catégorie"));
    // Index 0 is the entry for no category. It must be saved as an absent value, not as its label
    // text.
    combo->setCurrentIndex(0);
    save(d.get());
    ASSERT_TRUE(d->addEditResult());
    const AppItem& item = d->addEditResult()->item;
    EXPECT_FALSE(item.category.has_value());
    EXPECT_EQ(item.id, QStringLiteral("id-1"));
    EXPECT_EQ(item.position, 7);
    EXPECT_EQ(item.launchCount, 4);
    EXPECT_EQ(item.iconPath, stored(path).iconPath);  // same file: its icon stays
}

// The stored category is missing from the list on offer, so the combo box cannot show it. Opening
// in text mode keeps it from being lost on save.
TEST_F(AddEditAppDialogTest, UnknownCategoryOpensInNewCategoryMode) {
    auto d = open({.app = stored(exe()), .categories = {QStringLiteral("Outils")}});
    EXPECT_EQ(child<QLineEdit>(d.get(), "newCategoryInput")->text(), QStringLiteral("Jeux"));
    EXPECT_EQ(child<QPushButton>(d.get(), "categoryModeButton")->text(),
              QStringLiteral("Choisir une catégorie existante"));
    EXPECT_EQ(d->_resolveCategoryValue(), QStringLiteral("Jeux"));
}

TEST_F(AddEditAppDialogTest, CategoryModeSwitchClearsTheOtherValue) {
    auto d = open(
        {.initialName = QStringLiteral("foo"), .initialPath = exe(), .categories = {QStringLiteral("Jeux")}});
    auto* combo = child<QComboBox>(d.get(), "categoryCombo");
    auto* mode = child<QPushButton>(d.get(), "categoryModeButton");
    EXPECT_EQ(mode->text(), QStringLiteral("Créer une nouvelle catégorie"));
    // Index 1 is the first real category, because index 0 is the entry for none.
    combo->setCurrentIndex(1);
    EXPECT_EQ(d->_resolveCategoryValue(), QStringLiteral("Jeux"));
    // Switching to text mode must discard the chosen Jeux, or it would be saved although the text
    // field is empty.
    mode->click();
    // New-category mode with an empty text saves no category.
    EXPECT_EQ(d->_resolveCategoryValue(), std::nullopt);
    // The blanks around the name check that it is trimmed before use.
    child<QLineEdit>(d.get(), "newCategoryInput")->setText(QStringLiteral("  Course  "));
    EXPECT_EQ(d->_resolveCategoryValue(), QStringLiteral("Course"));
    mode->click();
    EXPECT_EQ(child<QLineEdit>(d.get(), "newCategoryInput")->text(), QString());
    // Going back clears the typed text and does not bring back the earlier choice, so the combo
    // box is at no category.
    EXPECT_EQ(d->_resolveCategoryValue(), std::nullopt);
}

// An icon belongs to the file it was set for: a new executable drops it, while an icon picked
// afterwards is kept. Each half starts from a fresh dialog on the same stored entry.
TEST_F(AddEditAppDialogTest, ChangedFileDropsTheOldIconUnlessOneWasPicked) {
    const QString oldPath = exe(QStringLiteral("old.exe"));
    const QString newPath = exe(QStringLiteral("new.exe"));
    {
        auto d = open({.app = stored(oldPath)});
        pickerAnswer = newPath;
        // Calls the pick method itself and waits for it, so the fields are already up to date on
        // the next line.
        testing::await(d->_pickExecutable());
        EXPECT_EQ(child<QLineEdit>(d.get(), "pathInput")->text(), displayPath(newPath));
        EXPECT_EQ(child<QLineEdit>(d.get(), "nameInput")->text(), QStringLiteral("Ancien"));  // kept
        save(d.get());
        ASSERT_TRUE(d->addEditResult());
        EXPECT_FALSE(d->addEditResult()->item.iconPath.has_value());
    }
    {
        auto d = open({.app = stored(oldPath)});
        pickerAnswer = newPath;
        testing::await(d->_pickExecutable());
        const QString icon = home.file(QStringLiteral("icons/new.png"), QByteArray("png"));
        // The same fake chooser serves files and icons, so its answer has to be changed between
        // the two picks.
        pickerAnswer = icon;
        testing::await(d->_pickIcon());
        EXPECT_EQ(child<QLabel>(d.get(), "iconPickerText")->property("fullText").toString(),
                  QStringLiteral("new.png"));
        save(d.get());
        ASSERT_TRUE(d->addEditResult());
        EXPECT_EQ(d->addEditResult()->item.iconPath, icon);
    }
    // The titles gather over both halves: file, file, icon. The first and last therefore cover
    // both kinds of chooser.
    EXPECT_EQ(pickerTitles.first(), QStringLiteral("Sélectionner un fichier"));
    EXPECT_EQ(pickerTitles.last(), QStringLiteral("Sélectionner une icône"));
}

// The field shows the path as Windows writes paths; what is saved is the entry's own path when the field
// was left alone, and Qt's form of what the user picked otherwise.
TEST_F(AddEditAppDialogTest, ThePathFieldShowsTheSystemsSeparators) {
    // The separator is set outside the dialog and would carry over into later tests.
    _setDisplaySeparatorForTests(QLatin1Char('\\'));
    // Restores the separator in a destructor, so it also happens when an ASSERT leaves the test
    // early. Declared before the dialogs, it is destroyed after them.
    struct Reset {
        ~Reset() { _setDisplaySeparatorForTests(std::nullopt); }
    } reset;
    const QString oldPath = exe(QStringLiteral("old.exe"));
    const QString newPath = exe(QStringLiteral("new.exe"));
    // Takes its argument by value because replace changes the string in place. C:/Games/old.exe
    // becomes C:\\Games\\old.exe.
    auto shownAs = [](QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); };
    {
        auto d = open({.app = stored(oldPath)});
        EXPECT_EQ(child<QLineEdit>(d.get(), "pathInput")->text(), shownAs(oldPath));
        save(d.get());
        ASSERT_TRUE(d->addEditResult());
        // Compared with the original slashes: the text in the field is for display and must not be
        // saved as the path.
        EXPECT_EQ(d->addEditResult()->item.executablePath, oldPath);
        EXPECT_TRUE(d->addEditResult()->item.iconPath.has_value()) << "the same file keeps its icon";
    }
    {
        auto d = open({.app = stored(oldPath)});
        pickerAnswer = newPath;
        testing::await(d->_pickExecutable());
        EXPECT_EQ(child<QLineEdit>(d.get(), "pathInput")->text(), shownAs(newPath));
        save(d.get());
        ASSERT_TRUE(d->addEditResult());
        EXPECT_EQ(d->addEditResult()->item.executablePath, newPath);
    }
    {
        auto d = open({.initialName = QStringLiteral("foo"), .initialPath = newPath});
        EXPECT_EQ(child<QLineEdit>(d.get(), "pathInput")->text(), shownAs(newPath));
    }
}

TEST_F(AddEditAppDialogTest, PickedFileNamesAnEmptyNameField) {
    auto d = open({});
    pickerAnswer = exe(QStringLiteral("Celeste.exe"));
    testing::await(d->_pickExecutable());
    // The name is the file name without its extension. It fills only an empty field; the test
    // above that changes the file keeps the name Ancien.
    EXPECT_EQ(child<QLineEdit>(d.get(), "nameInput")->text(), QStringLiteral("Celeste"));
    EXPECT_EQ(child<QLabel>(d.get(), "iconPickerText")->text(), QStringLiteral("Cliquer pour choisir"));
}

TEST_F(AddEditAppDialogTest, FailedChooserShowsTheErrorBoxUntilTheNextChoice) {
    auto d = open({});
    pickerFails = true;
    // The await returns normally although the chooser threw, so the pick method itself catches the
    // error and puts its text after the prefix.
    testing::await(d->_pickExecutable());
    EXPECT_TRUE(child<QWidget>(d.get(), "errorBox")->isVisible());
    EXPECT_EQ(child<QLabel>(d.get(), "errorText")->text(), QStringLiteral("Erreur de sélection : boom"));
    // A second failure replaces the first message instead of adding to it.
    testing::await(d->_pickIcon());
    EXPECT_EQ(child<QLabel>(d.get(), "errorText")->text(),
              QStringLiteral("Erreur de sélection d'icône : boom"));
    pickerFails = false;
    pickerAnswer = std::nullopt;  // cancelled: nothing changes
    testing::await(d->_pickExecutable());
    // Cancelling is not a choice, so the earlier error stays until a file is really picked.
    EXPECT_TRUE(child<QWidget>(d.get(), "errorBox")->isVisible());
    pickerAnswer = exe();
    testing::await(d->_pickExecutable());
    EXPECT_FALSE(child<QWidget>(d.get(), "errorBox")->isVisible());
}

TEST_F(AddEditAppDialogTest, CapturesShortcutsAndSwallowsTabAndEnter) {
    auto d = open({.initialName = QStringLiteral("foo"), .initialPath = exe()});
    QWidget* field = child<QWidget>(d.get(), "shortcutField");
    EXPECT_EQ(shortcutShown(d.get()), QStringLiteral("Aucun raccourci"));
    capture(d.get());
    EXPECT_TRUE(d->isCapturing());
    EXPECT_EQ(shortcutShown(d.get()), QStringLiteral("Appuyez sur une touche..."));
    // Modifiers alone do not finish a capture; it waits for a key that is not one.
    QTest::keyPress(field, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(field, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(d->isCapturing());
    // F5 completes the combination. It is stored in lower case joined by plain plus signs, and
    // shown with capitals and spaces.
    QTest::keyClick(field, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(d->isCapturing());
    EXPECT_EQ(d->shortcut(), QStringLiteral("ctrl+shift+f5"));
    EXPECT_EQ(shortcutShown(d.get()), QStringLiteral("Ctrl + Shift + F5"));

    capture(d.get());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(d->shortcut(), QStringLiteral("tab"));
    EXPECT_EQ(shortcutShown(d.get()), QStringLiteral("Tab"));
    // Tab did not move the focus. The dialog's own focus child, not hasFocus(): another program's
    // window may hold the activation while the tests run side by side.
    EXPECT_EQ(field->window()->focusWidget(), field);

    capture(d.get());
    // Return is stored under the name enter, not return.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());  // Enter pressed no button
    EXPECT_EQ(d->shortcut(), QStringLiteral("enter"));
}

TEST_F(AddEditAppDialogTest, ControlThenEscapeKeepsTheEarlierShortcut) {
    auto d = open({.app = stored(exe()), .initialShortcut = QStringLiteral("ctrl+g")});
    EXPECT_EQ(shortcutShown(d.get()), QStringLiteral("Ctrl + G"));
    QWidget* field = child<QWidget>(d.get(), "shortcutField");
    capture(d.get());
    // Control is pressed and not released, so the capture has already begun when Escape arrives.
    // Escape must cancel it rather than be recorded as part of a shortcut.
    QTest::keyPress(field, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(d->isCapturing());
    EXPECT_TRUE(d->isVisible());  // Escape ended the capture, not the dialog
    EXPECT_EQ(d->shortcut(), QStringLiteral("ctrl+g"));
}

TEST_F(AddEditAppDialogTest, ClearButtonRemovesTheShortcut) {
    auto d = open({.app = stored(exe()), .initialShortcut = QStringLiteral("a")});
    auto* clear = child<QWidget>(d.get(), "shortcutClear");
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Supprimer le raccourci"));
    // The cast is unchecked, so the widget named shortcutClear has to remain a button.
    static_cast<QAbstractButton*>(clear)->click();
    save(d.get());
    ASSERT_TRUE(d->addEditResult());
    EXPECT_FALSE(d->addEditResult()->shortcut.has_value());
}

TEST_F(AddEditAppDialogTest, CancelGivesNoResultEvenAfterChanges) {
    QWidget window;
    window.resize(900, 600);
    window.show();
    const QString path = exe();
    // Queued before the dialog exists. The timer fires only once the await below runs the event
    // loop, when showAndWait has put the dialog into the window.
    QTimer::singleShot(0, [&] {
        auto* d = window.findChild<AddEditAppDialog*>();
        ASSERT_NE(d, nullptr);
        // An edit comes before the cancel, to show that changed fields alone do not produce a
        // result.
        d->findChild<QLineEdit*>("nameInput")->setText(QStringLiteral("Autre"));
        d->findChild<QPushButton*>("cancelButton")->click();
    });
    const auto result = testing::await(AddEditAppDialog::showAndWait(&window, {.app = stored(path)}, picker));
    EXPECT_FALSE(result.has_value());
    // The barrier must be gone once the wait ends, or it would stay behind in the window.
    EXPECT_EQ(window.findChild<QWidget*>("dialogBarrier"), nullptr);
}

TEST_F(AddEditAppDialogTest, ShownDialogHandsBackTheSavedResult) {
    QWidget window;
    window.resize(900, 600);
    window.show();
    const QString path = exe();
    QTimer::singleShot(0, [&] {
        auto* d = window.findChild<AddEditAppDialog*>();
        ASSERT_NE(d, nullptr);
        // Checked while the dialog is open; this gives weight to the cancel test, which expects no
        // barrier afterwards.
        EXPECT_NE(window.findChild<QWidget*>("dialogBarrier"), nullptr);
        d->findChild<QPushButton*>("saveButton")->click();
    });
    const auto result = testing::await(AddEditAppDialog::showAndWait(
        &window, {.initialName = QStringLiteral("foo"), .initialPath = path}, picker));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->item.executablePath, path);
}

}  // namespace
}  // namespace vantrel
