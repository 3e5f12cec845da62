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
// - Hiding or closing the window drops what waits and the bar shown, quietly, except lasting messages:
//   an error the user has not read yet waits with the window (sent to the tray, say) and has its whole
//   time again when the window comes back.
// - A message may belong to a part of the window (a tab): dropSnacksOutside takes it away, shown or
//   waiting, when that part leaves, so it never reads as the next part's.
inline constexpr int kSnackBacklogToHurry = 3;
inline constexpr int kSnackHurriedMs = 1200;
inline constexpr int kSnackMaxWaiting = 50;
// How fast a message is read, for readingTimeMs: a glance to find the bar, then each word.
inline constexpr int kSnackGlanceMs = 1500;
inline constexpr int kSnackMsPerWord = 330;

struct SnackRequest {
    QString text{};
    int durationMs = 0;
    // With the text, what makes two requests the same message.
    QColor background{};
    // Stays after its time until closed or until another message needs the line (see above).
    bool lasting = false;
    // The part of the window the message belongs to (a tab's name), or empty for the whole window.
    QString scope{};
    // Makes and shows the bar when the message's turn comes, or gives null when the place it was meant
    // for is gone (the message is then skipped). When its time is up the queue closes the bar: a bar
    // made for one message sets Qt::WA_DeleteOnClose, a lasting one just hides.
    std::function<QWidget*()> present{};
};

// Puts the request in the line of the window `anchor` belongs to; false when there is no anchor.
bool queueSnack(QWidget* anchor, SnackRequest request);
// How many messages wait behind the one shown in the window of `anchor`.
int snacksWaiting(const QWidget* anchor);
// The time a user needs to read `text` (a glance, then about 180 words a minute), never under `floorMs`:
// a long error must not leave mid-sentence.
int readingTimeMs(const QString& text, int floorMs);
// The user closed `bar`, the one shown in its window's line: the next message comes up. A bar deleted
// on closing needs not call it.
void snackClosed(QWidget* bar);
// Drops every message of the window of `anchor` that belongs to a part other than `keptScope`, the one on
// screen included; messages of the whole window stay.
void dropSnacksOutside(QWidget* anchor, const QString& keptScope);
// Drops every message of the window of `anchor` that says `text`, the one on screen included: what it
// said no longer holds (a session expired, then signed in again).
void dropSnacksSaying(QWidget* anchor, const QString& text);

}  // namespace vantrel
