#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QToolButton;
class QVariantAnimation;

namespace vantrel {

// The home screen's search field: every keystroke reaches onChanged (no debouncing); a clear button
// fades in while there is text. It reports through its callbacks only.
class SearchBar : public QFrame {
    Q_OBJECT
public:
    SearchBar(QString hintText, std::function<void(const QString&)> onChanged, std::function<void()> onClear,
              QWidget* parent = nullptr);

    // Shows text that already filters the grid (a rebuilt field) without reporting it again.
    void setText(const QString& text);
    QString text() const;
    bool hasFocusedField() const { return _hasFocus; }
    qreal clearOpacity() const;
    QLineEdit* lineEdit() const { return _field; }

    void _clearSearch();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _onTextChanged(const QString& text);
    void _setFocus(bool focus);
    void _updateIcon();

    QString _hintText;
    std::function<void(const QString&)> _onChanged;
    std::function<void()> _onClear;
    QLineEdit* _field = nullptr;
    QLabel* _icon = nullptr;
    QToolButton* _clear = nullptr;
    QGraphicsOpacityEffect* _clearOpacity = nullptr;
    QVariantAnimation* _animController = nullptr;
    bool _hasFocus = false;
};

}  // namespace vantrel
