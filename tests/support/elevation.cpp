/*
 * Recovers the elevated command from a launcher script, then acts out its digest check on the real
 * file. Both steps find their values by matching the exact wording of the generated PowerShell, so
 * a change to that wording must be followed in the patterns here.
 */
#include "tests/support/elevation.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace vantrel::testing {

namespace {

// What PowerShell reads back from a single-quoted string: any of its quote characters, doubled, is one.
QString unquote(QString text) {
    // The backreference asks for the same character twice: it''s becomes it's, while two different
    // quote characters side by side stay as they are.
    static const QRegularExpression doubled(QStringLiteral("(['\u2018\u2019\u201A\u201B])\\1"));
    return text.replace(doubled, QStringLiteral("\\1"));
}

// Gives the first group, or an empty string when nothing matches, which callers take as missing.
QString capture(const QString& text, const QString& pattern) {
    const QRegularExpression re(pattern);
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

std::optional<ElevatedStart> elevatedStartOf(const QString& launcherScript) {
    const QString encoded =
        capture(launcherScript, QStringLiteral("'-EncodedCommand',\\s*'([A-Za-z0-9+/=]+)'"));
    if (encoded.isEmpty()) return std::nullopt;
    const QByteArray utf16 = QByteArray::fromBase64(encoded.toLatin1());
    ElevatedStart start;
    // The encoded command is UTF-16, two bytes a unit, hence half the byte count.
    start.bootstrap =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
    // Group 1 is the whole quoted content and group 2 one quote character, which \2 wants doubled.
    // A capturing group placed before this piece would shift both numbers.
    const QString quoted =
        QStringLiteral("'((?:[^'\u2018\u2019\u201A\u201B]|(['\u2018\u2019\u201A\u201B])\\2)*)'");
    start.scriptPath =
        unquote(capture(start.bootstrap, QStringLiteral("ReadAllBytes\\(") + quoted + QStringLiteral("\\)")));
    start.digest = capture(start.bootstrap, QStringLiteral("-cne '([0-9a-f]{64})'"));
    start.refusalPath =
        unquote(capture(start.bootstrap, QStringLiteral("Set-Content -LiteralPath ") + quoted));
    if (start.scriptPath.isEmpty() || start.digest.isEmpty() || start.refusalPath.isEmpty())
        return std::nullopt;
    return start;
}

std::optional<QString> playElevatedStart(const ElevatedStart& start) {
    QFile file(start.scriptPath);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // A file that is missing, unreadable or empty leaves no bytes and is refused like one with the
    // wrong digest.
    if (bytes.isEmpty() || digest != start.digest) {
        const QString refusal =
            capture(start.bootstrap, QStringLiteral("-Value '((?:[^']|'')*)' -Encoding utf8\\n  exit 3"));
        QFile out(start.refusalPath);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(QByteArray("\xEF\xBB\xBF") + unquote(refusal).toUtf8());
        return std::nullopt;
    }
    // The digest was taken over the raw bytes, byte-order mark included; the mark is dropped only
    // from the text handed back.
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

}  // namespace vantrel::testing
