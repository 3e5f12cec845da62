#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vantrel {

// The home screen's transient message at the bottom of the window: accent for success, red for
// failures, the plain snack-bar grey for a fact that is neither. A message asked while another is shown
// waits its turn (snack_queue.h). A failure is never gone before it was read: it has a close button and
// stays at least kHomeErrorSnackMs, longer when its text takes longer to read (readingTimeMs), then until
// the user closes it or another message needs the place. A notice (grey: a fact that is neither, such
// as files left out of an import) the user must read stays the same way.
inline constexpr int kHomeErrorSnackMs = 8000;

class HomeSnackbar : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Success, Error, Info, Notice };
    explicit HomeSnackbar(QWidget* parent);

    void showMessage(const QString& text, Kind kind, QColor background, int durationMs = 4000);
    QString text() const;
    Kind kind() const { return _kind; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _present(const QString& text, Kind kind, const QColor& background);
    void _place();
    QLabel* _label = nullptr;
    QToolButton* _close = nullptr;
    QColor _background;
    Kind _kind = Kind::Success;
};

}  // namespace vantrel
