#include "app/common/reg_export_check.h"

#include <QStringDecoder>

#include <utility>

namespace vantrel {

namespace {

constexpr QStringView kHeader = u"Windows Registry Editor Version 5.00";

RegExportCheck refuse(QString why) {
    return {false, std::move(why)};
}

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView trimmedSpaces(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Bytes of a hex value: pairs of digits, commas and blanks (the wrapping reg applies).
bool isHexList(QStringView text) {
    for (const QChar c : text) {
        if (!isHexDigit(c) && c != u',' && !isSpace(c)) return false;
    }
    return true;
}

// Just past the closing quote of the quoted text that opens at `from`; -1 when it is not closed.
// A backslash takes the next character literally (\" and \\ are how reg writes them).
qsizetype endOfQuoted(QStringView line, qsizetype from) {
    for (qsizetype i = from + 1; i < line.size(); ++i) {
        if (line[i] == u'\\') {
            ++i;
            continue;
        }
        if (line[i] == u'"') return i + 1;
    }
    return -1;
}

enum class DataForm { Complete, Continued, Deletion, Invalid };

// The text after a value line's '='.
DataForm dataForm(QStringView data) {
    data = trimmedSpaces(data);
    if (data.startsWith(u'-')) return DataForm::Deletion;
    if (data.startsWith(u'"')) {
        const qsizetype end = endOfQuoted(data, 0);
        return end == data.size() ? DataForm::Complete : DataForm::Invalid;
    }
    if (data.startsWith(u"dword:")) {
        const QStringView digits = data.mid(6);
        if (digits.isEmpty() || digits.size() > 8) return DataForm::Invalid;
        for (const QChar c : digits) {
            if (!isHexDigit(c)) return DataForm::Invalid;
        }
        return DataForm::Complete;
    }
    QStringView bytes;
    if (data.startsWith(u"hex:")) {
        bytes = data.mid(4);
    } else if (data.startsWith(u"hex(")) {
        const qsizetype close = data.indexOf(u"):");
        if (close < 5) return DataForm::Invalid;
        for (const QChar c : data.mid(4, close - 4)) {
            if (!isHexDigit(c)) return DataForm::Invalid;
        }
        bytes = data.mid(close + 2);
    } else {
        return DataForm::Invalid;
    }
    if (bytes.endsWith(u'\\')) return isHexList(bytes.chopped(1)) ? DataForm::Continued : DataForm::Invalid;
    return isHexList(bytes) ? DataForm::Complete : DataForm::Invalid;
}

bool isUnderKey(QStringView section, QStringView key) {
    if (!section.startsWith(key, Qt::CaseInsensitive)) return false;
    return section.size() == key.size() || section[key.size()] == u'\\';
}

}  // namespace

QString regFullKeyName(QStringView key) {
    static const std::pair<QStringView, QStringView> kRoots[] = {
        {u"HKLM", u"HKEY_LOCAL_MACHINE"}, {u"HKCU", u"HKEY_CURRENT_USER"},   {u"HKCR", u"HKEY_CLASSES_ROOT"},
        {u"HKU", u"HKEY_USERS"},          {u"HKCC", u"HKEY_CURRENT_CONFIG"},
    };
    const qsizetype slash = key.indexOf(u'\\');
    const QStringView root = slash < 0 ? key : key.first(slash);
    for (const auto& [shortName, fullName] : kRoots) {
        if (root.compare(shortName, Qt::CaseInsensitive) == 0)
            return fullName.toString() + key.mid(root.size()).toString();
    }
    return key.toString();
}

RegExportCheck checkRegExport(QByteArrayView bytes, QStringView exportedKey) {
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE)
        return refuse(QStringLiteral("no UTF-16LE byte-order mark"));
    if (bytes.size() % 2 != 0) return refuse(QStringLiteral("odd number of bytes for UTF-16"));
    const QString key = regFullKeyName(exportedKey);
    if (key.isEmpty() || key.endsWith(u'\\')) return refuse(QStringLiteral("no key to check against"));

    QStringDecoder decode(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
    const QString text = decode(bytes.sliced(2));
    if (decode.hasError()) return refuse(QStringLiteral("not valid UTF-16"));

    const QStringView all(text);
    qsizetype pos = 0;
    int lineNumber = 0;
    bool inSection = false;
    bool continued = false;
    while (pos <= all.size()) {
        qsizetype end = all.indexOf(u'\n', pos);
        if (end < 0) end = all.size();
        QStringView line = all.mid(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (line.endsWith(u'\r')) line.chop(1);
        // Built only for a refusal: a large export has tens of thousands of lines.
        const auto where = [lineNumber] { return QStringLiteral(" (line %1)").arg(lineNumber); };

        if (lineNumber == 1) {
            if (trimmedSpaces(line) != kHeader) return refuse(QStringLiteral("no export header"));
            continue;
        }
        line = trimmedSpaces(line);
        if (continued) {
            const bool more = line.endsWith(u'\\');
            if (!isHexList(more ? line.chopped(1) : line) || line.isEmpty())
                return refuse(QStringLiteral("malformed continued value") + where());
            continued = more;
            continue;
        }
        if (line.isEmpty() || line.startsWith(u';')) continue;

        if (line.startsWith(u'[')) {
            if (line.startsWith(u"[-")) return refuse(QStringLiteral("key deletion") + where());
            if (!line.endsWith(u']')) return refuse(QStringLiteral("malformed section") + where());
            if (!isUnderKey(line.sliced(1, line.size() - 2), key))
                return refuse(QStringLiteral("section outside the exported key") + where());
            inSection = true;
            continue;
        }

        qsizetype nameEnd = -1;
        if (line.startsWith(u'@')) nameEnd = 1;
        if (line.startsWith(u'"')) nameEnd = endOfQuoted(line, 0);
        if (nameEnd < 0) return refuse(QStringLiteral("unexpected line") + where());
        if (!inSection) return refuse(QStringLiteral("value outside a section") + where());
        const QStringView rest = trimmedSpaces(line.sliced(nameEnd));
        if (!rest.startsWith(u'=')) return refuse(QStringLiteral("malformed value") + where());
        switch (dataForm(rest.sliced(1))) {
            case DataForm::Complete:
                break;
            case DataForm::Continued:
                continued = true;
                break;
            case DataForm::Deletion:
                return refuse(QStringLiteral("value deletion") + where());
            case DataForm::Invalid:
                return refuse(QStringLiteral("malformed value") + where());
        }
    }
    if (continued) return refuse(QStringLiteral("value continued past the end"));
    return {true, {}};
}

}  // namespace vantrel
