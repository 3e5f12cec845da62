#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// How the chat reads an assistant's answer for display: navigation chips, hidden reference markers,
// bold runs and web addresses. Pure text work, no widget: the bubble builds its view from it.
namespace vantrel::chatmarkup {

// A tab id that names no tab: the boost screen shows its overview for it.
inline constexpr int kNoTab = -1;

// "[NAV:<decimal id>:<label>]": a chip that opens a tab of the boost screen.
struct NavMarker {
    std::optional<qint64> id;  // none: the number is beyond a signed 64-bit integer (an inert chip)
    QString label;

    bool operator==(const NavMarker&) const = default;
};

// The id a chip hands to the boost screen's tab selection, which takes an int: an id outside int's
// range becomes kNoTab instead of being cut down to some real tab (2^32 + 13 is not tab 13).
int navTargetTab(qint64 id);

struct AssistantText {
    QList<NavMarker> markers;  // in order of appearance
    QString displayed;         // the content without navigation and bare reference markers, trimmed

    bool operator==(const AssistantText&) const = default;
};

// An assistant answer as shown. The stored content keeps its markers; a user message is shown as
// typed and never goes through this.
AssistantText parseAssistantContent(const QString& content);

// One run of a bubble's text.
struct TextRun {
    enum class Kind { Plain, Bold, Link };
    Kind kind = Kind::Plain;
    QString text;             // Bold: without its asterisks
    std::optional<QUrl> url;  // Link: the address to open when the text is an http(s) address with a host

    bool operator==(const TextRun&) const = default;
};

// The text cut into runs, left to right: "**inner**" (at least one character, may span lines) is bold;
// "http://" or "https://" up to a blank, a line break, ']' or ')' is a link; the rest is plain.
QList<TextRun> textRuns(const QString& text);

// The runs as the rich text a label shows: every character escaped, line breaks kept, bold in weight
// 700, links underlined in `linkColor` ("#rrggbb") and pointing at their address.
QString richText(const QList<TextRun>& runs, const QString& linkColor);

}  // namespace vantrel::chatmarkup
