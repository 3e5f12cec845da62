#pragma once

// Files as Windows' own tools write them: UTF-16LE text after its byte-order mark (reg.exe's exports,
// NVIDIA Profile Inspector's profiles).
#include <QByteArray>
#include <QString>

namespace vantrel::testing {

// The text as UTF-16LE, after the byte-order mark FF FE unless `byteOrderMark` is false.
inline QByteArray utf16Le(const QString& text, bool byteOrderMark = true) {
    QByteArray bytes = byteOrderMark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// An export of one key ("HKLM\\…" or "HKCU\\…") with one value line, as reg.exe writes it: the hive
// spelled out, lines ended by CR LF.
inline QByteArray keyExport(const QString& key,
                            const QString& valueLine = QStringLiteral("\"Autre\"=dword:00000001")) {
    QString full = key;
    full.replace(QStringLiteral("HKLM\\"), QStringLiteral("HKEY_LOCAL_MACHINE\\"))
        .replace(QStringLiteral("HKCU\\"), QStringLiteral("HKEY_CURRENT_USER\\"));
    return utf16Le(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[") + full +
                   QStringLiteral("]\r\n") + valueLine + QStringLiteral("\r\n\r\n"));
}

}  // namespace vantrel::testing
