/*
 * Turns an assistant's answer into text and links a label can show, in steps that keep no state
 * between calls. parseAssistantContent() collects the navigation markers and strips them from the
 * text along with bare references; textRuns() cuts a text into plain, bold and link runs;
 * richText() writes those runs as HTML. Text reaches the HTML only through escaped(), and an
 * address becomes an href only when webAddress() gave a URL for it. The patterns are compiled
 * once, on first use.
 */
#include "app/screens/boost/tabs/chat/chat_markup.h"

#include "app/common/web_address.h"

#include <QRegularExpression>

#include <limits>

namespace vantrel::chatmarkup {

namespace {

// '.' stops at a line break: a label never crosses one.
const QRegularExpression& navPattern() {
    // The label is matched lazily and so ends at the first ']' after its first character:
    // "[NAV:13:Benchmark]" gives "13" and "Benchmark". A signed id such as "-1" does not match and
    // stays in the text.
    static const QRegularExpression pattern(QStringLiteral(R"(\[NAV:(\d+):(.+?)\])"));
    return pattern;
}

const QRegularExpression& referencePattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(\[\d+\])"));
    return pattern;
}

// The groups tell the caller which form matched: 1 and 2 for a markdown link's text and address, 3
// for bold, none for a bare address. Renumbering them breaks textRuns(). The option lets '.' cross
// line breaks, which is what allows bold over several lines.
const QRegularExpression& runPattern() {
    // A markdown link "[text](address)" first: its address is inside the brackets' reach of a bare one.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\[([^\[\]\n]+)\]\(([^()\s]+)\)|\*\*(.+?)\*\*|https?://[^\s\]\)]+)"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QString escaped(const QString& text) {
    // Escaping comes first: done the other way round, the "<br>" tags would be escaped too and
    // shown as text.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

}  // namespace

int navTargetTab(qint64 id) {
    // Both ends of int's range pass: 2147483647 is returned as it is, 2147483648 gives kNoTab.
    // Whether a tab with that id exists is not checked here.
    if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max()) return kNoTab;
    return int(id);
}

AssistantText parseAssistantContent(const QString& content) {
    AssistantText result;
    auto it = navPattern().globalMatch(content);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const qint64 id = match.captured(1).toLongLong(&ok, 10);
        result.markers.append({ok ? std::optional<qint64>(id) : std::nullopt, match.captured(2)});
    }
    // The markers were read from the untouched content above; only this copy loses them. Blanks
    // around a removed marker stay, so "Go [NAV:3:x] now" keeps two spaces in the middle; only the
    // two ends are trimmed.
    QString text = content;
    text.remove(navPattern());
    text.remove(referencePattern());
    result.displayed = text.trimmed();
    return result;
}

QList<TextRun> textRuns(const QString& text) {
    QList<TextRun> runs;
    // The end of the last match. What lies between it and the next match becomes a plain run: "a
    // **b** c" matches from 2 to 7 and gives plain "a ", bold "b", plain " c". An empty text gives
    // no run.
    qsizetype at = 0;
    auto it = runPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > at)
            runs.append({TextRun::Kind::Plain, text.mid(at, match.capturedStart() - at), std::nullopt});
        // capturedStart() is -1 for a group that took no part in the match.
        if (match.capturedStart(1) >= 0) {
            // Its text as the link, for a web address only: any other scheme (javascript:, file:, a
            // program's handler) stays the text it was, and never reaches the opener.
            if (const std::optional<QUrl> url = webAddress(match.captured(2)))
                runs.append({TextRun::Kind::Link, match.captured(1), url});
            else
                runs.append({TextRun::Kind::Plain, match.captured(0), std::nullopt});
        } else if (match.capturedStart(3) >= 0) {
            runs.append({TextRun::Kind::Bold, match.captured(3), std::nullopt});
        } else {
            // Stays a link run even when webAddress() gives no URL; richText() then draws it in
            // the link style without an anchor.
            const QString address = match.captured(0);
            runs.append({TextRun::Kind::Link, address, webAddress(address)});
        }
        at = match.capturedEnd();
    }
    if (at < text.size()) runs.append({TextRun::Kind::Plain, text.mid(at), std::nullopt});
    return runs;
}

QString richText(const QList<TextRun>& runs, const QString& linkColor) {
    QString html;
    for (const TextRun& run : runs) {
        switch (run.kind) {
            case TextRun::Kind::Plain:
                html += escaped(run.text);
                break;
            case TextRun::Kind::Bold:
                html += QStringLiteral("<b style=\"font-weight:700\">") + escaped(run.text) +
                        QStringLiteral("</b>");
                break;
            case TextRun::Kind::Link: {
                const QString style = QStringLiteral("color:") + linkColor.toHtmlEscaped() +
                                      QStringLiteral(";text-decoration:underline");
                if (run.url) {
                    // Percent-encoding makes the address plain ASCII, then HTML escaping turns '&'
                    // into "&amp;" and any quote into an entity, so the address cannot end the
                    // attribute it stands in.
                    html += QStringLiteral("<a href=\"") +
                            run.url->toString(QUrl::FullyEncoded).toHtmlEscaped() +
                            QStringLiteral("\" style=\"") + style + QStringLiteral("\">") +
                            escaped(run.text) + QStringLiteral("</a>");
                } else {
                    html += QStringLiteral("<span style=\"") + style + QStringLiteral("\">") +
                            escaped(run.text) + QStringLiteral("</span>");
                }
                break;
            }
        }
    }
    return html;
}

}  // namespace vantrel::chatmarkup
