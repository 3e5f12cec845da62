#pragma once

#include "app/common/read_failure.h"

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

// The rows of the tabs that switch Windows settings, services and startup programs, and run repairs:
// one look for every switch and action of those tabs, built on the shared view parts.
namespace vantrel::boostview {

// State colours of those rows.
inline const QColor kStateGreen{0x4A, 0xDE, 0x80};
inline const QColor kStateAmber{0xFB, 0xBF, 0x24};
inline const QColor kStateBlue{0x60, 0xA5, 0xFA};
inline const QColor kStateGrey{0x9C, 0xA3, 0xAF};

// One line of text that asks for its full width and, given less, cuts it with an ellipsis down to almost
// nothing; fullText() keeps it whole. (ElidedLabel in view_parts.h takes no width of its own.)
class ShrinkingLabel : public QLabel {
    Q_OBJECT
public:
    ShrinkingLabel(QString text, double pixelSize, const QColor& color, int weight = QFont::Normal,
                   QWidget* parent = nullptr);
    QString fullText() const { return _full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _full;
};

// A row that is one tap target: pointer cursor, a light highlight under the pointer, its tool-tip after
// the pointer rests 400 ms. Without a tap action it is inert: no cursor, no highlight, no call.
// Callers put their content into row().
class TapRow : public QWidget {
    Q_OBJECT
public:
    TapRow(QString tooltip, std::function<void()> onTap, QWidget* parent = nullptr);
    QHBoxLayout* row() const { return _row; }
    bool inert() const { return !_onTap; }
    bool hovered() const { return _hovered; }
    // A resting background (the settings rows); transparent by default (rows inside a list panel).
    void setRestingBackground(const QColor& color) { _resting = color; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString _tooltip;
    std::function<void()> _onTap;
    QHBoxLayout* _row;
    QTimer _tipTimer;
    QColor _resting = Qt::transparent;
    bool _hovered = false;
};

// A small rounded state label: the text in the colour over a tint of it, with a dot before it when
// asked. The text label is named "<objectName>Text".
QWidget* _statusPill(const QString& text, const QColor& color, bool dot, const QString& objectName,
                     QWidget* parent = nullptr);

// A square tile of the icon in the colour over a tint of it.
QLabel* _iconTile(const QIcon& icon, const QColor& color, int size, QWidget* parent = nullptr);

// A small caption over a list, shown in capitals ("TOP CONSOMMATEURS RAM"); the text stays as given.
QLabel* _caption(const QString& text, const QColor& color, QWidget* parent = nullptr);

// A Windows setting as a row that is one tap target. Shows the icon, title and subtitle and at the right
// its state pill ("ACTIVÉ" / "DÉSACTIVÉ"); a tap calls onChanged with the opposite of value, and the
// caller redraws once the change is made. With `recommended`, a badge under the subtitle says whether
// the value is the one recommended for games, and the "ACTIVÉ" pill is green only when it is. A value
// that could not be read shows as unknown ("—", "Lecture impossible"); a tap on it calls onUnknown (the
// caller reads the setting again and says what came of it), never onChanged.
struct ToggleRowArgs {
    QString title;
    QString subtitle;
    QIcon icon;
    std::optional<bool> value;
    QString description;  // the tool-tip
    std::function<void(bool)> onChanged;
    std::optional<bool> recommended;
    std::function<void()> onUnknown = {};
};
QWidget* _toggleRow(const ToggleRowArgs& args, QWidget* parent = nullptr);

// A row of a card whose state could not be read, and why.
struct UnreadRow {
    QString title;
    ReadFailure failure;
};
// What a card says under its rows about those it could not read, so the cause shows without a tap: each
// cause once, naming the rows it stopped unless it stopped every row of the card ("Lecture impossible :
// PowerShell n'a pas pu être lancé (le programme est introuvable)."), then `retry` where asking again can
// help one of them. Empty when every row was read.
QString _unreadRowsText(const QList<UnreadRow>& unread, int rowCount, const QString& retry = {});
// That text as a wrapped line in the danger tone, named "unreadRowsNote"; null when there is none.
QLabel* _unreadRowsNote(const QList<UnreadRow>& unread, int rowCount, const QString& retry,
                        QWidget* parent = nullptr);

// A repair action as a row that is one tap target: icon, title, subtitle, a small blue tag, a play
// arrow. Inert while `inert` holds (another action owns the machine, the cleaner for example).
struct CleanRowArgs {
    QString title;
    QString subtitle;
    QIcon icon;
    QString description;  // the tool-tip
    QString tag;
    std::function<void()> onTap;
    bool inert = false;
};
QWidget* _cleanRow(const CleanRowArgs& args, QWidget* parent = nullptr);

// The scrolling body of a tab whose content is rebuilt from its state: a rebuild keeps the reader's
// place in the list.
class TabScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit TabScrollView(const QString& objectName, QWidget* parent = nullptr);
    // Replaces the content (the old one is deleted later) and scrolls back to where the reader was.
    void setContent(QWidget* content);

private:
    int _restoreTo = -1;
};

// A tab whose top part (header, switches) stays in place over a scrolling body; both are rebuilt from
// the tab's state. The top part keeps its right edge in line with the body's content whether or not
// the body shows its scroll bar.
class FixedTopTab : public QWidget {
    Q_OBJECT
public:
    explicit FixedTopTab(const QString& objectName, QWidget* parent = nullptr);
    // Replaces the top part; its layout's margins are the tab's (24 on each side).
    void setTop(QWidget* top);
    TabScrollView* body() const { return _body; }

private:
    void alignTop();
    QWidget* _top = nullptr;
    TabScrollView* _body;
};

// A tab's whole area as its loading line, centred.
QWidget* _tabLoader(const QString& message, const QString& objectName, QWidget* parent = nullptr);

// A centred dimmed text where a list would be ("Aucune entrée trouvée.").
QWidget* _emptyText(const QString& text, const QString& objectName, QWidget* parent = nullptr);
// The same place saying, in the danger tone, that the list could not be read; its label carries the
// property "unreadable".
QWidget* _unreadableText(const QString& text, const QString& objectName, QWidget* parent = nullptr);

}  // namespace vantrel::boostview
