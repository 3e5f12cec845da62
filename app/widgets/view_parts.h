#pragma once

#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/palette.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

// The view parts every boost tab builds from, so its tabs share one look and one feedback channel.
// Colours, labels and icons come from the kit's own headers (palette.h, labels.h, icons.h).
namespace vantrel::boostview {

// The scroll area a tab is: frameless, no horizontal bar, transparent over the screen. The rule names
// the area, its viewport and its content, so nothing inside inherits it.
void setUpTabScroll(QScrollArea* area, const QString& areaName, const QString& viewportName,
                    const QString& contentName);

// A tab's page: the content widget with the column a tab lays out in (24 at the sides), the tab's
// header on top when one is given.
struct TabPageArgs {
    QString objectName{};  // the content's
    int top = 22;
    int bottom = 24;
    int spacing = 12;
    QWidget* header = nullptr;
};
struct TabPage {
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
};
TabPage tabPage(const TabPageArgs& args, QWidget* parent = nullptr);
// The same column laid on a widget that already exists (a tab that is its own page); the object name
// is left as the widget has it.
QVBoxLayout* tabColumn(QWidget* page, const TabPageArgs& args);
// The widest a tab's column grows: on a wider page it stays this wide, centred, its sides growing.
inline constexpr int kTabColumnMaxWidth = 1200;
// Keeps `reserve` pixels clear at the right of a page laid out by tabColumn (for a scroll bar that
// stands beside the page but not beside the content it lines up with). False for any other widget.
bool setTabColumnReserve(QWidget* page, int reserve);

// The header row that opens every tab: a tinted 30 x 30 icon tile, the title over the subtitle.
QWidget* _tabHeader(const QString& title, const QString& subtitle, const QIcon& icon, const QColor& color,
                    QWidget* parent = nullptr);

// A dark rounded panel with an icon/title/subtitle header and the child 14 below it. Takes the child,
// and the trailing part (a count, a button) shown at the right of the header when given.
struct CardArgs {
    QWidget* child = nullptr;
    QColor color;
    QIcon icon;
    QString subtitle;
    QString title;
    QWidget* trailing = nullptr;
};
QWidget* _card(const CardArgs& args, QWidget* parent = nullptr);

// A card of one tone: dark fill, a thin border in the colour, an inner margin of 16. Its layout is a
// QVBoxLayout (spacing 12) the caller fills; the colour is kept as the "tone" property.
QFrame* _outlinedCard(const QColor& color, QWidget* parent = nullptr);

// A tinted banner with 12 below it; without an icon it shows the information outline.
QWidget* _infoBanner(const QIcon& icon, const QString& text, const QColor& color, QWidget* parent = nullptr);
QWidget* _infoBanner(const QString& text, const QColor& color, QWidget* parent = nullptr);

// A compact button: background, hover background with a thin border, tool-tip after 400 ms. With no
// onTap it still shows its hover colours but does nothing (callers pass none while their action runs).
struct HoverBtnArgs {
    QColor bg;
    QColor fg;
    QColor hoverBg;
    QIcon icon;
    QString label;
    std::function<void()> onTap;
    QString tooltip;
    double radius = 8;  // half the height makes a round button
};
QWidget* _hoverBtn(const HoverBtnArgs& args, QWidget* parent = nullptr);

// A label-value line; stacked rows align their values (label column 90 wide).
QWidget* _netRow(const QString& label, const QString& value, QWidget* parent = nullptr);

// "dd/MM/yyyy HH:mm" from the date-time's own fields, no zone conversion, year written in full.
QString _fmtDate(const QDateTime& date);
// The shared byte-size text (o, Ko, Mo, Go).
QString _formatBytesLocal(qint64 bytes);

// A spinning ring and a dimmed message, shown while a tab's data loads.
class Loader : public QWidget {
    Q_OBJECT
public:
    explicit Loader(QString message, QWidget* parent = nullptr);
    QString message() const { return _message; }

private:
    QString _message;
};

// Rebuilds its content from builder(hovered) whenever the pointer enters or leaves it.
class HoverBuilder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(bool hovered)>;
    explicit HoverBuilder(Builder builder, QWidget* parent = nullptr);
    bool hovered() const { return _hovered; }
    // Builds the content again, for a change that is not the pointer's.
    void rebuild();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Builder _builder;
    bool _hovered = false;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
};

// An on/off switch: a pill-shaped track in the colour while on, a round knob; a click flips it and
// calls onToggled with the new value. A disabled switch is dimmed and ignores clicks.
class ToggleSwitch : public QWidget {
    Q_OBJECT
public:
    ToggleSwitch(bool on, QColor color, std::function<void(bool)> onToggled, QWidget* parent = nullptr);
    bool isOn() const { return _on; }
    // Shows a value without calling onToggled (a value read back from the system, say).
    void setOn(bool on);
    // Shows that the value could not be read: neither side, the knob in the middle. A click then turns
    // it on. setOn shows a value again.
    void setUnknown();
    bool isKnown() const { return _known; }
    // For a value the system holds: a click asks for the other side (onToggled) and the switch stays as
    // it is until the owner shows the answer read back with setOn or setUnknown.
    void setShowsOnlyAnswers(bool answersOnly) { _answersOnly = answersOnly; }
    void setColor(const QColor& color);
    QSize sizeHint() const override { return QSize(38, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void sayState();

    bool _on;
    bool _known = true;
    bool _answersOnly = false;
    QColor _color;
    std::function<void(bool)> _onToggled;
};

// A thin rounded bar: the part `value` (0..1) of it filled with the colour, or, without a value, a
// segment sweeping across while something of unknown length runs.
class ThinBar : public QWidget {
    Q_OBJECT
public:
    ThinBar(std::optional<double> value, QColor color, int height = 4, QWidget* parent = nullptr);
    std::optional<double> value() const { return _value; }
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<double> _value;
    QColor _color;
    QTimer* _sweep = nullptr;
    int _phase = 0;
};

// A clickable rounded surface: a faint fill and hairline that brighten under the pointer (150 ms), and
// an action on a left click. Its layout is the caller's.
class HoverRow : public QFrame {
    Q_OBJECT
public:
    HoverRow(std::function<void()> onClick, double radius, QWidget* parent = nullptr);
    bool hovered() const { return _hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool on);

    std::function<void()> _onClick;
    double _radius;
    bool _hovered = false;
    QVariantAnimation* _fade = nullptr;
};

// A one-line label that cuts its text with an ellipsis to the width it gets; text() stays whole.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, double pixelSize, const QColor& color, int weight = QFont::Normal,
                Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode _mode;
};

// The boost screen's snackbar: floating at the bottom of the window, neutral dark for 2 s, or the error
// red for a step that failed. An error has a close button and stays at least kErrorSnackMs (longer when
// its text takes longer to read, readingTimeMs), then until the user closes it or another message needs
// the place: a failure is never gone before it was read. A message asked while another is shown waits
// its turn (snack_queue.h); one with a `scope` goes when that part of the window does (dropSnacksOutside).
enum class SnackTone { Neutral, Error };
inline constexpr int kNeutralSnackMs = 2000;
inline constexpr int kErrorSnackMs = 8000;
void showSnack(QWidget* anchor, const QString& message, SnackTone tone = SnackTone::Neutral,
               const QString& scope = QString());
// Marks a row of actions the snackbar must not cover: while the row shows, snacks rise above it.
void keepClearOfSnacks(QWidget* actions);

}  // namespace vantrel::boostview
