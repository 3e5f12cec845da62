#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// The processor, memory and disk figures of a formal WinSAT assessment, each at least 1, as the
// assessment file holds them (no conversion).
struct WinSatMetrics {
    double cpuMetric = 1.0;
    double memoryMetric = 1.0;
    double diskMetric = 1.0;
    bool operator==(const WinSatMetrics&) const = default;
};

// Runs the Windows System Assessment Tool's formal assessment and reads its newest usable result file.
// A damaged or unreadable file is skipped; only a folder that cannot be listed raises.
class WinSatParser {
public:
    static const QString kDataStoreFolder;  // C:\Windows\Performance\WinSAT\DataStore

    // "winsat formal -v" for at most 240 s, then the assessment it wrote, read as parseLatestFormal reads
    // the folder but among the files written since the run began only. None without reading any file
    // when it cannot start, runs out of time or exits with a code other than 0 (an assessment refused,
    // cancelled or failed), and where Windows facilities are off; none as well when it wrote no usable
    // file: an earlier assessment holds no figure of this run.
    static QCoro::Task<std::optional<WinSatMetrics>> runFormalAndParse(
        QString dataStoreFolder = kDataStoreFolder);
    // The newest of the 12 newest ".xml" files of the folder that is an assessment ("winsat" and
    // "winspr" in its text) with a figure above 0. None when the folder is missing or nothing qualifies;
    // raises std::runtime_error when the folder or a file's modification time cannot be read.
    static std::optional<WinSatMetrics> parseLatestFormal(const QString& dataStoreFolder = kDataStoreFolder);

    // The first key that gives a number, as key="n" or <key>n</key> (any case); 0 when none does.
    static double _extractMetric(const QString& text, const QStringList& keys);
    // The file's text whatever its encoding: UTF-16 by byte-order mark, UTF-8 with or without one,
    // else Latin-1. Raises std::runtime_error when the file cannot be read.
    static QString _readXmlRobust(const QString& path);
    static QString _decodeXmlBytes(const QByteArray& bytes);
    // Skips the two bytes of the byte-order mark and ignores a last odd byte.
    static QString _decodeUtf16(const QByteArray& bytes, bool littleEndian);
};

}  // namespace vantrel
