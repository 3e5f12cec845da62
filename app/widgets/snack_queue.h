#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

namespace vantrel {

// How a window paces its message bars. Every bar of a window (the boost screen's, the message area's,
// the home screen's) takes its turn in the window's one line: a message asked while another is shown
// waits, in the order asked, for its full time; none is lost while the window stays open.
// - The same message (text and colour) asked again right behind itself is not shown twice: when it is the
//   one on screen its time starts again, when it is the last one waiting the copy is dropped.
// - A burst is read faster, not cut: while more than kSnackBacklogToHurry messages wait, the one coming
//   up stays kSnackHurriedMs at most. Beyond kSnackMaxWaiting waiting messages (a runaway loop, not a
//   user) the newest is dropped.
// - A lasting message (an error) is never hurried: it stays its full time, and after that for as long as
//   nothing else waits, until the user closes its bar. A message asked then takes its place at once.
// - Hiding or closing the window drops what waits and the bar shown, quietly.
inline constexpr int kSnackBacklogToHurry = 3;
inline constexpr int kSnackHurriedMs = 1200;
inline constexpr int kSnackMaxWaiting = 50;

struct SnackRequest {
    QString text{};
    int durationMs = 0;
    // With the text, what makes two requests the same message.
    QColor background{};
    // Stays after its time until closed or until another message needs the line (see above).
    bool lasting = false;
    // Makes and shows the bar when the message's turn comes, or gives null when the place it was meant
    // for is gone (the message is then skipped). When its time is up the queue closes the bar: a bar
    // made for one message sets Qt::WA_DeleteOnClose, a lasting one just hides.
    std::function<QWidget*()> present{};
};

// Puts the request in the line of the window `anchor` belongs to; false when there is no anchor.
bool queueSnack(QWidget* anchor, SnackRequest request);
// How many messages wait behind the one shown in the window of `anchor`.
int snacksWaiting(const QWidget* anchor);

}  // namespace vantrel
