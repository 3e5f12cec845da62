#pragma once

#include "app/models/app_item.h"

#include <QCoroTask>
#include <QDialog>
#include <QFrame>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

// What the dialog hands back; it saves nothing itself.
struct AddEditResult {
    AppItem item;
    std::optional<QString> shortcut;
};

// Chooses one file: the title, and the allowed extensions (empty: any file). None when cancelled.
// A raised error is shown in the dialog's error box.
using AppFilePicker =
    std::function<QCoro::Task<std::optional<QString>>(QString title, QStringList allowedExtensions)>;

class ShortcutCaptureField;
class IconFileNameLabel;

// Adds one launcher entry or edits one: name, file, category, icon and keyboard shortcut.
class AddEditAppDialog : public QDialog {
    Q_OBJECT
public:
    struct Config {
        std::optional<AppItem> app = {};  // none: add mode
        std::optional<int> position = {};
        std::optional<QString> initialName = {};
        std::optional<QString> initialPath = {};
        std::optional<QString> initialShortcut = {};
        QStringList categories = {};
    };

    AddEditAppDialog(Config config, AppFilePicker picker, QWidget* parent = nullptr);
    ~AddEditAppDialog() override;

    // Opens the dialog modally over a dimmed window and waits for it: a result after "Ajouter" /
    // "Enregistrer", none after "Annuler" or dismissal.
    static QCoro::Task<std::optional<AddEditResult>> showAndWait(QWidget* parent, Config config,
                                                                 AppFilePicker picker);

    bool isEditMode() const { return _config.app.has_value(); }
    const std::optional<AddEditResult>& addEditResult() const { return _result; }

    std::optional<QString> _resolveCategoryValue() const;
    static QString _formatShortcut(const QString& text);
    void _save();
    QCoro::Task<> _pickExecutable();
    QCoro::Task<> _pickIcon();

    // Capture state of the shortcut field.
    bool isCapturing() const { return _capturing; }
    std::optional<QString> shortcut() const { return _shortcut; }

private:
    friend class ShortcutCaptureField;
    void _buildUi();
    QWidget* _buildTextField(const QString& label, QLineEdit* edit, int glyph, bool readOnly,
                             std::function<void()> onTap, QLabel* errorLabel);
    QWidget* _buildCategoryPicker();
    QWidget* _buildIconPicker();
    QWidget* _buildShortcutPicker();
    void _setCreatingCategory(bool creating);
    void _refreshIconPicker();
    void _refreshShortcut();
    void _setError(std::optional<QString> error);
    void _startCapture();
    bool _handleCaptureKey(QKeyEvent* event);
    bool _validate();
    // The path in the field in the entry's own form when it is the one shown unchanged, else in Qt's.
    QString _enteredPath() const;

    Config _config;
    AppFilePicker _picker;
    std::optional<AddEditResult> _result;

    QLineEdit* _nameController = nullptr;
    QLineEdit* _pathController = nullptr;
    QLineEdit* _newCategoryController = nullptr;
    std::optional<QString> _iconPath;
    bool _iconChosenHere = false;
    std::optional<QString> _shortcut;
    std::optional<QString> _selectedCategory;
    bool _creatingCategory = false;
    bool _capturing = false;
    std::optional<QString> _error;

    QLabel* _nameError = nullptr;
    QLabel* _pathError = nullptr;
    QComboBox* _categoryCombo = nullptr;
    QWidget* _categoryComboBox = nullptr;
    QWidget* _newCategoryBox = nullptr;
    QPushButton* _categoryModeButton = nullptr;
    QLabel* _iconPreview = nullptr;
    IconFileNameLabel* _iconText = nullptr;
    ShortcutCaptureField* _shortcutField = nullptr;
    QLabel* _shortcutValue = nullptr;
    QToolButton* _shortcutClear = nullptr;
    QFrame* _errorBox = nullptr;
    QLabel* _errorText = nullptr;
};

}  // namespace vantrel
