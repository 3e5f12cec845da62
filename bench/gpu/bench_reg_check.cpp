// A GPU restore checks each registry export in the application before the elevated import; the export
// of the GraphicsDrivers key is the large one (a section per display configuration). This times the
// check on a 5 MB UTF-16 export shaped like it. Aim: well under 50 ms.
//
// Run: build/linux/bin/bench_reg_check [runs]
#include "app/common/reg_export_check.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// What reg export writes for GraphicsDrivers: many configuration subkeys, each with a few DWORD values,
// texts and binary values wrapped over lines of 80 columns.
QByteArray graphicsDriversExport(qsizetype targetBytes) {
    const QString key =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[") + key +
                   QStringLiteral("]\r\n\"HwSchMode\"=dword:00000002\r\n\"TdrDelay\"=dword:0000000a\r\n\r\n");
    QString binary = QStringLiteral("\"EDID\"=hex:");
    for (int i = 0; i < 128; ++i) {
        binary += QStringLiteral("%1,").arg(i % 256, 2, 16, QLatin1Char('0'));
        if (i % 25 == 24) binary += QStringLiteral("\\\r\n  ");
    }
    binary += QStringLiteral("00\r\n");
    for (int n = 0; text.size() * 2 < targetBytes; ++n) {
        text += QStringLiteral("[") + key +
                QStringLiteral("\\Configuration\\MSI3CA7_1A_07E4_5C^%1\\00\\00]\r\n")
                    .arg(n, 8, 16, QLatin1Char('0')) +
                QStringLiteral(
                    "\"Scaling\"=dword:00000004\r\n\"Stride\"=dword:00001e00\r\n"
                    "\"PrimSurfSize.cx\"=dword:00000a00\r\n\"PrimSurfSize.cy\"=dword:000005a0\r\n"
                    "\"Timestamp\"=hex(b):5a,12,9c,3e,01,00,00,00\r\n"
                    "\"Description\"=\"Écran \\\"principal\\\" — 2560 x 1440\"\r\n") +
                binary + QStringLiteral("\r\n");
    }
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(text.size() * 2 + 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const QByteArray bytes = graphicsDriversExport(5 * 1024 * 1024);
    const QString key = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const vantrel::RegExportCheck check = vantrel::checkRegExport(bytes, key);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        if (!check.accepted) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(check.reason));
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("registry export check, %.1f MiB UTF-16, %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n",
                bytes.size() / 1048576.0, runs, ms.front(), ms[ms.size() / 2], ms.back());
    return 0;
}
