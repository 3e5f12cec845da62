/*
 * Turns WinSAT's result files into three figures by matching patterns in their text, without an
 * XML parser. Both public entry points end in parseNewest: runFormalAndParse first runs the tool
 * and passes a start time that shuts out older files, while parseLatestFormal passes none.
 * parseNewest lists the folder, sorts the files by modification time and gives them in turn to
 * _readXmlRobust for decoding and to _extractMetric, once per figure. The first file that
 * qualifies ends the search. Calls share nothing but the constant key lists.
 */
#include "app/services/benchmark/winsat_parser.h"

#include "app/services/benchmark/benchmark_tools.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNewestFiles = 12;

// Order matters in these lists: _extractMetric tries the keys from left to right, so an earlier
// key wins even when a later one stands first in the file.
const QStringList kCpuKeys{QStringLiteral("ProcessorsPerSecond"), QStringLiteral("CpuScore"),
                           QStringLiteral("CPUScore")};
const QStringList kMemoryKeys{QStringLiteral("Bandwidth"), QStringLiteral("MemoryBandwidth"),
                              QStringLiteral("MemoryScore")};
const QStringList kDiskKeys{QStringLiteral("SequentialRead"), QStringLiteral("AvgRead"),
                            QStringLiteral("DiskScore")};

fs::path toPath(const QString& path) {
    // Going through UTF-16 keeps accented folder names intact on Windows, where a narrow string
    // would be read in the system's code page.
    return fs::path(path.toStdU16String());
}

[[noreturn]] void raise(const char* what, const fs::path& path, const std::error_code& error) {
    throw std::runtime_error(
        std::string(what) + ' ' +
        QDir::toNativeSeparators(QString::fromStdU16String(path.u16string())).toStdString() + " (" +
        error.message() + ")");
}

// The time is read once, while listing, so the sort compares fixed values even if a file is
// written to meanwhile.
struct Candidate {
    fs::path path;
    fs::file_time_type modified;
};

std::optional<double> parseNumber(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The newest usable assessment among the newest files, or among those written since `since` only.
std::optional<WinSatMetrics> parseNewest(const QString& dataStoreFolder,
                                         std::optional<fs::file_time_type> since) {
    const fs::path folder = toPath(dataStoreFolder);
    std::error_code error;
    if (!fs::is_directory(folder, error)) return std::nullopt;

    std::vector<Candidate> candidates;
    fs::directory_iterator it(folder, error);
    if (error) raise("impossible de lister", folder, error);
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) raise("impossible de lister", folder, error);
        // A separate error code: an entry whose type cannot be read counts as not a regular file
        // and is skipped, without touching the code that the loop checks for listing failures.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        if (!QString::fromStdU16String(it->path().u16string()).toLower().endsWith(QLatin1String(".xml")))
            continue;
        const fs::file_time_type modified = it->last_write_time(error);
        if (error) raise("impossible de lire la date de", it->path(), error);
        // A file dated exactly at the limit is kept; only strictly older ones are dropped.
        if (since && modified < *since) continue;
        candidates.push_back({it->path(), modified});
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // running its own check again. Without this test, a listing cut short would pass for a
    // complete one.
    if (error) raise("impossible de lister", folder, error);

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    // The cut must follow the sort, or it would keep whichever files the system listed first. With
    // 15 candidates, the three oldest are never opened, even when none of the other 12 is usable.
    if (candidates.size() > kNewestFiles) candidates.resize(kNewestFiles);

    for (const Candidate& candidate : candidates) {
        QString text;
        try {
            text = WinSatParser::_readXmlRobust(QString::fromStdU16String(candidate.path.u16string()));
        } catch (const std::exception&) {
            continue;
        }
        const QString lower = text.toLower();
        if (!lower.contains(QLatin1String("winsat")) || !lower.contains(QLatin1String("winspr"))) continue;
        const double cpu = WinSatParser::_extractMetric(text, kCpuKeys);
        const double memory = WinSatParser::_extractMetric(text, kMemoryKeys);
        const double disk = WinSatParser::_extractMetric(text, kDiskKeys);
        // One figure above 0 is enough for the file to count, and the missing ones are then raised
        // to 1. For example, 8.4, 0 and 0 give 8.4, 1 and 1.
        if (cpu <= 0 && memory <= 0 && disk <= 0) continue;
        return WinSatMetrics{std::max(cpu, 1.0), std::max(memory, 1.0), std::max(disk, 1.0)};
    }
    return std::nullopt;
}

}  // namespace

const QString WinSatParser::kDataStoreFolder = QStringLiteral("C:\\Windows\\Performance\\WinSAT\\DataStore");

// The folder is taken by value because the coroutine still needs it after the wait, when a
// caller's string might be gone.
QCoro::Task<std::optional<WinSatMetrics>> WinSatParser::runFormalAndParse(QString dataStoreFolder) {
    using namespace std::chrono_literals;
    // The folder keeps every earlier assessment: only a file this run wrote holds its figures. A little
    // slack before the start, for a file system that rounds its times.
    const fs::file_time_type started = fs::file_time_type::clock::now() - 2s;
    const QStringList arguments{QStringLiteral("formal"), QStringLiteral("-v")};
    const std::optional<BenchmarkService::ToolRun> run =
        co_await BenchmarkService::_runToolWithCode(QStringLiteral("winsat"), arguments, 240s);
    if (!run) co_return std::nullopt;
    // WinSAT exits with 0 only once the assessment completed; any other code is one refused (no
    // administrator rights), cancelled or failed, which wrote no new figures.
    if (run->exitCode != 0) {
        qDebug().noquote() << "[Benchmark] WinSAT's assessment did not complete, exit code" << run->exitCode;
        co_return std::nullopt;
    }
    co_return parseNewest(dataStoreFolder, started);
}

std::optional<WinSatMetrics> WinSatParser::parseLatestFormal(const QString& dataStoreFolder) {
    return parseNewest(dataStoreFolder, std::nullopt);
}

double WinSatParser::_extractMetric(const QString& text, const QStringList& keys) {
    // Digits with an optional decimal part, such as 8 or 8.4. A sign, an exponent or a decimal
    // comma makes the pattern fail, and the search goes on to the next form or key.
    const QString number = QStringLiteral("([0-9]+(?:\\.[0-9]+)?)");
    for (const QString& key : keys) {
        const QString escaped = QRegularExpression::escape(key);
        const QRegularExpression attribute(
            escaped + QStringLiteral("\\s*=\\s*\"") + number + QStringLiteral("\""),
            QRegularExpression::CaseInsensitiveOption);
        if (const auto m = attribute.match(text); m.hasMatch()) {
            if (const auto value = parseNumber(m.captured(1))) return *value;
        }
        const QRegularExpression element(QStringLiteral("<") + escaped + QStringLiteral(">") + number +
                                             QStringLiteral("</") + escaped + QStringLiteral(">"),
                                         QRegularExpression::CaseInsensitiveOption);
        if (const auto m = element.match(text); m.hasMatch()) {
            if (const auto value = parseNumber(m.captured(1))) return *value;
        }
    }
    return 0.0;
}

QString WinSatParser::_readXmlRobust(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("impossible de lire " + QDir::toNativeSeparators(path).toStdString() + " (" +
                                 file.errorString().toStdString() + ")");
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself and may return only the part it managed to read, so the
    // file's error state is checked before these bytes are taken for the whole text.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("impossible de lire " + QDir::toNativeSeparators(path).toStdString() + " (" +
                                 file.errorString().toStdString() + ")");
    return _decodeXmlBytes(bytes);
}

QString WinSatParser::_decodeXmlBytes(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    // The marks are tested before any decoding, since they settle the encoding; the length checks
    // keep the reads inside the array for a file of one or two bytes.
    if (bytes.size() >= 2) {
        const auto b0 = std::uint8_t(bytes[0]);
        const auto b1 = std::uint8_t(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) return _decodeUtf16(bytes, true);
        if (b0 == 0xFE && b1 == 0xFF) return _decodeUtf16(bytes, false);
    }
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    QStringDecoder strict(QStringDecoder::Utf8);
    // Decoding takes place in this conversion to QString, so hasError has an answer only
    // afterwards.
    QString text = strict(bytes);
    if (!strict.hasError()) return text;
    // Latin-1 gives every byte a character, so this last resort cannot fail. The names and digits
    // searched for are ASCII and come out right even if accented letters do not.
    return QString::fromLatin1(bytes);
}

QString WinSatParser::_decodeUtf16(const QByteArray& bytes, bool littleEndian) {
    QString text;
    text.reserve((bytes.size() - 2) / 2);
    // With 7 bytes, the pairs at 2 and 4 are read and the loop stops at 6, because byte 7 does not
    // exist.
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        // The cast to an unsigned byte matters where char is signed: a byte of 0x80 or more would
        // otherwise turn negative and fill the upper half of the unit with ones.
        const auto first = std::uint8_t(bytes[i]);
        const auto second = std::uint8_t(bytes[i + 1]);
        const auto unit = littleEndian ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
        text.append(QChar(unit));
    }
    return text;
}

}  // namespace vantrel
