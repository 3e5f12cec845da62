#include "app/common/reg_export_check.h"

#include <QStringDecoder>
#include <QtEndian>

#include <utility>

namespace vantrel {

namespace {

constexpr QStringView kHeader = u"Windows Registry Editor Version 5.00";

RegExportCheck refuse(QString why) {
    return {false, std::move(why)};
}

// Character classes of the ASCII range, read from a plain table: the check runs over megabytes, and the
// loops below stay cheap even in a build without optimisation.
enum : unsigned char { kHexDigit = 1, kBlank = 2, kComma = 4 };
struct CharClasses {
    unsigned char of[128] = {};
};
constexpr CharClasses makeCharClasses() {
    CharClasses classes;
    for (int c = '0'; c <= '9'; ++c) classes.of[c] = kHexDigit;
    for (int c = 'a'; c <= 'f'; ++c) classes.of[c] = kHexDigit;
    for (int c = 'A'; c <= 'F'; ++c) classes.of[c] = kHexDigit;
    classes.of[int(' ')] = kBlank;
    classes.of[int('\t')] = kBlank;
    classes.of[int(',')] = kComma;
    return classes;
}
constexpr CharClasses kClasses = makeCharClasses();

// Whether every character of the text is of one of the classes.
bool allOf(QStringView text, unsigned char classes) {
    for (const char16_t *p = text.utf16(), *end = p + text.size(); p != end; ++p) {
        if (*p >= 128 || !(kClasses.of[*p] & classes)) return false;
    }
    return true;
}

QStringView trimmedSpaces(QStringView text) {
    const char16_t* begin = text.utf16();
    const char16_t* end = begin + text.size();
    while (begin != end && (*begin == u' ' || *begin == u'\t')) ++begin;
    while (end != begin && (end[-1] == u' ' || end[-1] == u'\t')) --end;
    return QStringView(begin, end);
}

// Bytes of a hex value: pairs of digits, commas and blanks (the wrapping reg applies).
bool isHexList(QStringView text) {
    return allOf(text, kHexDigit | kBlank | kComma);
}

// Just past the closing quote of the quoted text that opens at `from`; -1 when it is not closed.
// A backslash takes the next character literally (\" and \\ are how reg writes them).
qsizetype endOfQuoted(QStringView line, qsizetype from) {
    const char16_t* begin = line.utf16();
    const char16_t* end = begin + line.size();
    for (const char16_t* p = begin + from + 1; p < end; ++p) {
        if (*p == u'\\') {
            ++p;
            continue;
        }
        if (*p == u'"') return p - begin + 1;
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
        if (digits.isEmpty() || digits.size() > 8 || !allOf(digits, kHexDigit)) return DataForm::Invalid;
        return DataForm::Complete;
    }
    QStringView bytes;
    if (data.startsWith(u"hex:")) {
        bytes = data.mid(4);
    } else if (data.startsWith(u"hex(")) {
        const qsizetype close = data.indexOf(u"):");
        if (close < 5 || !allOf(data.sliced(4, close - 4), kHexDigit)) return DataForm::Invalid;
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

    // Read in place where the machine's order is the file's: a large export is not copied once more.
    QString decoded;
    QStringView all;
    const bool aligned = reinterpret_cast<quintptr>(bytes.data()) % alignof(char16_t) == 0;
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN && aligned) {
        all = QStringView(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else {
        // The first mark is sliced off above; one more must stay in the text, as it does when the bytes
        // are read in place, so that both readings give one verdict.
        QStringDecoder decode(QStringConverter::Utf16LE,
                              QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        decoded = decode(bytes.sliced(2));
        all = decoded;
    }
    if (all.startsWith(u'\uFEFF')) return refuse(QStringLiteral("a second byte-order mark"));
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
        // An importer that ends a line at a lone carriage return would read what follows it as a line
        // of its own, where this check saw the rest of a comment or of a value.
        if (line.contains(u'\r'))
            return refuse(QStringLiteral("carriage return inside a line (line %1)").arg(lineNumber));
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
