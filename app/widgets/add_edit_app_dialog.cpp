/*
 * Runs the modal form that adds an application or edits an existing one, and hands back the item
 * together with its shortcut. The constructor turns the config into form state first, then builds
 * widgets that read that state. User actions update the state, and _refreshIconPicker,
 * _refreshShortcut and _setCreatingCategory bring the widgets back in line with it. _save
 * validates, assembles the result and accepts the dialog; showAndWait wraps opening, waiting,
 * reading the result and disposal in one coroutine. File choosing is asynchronous too, so the code
 * after each wait checks that the dialog still exists.
 */
#include "app/widgets/add_edit_app_dialog.h"

#include "app/common/async.h"
#include "app/common/display_path.h"
#include "app/common/file_presence.h"
#include "app/widgets/dialog_barrier.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/icons.h"
#include "app/widgets/shortcut_text.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vantrel {

namespace {

// The selectors match object names, so a frame or label gets this look by being named fieldBox or
// fieldLabel. _buildUi appends the sheet to the dialog's own, from where it reaches the children.
const QString kFieldStyle = QStringLiteral(
    "QFrame#fieldBox { background: #23252B; border-radius: 10px; border: 1px solid rgba(255,255,255,20); }"
    "QLabel#fieldLabel { color: rgba(255,255,255,150); font-size: 11px; }"
    "QLineEdit { background: transparent; border: none; color: white; font-size: 14px; padding: 2px 0; }");

// The label starts hidden and gets its text from _validate. The parent given here is provisional:
// _buildTextField moves the label into the holder of its field.
QLabel* makeErrorLabel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: #FF6B6B; font-size: 12px; padding-left: 12px;"));
    l->hide();
    return l;
}

// A row that reacts to a click anywhere on it.
class ClickableFrame : public QFrame {
public:
    ClickableFrame(std::function<void()> onTap, QWidget* parent) : QFrame(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press that is dragged off the row and released outside does not count as a click, the
        // same as with a normal button. An empty callback is tolerated.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
        QFrame::mouseReleaseEvent(e);
    }

private:
    std::function<void()> _onTap;
};

}  // namespace

// One line cut with an ellipsis at the width it has now, again at every resize and font change: cut
// once when built, the text kept the width of the unpolished, not yet laid out label.
class IconFileNameLabel : public QLabel {
public:
    explicit IconFileNameLabel(QWidget* parent) : QLabel(parent) {}
    // Keeps the whole text apart from the displayed one, because text() may return the cut
    // version. The property makes the uncut text readable from outside the class.
    void setFullText(const QString& text) {
        _full = text;
        setProperty("fullText", text);
        _apply();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        _apply();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // A new font or style sheet can change the text's width without any resize, so the cut has
        // to be worked out again here.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) _apply();
    }

private:
    void _apply() {
        // The width is held at 1 or more for a label that has no room yet. Setting the text just
        // when it differs avoids needless layout requests, since this also runs from inside
        // resizeEvent.
        const QString shown =
            fontMetrics().elidedText(_full, Qt::ElideRight, std::max(1, contentsRect().width()));
        if (shown != text()) setText(shown);
    }
    QString _full;
};

// The shortcut box: a tap starts the capture; while capturing it swallows every key event, Tab and
// Enter included, so nothing else in the dialog reacts.
class ShortcutCaptureField : public QFrame {
public:
    explicit ShortcutCaptureField(AddEditAppDialog* dialog) : QFrame(dialog), _dialog(dialog) {
        setObjectName(QStringLiteral("shortcutField"));
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::PointingHandCursor);
    }

    // The dialog's own part is gone while QDialog's destructor still sends this field focus and
    // activation events: from then on the field works alone.
    void detach() { _dialog = nullptr; }

protected:
    // Keys are caught here and not in keyPressEvent because QWidget::event uses Tab and Backtab
    // for moving focus before keyPressEvent would see them.
    bool event(QEvent* e) override {
        if (_dialog && _dialog->_capturing) {
            switch (e->type()) {
                case QEvent::ShortcutOverride:
                    // Accepting the override makes Qt deliver the key as an ordinary KeyPress to
                    // this field instead of triggering a matching shortcut elsewhere in the
                    // window.
                    e->accept();
                    return true;
                case QEvent::KeyPress:
                case QEvent::KeyRelease:
                    _dialog->_handleCaptureKey(static_cast<QKeyEvent*>(e));
                    return true;
                default:
                    break;
            }
        }
        return QFrame::event(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (_dialog && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            _dialog->_startCapture();
        QFrame::mouseReleaseEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        const bool capturing = _dialog && _dialog->_capturing;
        // The pen is 2 px wide while capturing and 1 px otherwise. Insetting the rectangle by half
        // of it, 1 px or 0.5 px, keeps the whole stroke inside the widget. Fill and radius repeat
        // those of fieldBox in kFieldStyle, so a change there needs one here as well.
        const qreal w = capturing ? 2.0 : 1.0;
        p.setBrush(QColor(0xFF23252B));
        p.setPen(QPen(capturing ? accent : QColor(255, 255, 255, 20), w));
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 10, 10);
    }

private:
    AddEditAppDialog* _dialog;
};

// Fills the form state before calling _buildUi, because the builders read _iconPath, _shortcut,
// _selectedCategory and _creatingCategory to set up their widgets. With _config.app set, name,
// path, icon and category come from that item; otherwise the optional initial name and path are
// used.
AddEditAppDialog::AddEditAppDialog(Config config, AppFilePicker picker, QWidget* parent)
    : QDialog(parent), _config(std::move(config)), _picker(std::move(picker)) {
    setObjectName(QStringLiteral("addEditAppDialog"));
    setModal(true);
    setWindowTitle(isEditMode() ? QStringLiteral("Éditer l'application")
                                : QStringLiteral("Ajouter une application"));

    _nameController = new QLineEdit(this);
    _nameController->setObjectName(QStringLiteral("nameInput"));
    _pathController = new QLineEdit(this);
    _pathController->setObjectName(QStringLiteral("pathInput"));
    _newCategoryController = new QLineEdit(this);
    _newCategoryController->setObjectName(QStringLiteral("newCategoryInput"));

    if (_config.app) {
        _nameController->setText(_config.app->name);
        // The field holds the display form of the path, so its text must not be used as a path
        // directly. _enteredPath does the way back.
        _pathController->setText(displayPath(_config.app->executablePath));
        _iconPath = _config.app->iconPath;
        // An empty icon path becomes none, so that the later checks can simply ask whether
        // _iconPath has a value.
        if (_iconPath && _iconPath->isEmpty()) _iconPath.reset();
    } else {
        _nameController->setText(_config.initialName.value_or(QString()));
        _pathController->setText(displayPath(_config.initialPath.value_or(QString())));
    }
    _shortcut = _config.initialShortcut;
    if (_shortcut && _shortcut->trimmed().isEmpty()) _shortcut.reset();

    if (_config.app && _config.app->category) {
        const QString current = _config.app->category->trimmed();
        if (!current.isEmpty()) {
            // A category found in the list is preselected in the combo box. One that is missing
            // from it, for example "Jeux" when the list holds just "Outils", opens the form in
            // new-category mode with the name filled in, so saving does not lose it. The
            // comparison is exact, case included.
            if (_config.categories.contains(current)) {
                _selectedCategory = current;
            } else {
                _creatingCategory = true;
                _newCategoryController->setText(current);
            }
        }
    }
    _buildUi();
}

AddEditAppDialog::~AddEditAppDialog() {
    // Child widgets are destroyed by the QWidget base, after this class's members are gone. This
    // body still runs before that, which makes it the last point where the field can be told to
    // let go of the dialog.
    if (_shortcutField) _shortcutField->detach();
}

// Builds one labelled row and takes over the given line edit and, if there is one, the error label
// by reparenting them. A non-empty onTap makes the whole row clickable. glyph carries a Glyph
// value as an int, and errorLabel may be null.
QWidget* AddEditAppDialog::_buildTextField(const QString& label, QLineEdit* edit, int glyph, bool readOnly,
                                           std::function<void()> onTap, QLabel* errorLabel) {
    auto* holder = new QWidget(this);
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    QFrame* box = onTap ? new ClickableFrame(onTap, holder) : new QFrame(holder);
    box->setObjectName(QStringLiteral("fieldBox"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* icon = new QLabel(box);
    icon->setPixmap(
        glyphPixmap(static_cast<Glyph>(glyph), 20, QColor(255, 255, 255, 160), devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* l = new QLabel(label, box);
    l->setObjectName(QStringLiteral("fieldLabel"));
    texts->addWidget(l);
    edit->setParent(box);
    edit->setReadOnly(readOnly);
    if (readOnly) {
        // A read-only field is a button for its chooser: clicks go to the row.
        edit->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without this, Tab would stop at a field in which nothing can be typed.
        edit->setFocusPolicy(Qt::NoFocus);
    }
    texts->addWidget(edit);
    row->addLayout(texts, 1);
    if (readOnly) {
        auto* arrow = new QLabel(box);
        arrow->setPixmap(glyphPixmap(Glyph::ArrowRight, 18, QColor(255, 255, 255, 140), devicePixelRatioF()));
        row->addWidget(arrow);
    }
    col->addWidget(box);
    if (errorLabel) {
        // The message sits in the holder below the box and not inside it, so it appears outside
        // the field's border.
        errorLabel->setParent(holder);
        col->addWidget(errorLabel);
    }
    return holder;
}

QWidget* AddEditAppDialog::_buildCategoryPicker() {
    auto* holder = new QWidget(this);
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    _categoryComboBox = new QFrame(holder);
    _categoryComboBox->setObjectName(QStringLiteral("fieldBox"));
    auto* crow = new QVBoxLayout(_categoryComboBox);
    crow->setContentsMargins(12, 8, 12, 8);
    crow->setSpacing(2);
    auto* clabel = new QLabel(QStringLiteral("Catégorie (optionnel)"), _categoryComboBox);
    clabel->setObjectName(QStringLiteral("fieldLabel"));
    crow->addWidget(clabel);
    _categoryCombo = new QComboBox(_categoryComboBox);
    _categoryCombo->setObjectName(QStringLiteral("categoryCombo"));
    _categoryCombo->setPlaceholderText(QStringLiteral("Aucune catégorie"));
    // Entry 0 stands for no category and carries an invalid QVariant. The real categories follow
    // from index 1 and use their name as both text and data, which is what findData and the change
    // handler rely on.
    _categoryCombo->addItem(QStringLiteral("Aucune catégorie"), QVariant());
    for (const QString& c : _config.categories) _categoryCombo->addItem(c, c);
    _categoryCombo->setStyleSheet(QStringLiteral(
        "QComboBox { background: transparent; color: white; border: none; font-size: 14px; padding: 2px 0; }"
        "QComboBox QAbstractItemView { background: #23252B; color: white; selection-background-color: "
        "#3A3C44; }"));
    crow->addWidget(_categoryCombo);
    // findData gives -1 for an unknown name, which falls back to entry 0. The index is set before
    // the signal is connected, so this first selection does not run the handler and cannot
    // overwrite _selectedCategory.
    const int current = _selectedCategory ? _categoryCombo->findData(*_selectedCategory) : 0;
    _categoryCombo->setCurrentIndex(current < 0 ? 0 : current);
    connect(_categoryCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant v = _categoryCombo->itemData(index);
        if (index <= 0 || !v.isValid())
            _selectedCategory.reset();
        else
            _selectedCategory = v.toString();
    });
    col->addWidget(_categoryComboBox);

    _newCategoryBox = _buildTextField(QStringLiteral("Nouvelle catégorie"), _newCategoryController,
                                      int(Glyph::Label), false, {}, nullptr);
    col->addWidget(_newCategoryBox);

    _categoryModeButton = new QPushButton(holder);
    _categoryModeButton->setObjectName(QStringLiteral("categoryModeButton"));
    _categoryModeButton->setCursor(Qt::PointingHandCursor);
    _categoryModeButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                                      "border: none; padding: 4px 2px; font-weight: 600;"
                                                      " text-align: left; }")
                                           .arg(palette().color(QPalette::Highlight).lighter(130).name()));
    connect(_categoryModeButton, &QPushButton::clicked, this,
            [this] { _setCreatingCategory(!_creatingCategory); });
    col->addWidget(_categoryModeButton, 0, Qt::AlignLeft);
    // Passing the current value counts as no change, so this just sets visibility, text and icon
    // and leaves the preselected category or prefilled name alone. It has to come last because it
    // touches the combo frame, the new-category box and the mode button.
    _setCreatingCategory(_creatingCategory);
    return holder;
}

// Switches between picking a category and typing one. A real switch discards what the mode being
// left held, so a choice or text from before does not come back when the user switches again.
void AddEditAppDialog::_setCreatingCategory(bool creating) {
    const bool changed = creating != _creatingCategory;
    _creatingCategory = creating;
    if (changed) {
        if (creating) {
            _selectedCategory.reset();
            // _selectedCategory has already been reset, so the combo goes back to entry 0 without
            // notifying its handler.
            QSignalBlocker block(_categoryCombo);
            _categoryCombo->setCurrentIndex(0);
        } else {
            _newCategoryController->clear();
        }
    }
    _categoryComboBox->setVisible(!creating);
    _newCategoryBox->setVisible(creating);
    const QColor linkColor = palette().color(QPalette::Highlight).lighter(130);
    _categoryModeButton->setText(creating ? QStringLiteral("Choisir une catégorie existante")
                                          : QStringLiteral("Créer une nouvelle catégorie"));
    _categoryModeButton->setIcon(glyphIcon(creating ? Glyph::List : Glyph::Add, linkColor, 18));
}

QWidget* AddEditAppDialog::_buildIconPicker() {
    // The coroutine is started without being awaited, since a click handler has nobody to wait for
    // it. _pickIcon reports picker errors in the dialog itself.
    auto* box = new ClickableFrame([this] { fireAndForget(_pickIcon(), "[AddEditAppDialog]"); }, this);
    box->setObjectName(QStringLiteral("iconPicker"));
    box->setStyleSheet(
        QStringLiteral("QFrame#iconPicker { background: #23252B; border-radius: 10px; border: 1px solid "
                       "rgba(255,255,255,20); }"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    _iconPreview = new QLabel(box);
    _iconPreview->setObjectName(QStringLiteral("iconPreview"));
    _iconPreview->setFixedSize(48, 48);
    _iconPreview->setAlignment(Qt::AlignCenter);
    row->addWidget(_iconPreview);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Icône personnalisée (optionnel)"), box);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: 600;"));
    _iconText = new IconFileNameLabel(box);
    _iconText->setObjectName(QStringLiteral("iconPickerText"));
    _iconText->setStyleSheet(QStringLiteral("color: rgba(255,255,255,140); font-size: 12px;"));
    _iconText->setMinimumWidth(10);
    // With an ignored horizontal policy the row decides the label's width, not its text. Otherwise
    // a long file name would ask for more room, and the cut depends on the width that the label is
    // given.
    _iconText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(label);
    texts->addWidget(_iconText);
    row->addLayout(texts, 1);
    _refreshIconPicker();
    return box;
}

// Brings preview, text and tooltip in line with _iconPath. A missing file and a file that does not
// load as an image both end with the placeholder glyph, while the text still shows the stored file
// name.
void AddEditAppDialog::_refreshIconPicker() {
    QPixmap preview;
    if (_iconPath && QFileInfo(*_iconPath).isFile()) {
        const QPixmap pm(*_iconPath);
        // The aspect ratio is kept, so a 96 x 48 image becomes 48 x 24 and is centred in the fixed
        // square.
        if (!pm.isNull()) preview = pm.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (preview.isNull())
        preview = glyphPixmap(Glyph::Image, 32, QColor(255, 255, 255, 150), devicePixelRatioF());
    _iconPreview->setPixmap(preview);
    if (!_iconPath) {
        _iconText->setFullText(QStringLiteral("Cliquer pour choisir"));
        _iconText->setToolTip(QString());
    } else {
        // The file name: the part after the last separator (Windows paths use backslashes).
        const QString& p = *_iconPath;
        // The later of the two separators wins. For C:\icons\a.png the cut is 8 and mid(9) gives
        // a.png. With no separator both searches return -1, and mid(0) keeps the whole text.
        const int cut = std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
        _iconText->setFullText(p.mid(cut + 1));
        _iconText->setToolTip(p);
    }
}

QWidget* AddEditAppDialog::_buildShortcutPicker() {
    _shortcutField = new ShortcutCaptureField(this);
    auto* row = new QHBoxLayout(_shortcutField);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    auto* icon = new QLabel(_shortcutField);
    icon->setPixmap(glyphPixmap(Glyph::Keyboard, 20, QColor(255, 255, 255, 160), devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* label = new QLabel(QStringLiteral("Raccourci clavier (optionnel)"), _shortcutField);
    label->setObjectName(QStringLiteral("fieldLabel"));
    _shortcutValue = new QLabel(_shortcutField);
    _shortcutValue->setObjectName(QStringLiteral("shortcutValue"));
    texts->addWidget(label);
    texts->addWidget(_shortcutValue);
    row->addLayout(texts, 1);
    _shortcutClear = new QToolButton(_shortcutField);
    _shortcutClear->setObjectName(QStringLiteral("shortcutClear"));
    _shortcutClear->setToolTip(QStringLiteral("Supprimer le raccourci"));
    _shortcutClear->setIcon(glyphIcon(Glyph::Close, QColor(255, 255, 255, 180), 18));
    _shortcutClear->setStyleSheet(
        QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"));
    _shortcutClear->setCursor(Qt::PointingHandCursor);
    // The button takes its own clicks, so clearing the shortcut does not also reach the field's
    // mouse handler and start a capture.
    connect(_shortcutClear, &QToolButton::clicked, this, [this] {
        _shortcut.reset();
        _refreshShortcut();
    });
    row->addWidget(_shortcutClear);
    // Needs both _shortcutValue and _shortcutClear, so it runs after they have been created.
    _refreshShortcut();
    return _shortcutField;
}

// Shows the prompt while capturing, else the shortcut or a text for none. The clear button is
// hidden during a capture and when there is nothing to clear. The final update() repaints the
// field, whose border depends on _capturing.
void AddEditAppDialog::_refreshShortcut() {
    const QColor accent = palette().color(QPalette::Highlight);
    if (_capturing) {
        _shortcutValue->setText(QStringLiteral("Appuyez sur une touche..."));
        _shortcutValue->setStyleSheet(
            QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(accent.name()));
    } else {
        _shortcutValue->setText(_shortcut ? _formatShortcut(*_shortcut) : QStringLiteral("Aucun raccourci"));
        _shortcutValue->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    }
    _shortcutClear->setVisible(_shortcut.has_value() && !_capturing);
    _shortcutField->update();
}

// The field needs the keyboard focus, or the key events would go to another widget. The present
// shortcut stays in _shortcut until a new one is complete, so a cancelled capture loses nothing.
void AddEditAppDialog::_startCapture() {
    _capturing = true;
    _shortcutField->setFocus(Qt::MouseFocusReason);
    _refreshShortcut();
}

// Consumes each key event of a capture and ends the capture on Escape or on the first press that
// can be written as a shortcut. For Ctrl+S, the press of Ctrl is skipped as a bare modifier, then
// the press of S arrives with Ctrl in modifiers() and both go to shortcutTextFor.
bool AddEditAppDialog::_handleCaptureKey(QKeyEvent* event) {
    event->accept();
    // Releases carry no new choice, and auto-repeat is dropped so that a key held down since
    // before the capture is not taken as the answer.
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return true;
    const int key = event->key();
    if (isShortcutModifierKey(key)) return true;
    // Checked before the text is built and without looking at modifiers, so Escape cancels in any
    // combination and cannot be recorded itself.
    if (key == Qt::Key_Escape) {
        _capturing = false;
        _refreshShortcut();
        return true;
    }
    const QString text = shortcutTextFor(event->modifiers(), key);
    // A key without a label (or the "+" separator) cannot be written down: keep waiting.
    if (text.isEmpty()) return true;
    _shortcut = text;
    _capturing = false;
    _refreshShortcut();
    return true;
}

// Shows or, given none, hides the general error box, which the file pickers use. Missing or wrong
// field values are reported by _validate under the field concerned.
void AddEditAppDialog::_setError(std::optional<QString> error) {
    _error = std::move(error);
    _errorBox->setVisible(_error.has_value());
    _errorText->setText(_error.value_or(QString()));
}

// Creates the rows from top to bottom in the order they appear. The error labels are made just
// before the field that takes them in, and the general error box stays hidden until _setError has
// a message.
void AddEditAppDialog::_buildUi() {
    const QColor accent = palette().color(QPalette::Highlight);
    setStyleSheet(QStringLiteral("QDialog#addEditAppDialog { background: #17181C; }") + kFieldStyle);
    setMinimumWidth(420);
    setMaximumWidth(500);
    resize(500, sizeHint().height());

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 20);
    col->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* titleIcon = new QLabel(this);
    titleIcon->setPixmap(glyphPixmap(Glyph::Add, 24, accent, devicePixelRatioF()));
    auto* title = new QLabel(
        isEditMode() ? QStringLiteral("Éditer l'application") : QStringLiteral("Ajouter une application"),
        this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 19px; font-weight: 700;"));
    titleRow->addWidget(titleIcon);
    titleRow->addWidget(title, 1);
    col->addLayout(titleRow);
    col->addSpacing(4);

    _nameError = makeErrorLabel(this, QStringLiteral("nameError"));
    col->addWidget(_buildTextField(QStringLiteral("Nom de l'application"), _nameController, int(Glyph::Label),
                                   false, {}, _nameError));
    _pathError = makeErrorLabel(this, QStringLiteral("pathError"));
    col->addWidget(_buildTextField(
        QStringLiteral("Chemin du fichier"), _pathController, int(Glyph::Folder), true,
        [this] { fireAndForget(_pickExecutable(), "[AddEditAppDialog]"); }, _pathError));
    col->addWidget(_buildCategoryPicker());
    col->addWidget(_buildIconPicker());
    col->addWidget(_buildShortcutPicker());

    _errorBox = new QFrame(this);
    _errorBox->setObjectName(QStringLiteral("errorBox"));
    _errorBox->setStyleSheet(
        QStringLiteral("QFrame#errorBox { background: rgba(229,57,53,38); border: 1px solid "
                       "rgba(229,57,53,140); border-radius: 8px; }"));
    auto* erow = new QHBoxLayout(_errorBox);
    erow->setContentsMargins(10, 8, 10, 8);
    auto* eicon = new QLabel(_errorBox);
    eicon->setPixmap(glyphPixmap(Glyph::Error, 18, QColor(0xFFFF6B6B), devicePixelRatioF()));
    _errorText = new QLabel(_errorBox);
    _errorText->setObjectName(QStringLiteral("errorText"));
    _errorText->setWordWrap(true);
    _errorText->setStyleSheet(
        QStringLiteral("color: #FF8A80; font-size: 12px; background: transparent; border: none;"));
    erow->addWidget(eicon, 0, Qt::AlignTop);
    erow->addWidget(_errorText, 1);
    _errorBox->hide();
    col->addWidget(_errorBox);

    col->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, which could let Enter in a
    // text field press this one.
    cancel->setAutoDefault(false);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(255,255,255,200); background: transparent; border: none; "
                       "padding: 9px 16px;"
                       " font-weight: 600; } QPushButton:hover { color: white; }"));
    auto* save =
        new QPushButton(isEditMode() ? QStringLiteral("Enregistrer") : QStringLiteral("Ajouter"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setAutoDefault(false);
    save->setCursor(Qt::PointingHandCursor);
    save->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                       "border-radius: 10px; padding: 9px 20px;"
                                       " font-weight: 700; } QPushButton:hover { background: %2; }")
                            .arg(accent.name(), accent.lighter(115).name()));
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);
}

// Reads the source that belongs to the current mode. Names are trimmed, so "  Jeux " is stored as
// "Jeux", and blank text means no category, not an empty one.
std::optional<QString> AddEditAppDialog::_resolveCategoryValue() const {
    if (_creatingCategory) {
        const QString t = _newCategoryController->text().trimmed();
        if (!t.isEmpty()) return t;
        return std::nullopt;
    }
    if (_selectedCategory && !_selectedCategory->trimmed().isEmpty()) return _selectedCategory->trimmed();
    return std::nullopt;
}

QString AddEditAppDialog::_formatShortcut(const QString& text) {
    return formatShortcut(text);
}

// Checks name and path without stopping at the first failure, so both messages can show together.
// Messages from an earlier attempt are hidden again once their field is valid.
bool AddEditAppDialog::_validate() {
    bool ok = true;
    const QString name = _nameController->text().trimmed();
    // Taken from _enteredPath, as in _save, so the path that is checked is the path that is
    // stored.
    const QString path = _enteredPath();
    _nameError->setVisible(name.isEmpty());
    _nameError->setText(QStringLiteral("Le nom est requis"));
    if (name.isEmpty()) ok = false;
    if (path.isEmpty()) {
        _pathError->setText(QStringLiteral("Le chemin est requis"));
        _pathError->show();
        ok = false;
    } else if (!fileExistsAt(QFileInfo(path))) {  // a folder is not a file
        _pathError->setText(QStringLiteral("Fichier introuvable"));
        _pathError->show();
        ok = false;
    } else {
        _pathError->hide();
    }
    return ok;
}

// Returns the real path behind the displayed text. If the field still shows the edited item's
// path, the stored one is returned instead of being converted back, so an untouched field does not
// alter it and _save does not mistake it for a new file.
QString AddEditAppDialog::_enteredPath() const {
    const QString shown = _pathController->text().trimmed();
    if (_config.app && shown == displayPath(_config.app->executablePath.trimmed()))
        return _config.app->executablePath.trimmed();
    return pathFromDisplay(shown);
}

void AddEditAppDialog::_save() {
    if (!_validate()) return;
    const std::optional<QString> category = _resolveCategoryValue();
    const QString name = _nameController->text().trimmed();
    const QString path = _enteredPath();
    AppItem item;
    if (!_config.app) {
        // A new item without a given position gets 0. The icon is passed as it is, since there is
        // no earlier file it could belong to.
        item = AppItem::create(name, path, _iconPath, _config.position.value_or(0), category);
    } else {
        // Built field by field: copyWith keeps old values for none, and here none must clear the
        // category (and a stale icon).
        item = *_config.app;
        item.name = name;
        item.executablePath = path;
        item.category = category;
        item.iconPath = _iconPath;
        // The old icon belongs to the old file: when the file changed and no icon was picked here, drop
        // it so the new file's own icon is extracted on save.
        if (path != _config.app->executablePath.trimmed() && !_iconChosenHere) item.iconPath.reset();
    }
    // Stored before accept(), because closing the dialog is what lets the waiting side go on and
    // ask for the result.
    _result = AddEditResult{item, _shortcut};
    accept();
}

QCoro::Task<> AddEditAppDialog::_pickExecutable() {
    if (!_picker) co_return;
    // The dialog can be destroyed while the picker is open. The guarded pointer then turns null,
    // and after the wait it must be tested before any member is touched.
    QPointer<AddEditAppDialog> self(this);
    std::optional<QString> chosen;
    try {
        chosen = co_await _picker(QStringLiteral("Sélectionner un fichier"), QStringList());
    } catch (const std::exception& e) {
        if (self) _setError(QStringLiteral("Erreur de sélection : ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // No choice means the picker was left without a file: the fields and any error already shown
    // stay as they are.
    if (!self || !chosen) co_return;
    _pathController->setText(displayPath(*chosen));
    // Suggests a name without overwriting one that was typed. completeBaseName drops just the last
    // suffix, so tool.v2.exe gives tool.v2.
    if (_nameController->text().isEmpty()) _nameController->setText(QFileInfo(*chosen).completeBaseName());
    _setError(std::nullopt);
}

QCoro::Task<> AddEditAppDialog::_pickIcon() {
    if (!_picker) co_return;
    QPointer<AddEditAppDialog> self(this);
    std::optional<QString> chosen;
    try {
        const QStringList extensions{QStringLiteral("png"), QStringLiteral("ico"), QStringLiteral("jpg"),
                                     QStringLiteral("jpeg")};
        chosen = co_await _picker(QStringLiteral("Sélectionner une icône"), extensions);
    } catch (const std::exception& e) {
        if (self) _setError(QStringLiteral("Erreur de sélection d'icône : ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || !chosen) co_return;
    _iconPath = *chosen;
    // Tells _save that this icon was a deliberate choice, so it survives a change of executable,
    // whichever of the two was picked first.
    _iconChosenHere = true;
    _refreshIconPicker();
    _setError(std::nullopt);
}

// Completes with the saved result, or with none if the dialog was destroyed during the wait.
// config and picker are taken by value because a coroutine may outlive the caller's arguments.
QCoro::Task<std::optional<AddEditResult>> AddEditAppDialog::showAndWait(QWidget* parent, Config config,
                                                                        AppFilePicker picker) {
    QPointer<AddEditAppDialog> dialog = new AddEditAppDialog(std::move(config), std::move(picker), parent);
    // Closing must not delete the dialog, since the result is read from it afterwards. This
    // coroutine disposes of it instead.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    DialogBarrier barrier(parent, dialog);
    // open() returns at once without a nested event loop; the wait happens in the co_await below.
    // The barrier is set up beforehand and lives until the coroutine ends, so it spans the whole
    // time the dialog is open.
    dialog->open();
    co_await dialogResult(dialog);
    // The parent owns the dialog and may have deleted it during the wait, in which case there is
    // nothing left to read or delete.
    if (!dialog) co_return std::nullopt;
    std::optional<AddEditResult> result = dialog->addEditResult();
    // Deletion is left to the event loop, because this code may be resumed from within a signal of
    // the dialog itself. The result has been copied out by then.
    dialog->deleteLater();
    co_return result;
}

}  // namespace vantrel
