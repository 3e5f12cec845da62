#pragma once

#include "app/models/benchmark_result.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

// The display rules and view parts the three benchmark tabs share.
namespace vantrel::boosttabs::benchview {

// The components' colours in every benchmark view.
inline const QColor kCpuColor{0x38, 0xBD, 0xF8};
inline const QColor kGpuColor{0xA7, 0x8B, 0xFA};
inline const QColor kRamColor{0xF5, 0x9E, 0x0B};
inline const QColor kDiskColor{0x22, 0xD3, 0xEE};
// The run's card while it runs, and the focused row of the comparison tab.
inline const QColor kRunBlue{0x38, 0xBD, 0xF8};
inline const QColor kStabilityBlue{0x60, 0xA5, 0xFA};
// A result that lacks a sub-score: its mark and what stands for the missing figures.
inline const QColor kPartialAmber{0xFB, 0xBF, 0x24};
// In place of a sub-score or a figure the run did not measure (masculine whatever the part).
inline const QString kNotMeasured = QStringLiteral("non mesuré");
// In place of a figure of the machine that Windows did not give (the memory's size and speed).
inline const QString kNotRead = QStringLiteral("non lu");

// The tier of a raw performance: "Faible" below 1200 up to "Exceptionnel" from 8000.
QString _nbTierLabel(std::int64_t performance);
// Red below 2000, amber below 4000, blue below 6500, else green.
QColor _nbScoreColor(std::int64_t score);
// The raw performance, when both its parts (processor and GPU) were measured: with the floor standing
// in for either, it would be no figure of the machine.
std::optional<std::int64_t> measuredPerformance(const BenchmarkResult& result);
// What a partial result lacks, in a phrase: "GPU non mesuré", "RAM non mesurée", "GPU et disque non
// mesurés"; "" for a complete result.
QString unmeasuredText(const BenchmarkResult& result);
// The tier of the raw performance, or "Score partiel" when that was not measured.
QString resultTierLabel(const BenchmarkResult& result);
// "Performance brute p • Score global g"; a partial result claims no global score: "Performance brute p
// • Score partiel (disque non mesuré)", or only "Score partiel (GPU non mesuré)" without a raw
// performance.
QString scoreSummary(const BenchmarkResult& result);
// A result whose disk read the system served from its cache (it did not honour the uncached read): the
// figure is marked, and the result is kept out of the comparison.
inline const QString kCachedReadMark = QStringLiteral(" (cache)");
inline const QString kCachedReadNote = QStringLiteral(
    "Lecture servie par le cache du système : le système n'a pas accepté de lire le disque sans son "
    "cache, ce débit est celui de sa mémoire, pas celui du disque.");
inline const QString kCachedReadNotPublished = QStringLiteral(
    "Lecture disque servie par le cache du système, pas mesurée sur le disque : ce résultat n'est pas "
    "publié dans le comparatif en ligne.");
// Why the comparison buttons of a result that is not published (partial, drawn by a software renderer,
// or read from the cache) do nothing.
QString notPublishedText(const BenchmarkResult& result);

// The rank of a result among machines, from the share of them it beats (overallPercentile, 1 to 99).
// From the median up it is a "Top" share: 100 less the beaten share, "Top 1 %" for the best. Below the
// median "Top 94 %" would read as praise for the bottom half: it says plainly the share it beats,
// "Au-dessus de 6 % des machines". Green for the top quarter, blue for the rest of the upper half,
// amber for the next quarter, red for the last. None when no share was stored (below 1).
struct RankBadge {
    QString text;
    QColor color;
};
std::optional<RankBadge> _nbRankBadge(double beatenShare);

// "RAM : 32 Go • 3600 MHz", the pieces present only when above 0; "RAM non lue" without any.
QString _benchmarkRamSummary(const BenchmarkResult& result);
// Why the memory's size or speed was not read, one line each ("RAM installée non lue : …"), or one line
// for both when the cause is the same; a figure that was read, or whose cause is not known, has none.
QStringList ramUnreadCauses(const BenchmarkResult& result);
// The list row's line: the global score (the raw performance is the row's score box), the computer
// ("PC : name") and the memory, short enough for a row at the window's usual width: "Score global 1992
// (GPU logiciel)  •  PC : vm  •  RAM non lue"; a partial result's says what it lacks instead.
QString historyRowInfo(const BenchmarkResult& result);
// The same in full, one piece a line, with why the memory was not read: the row's tooltip.
QString historyRowInfoFull(const BenchmarkResult& result);
// The creation time in the local zone.
QDateTime createdAtLocal(const BenchmarkResult& result);
// A number with that many decimals and a point, no grouping.
QString fixed(double value, int decimals);

// The label, then the score in bold in the colour at 70 %.
QWidget* _nbMiniScore(const QString& label, std::int64_t score, const QColor& color, QWidget* parent);
// The four mini scores of a result in a row; "non mesuré" in place of a score the run did not measure.
QWidget* miniScores(const BenchmarkResult& result, QWidget* parent);
// A centred bold label in the colour at 85 % on the colour at 8 %.
QWidget* _nbStepTag(const QString& label, const QColor& color, QWidget* parent);
// Small text in the colour at 85 % on the colour at 8 %.
QWidget* _nbBadge(const QString& text, const QColor& color, QWidget* parent);
// A square with the score in its colour (and "points" under it when `caption`); without a score, "--"
// alone in grey.
QWidget* scoreBox(std::optional<std::int64_t> score, int size, bool caption, QWidget* parent);
// Icon, muted label, and the value right-aligned in bold in the colour; "non mesuré" and "non lu" in grey.
QWidget* _nbTelRow(const QString& icon, const QString& label, const QString& value, const QColor& color,
                   QWidget* parent);
// A titled card of measurement rows (it takes the rows).
QWidget* _benchDetailSection(const QString& title, const QString& icon, const QColor& color,
                             const QList<QWidget*>& rows, QWidget* parent);

struct ScoreBar {
    QString label;
    std::int64_t score = 0;
    QColor color;
    bool measured = true;
};
// One bar per score: filled score / 9999 of the track (never beyond), the score at its right; "non
// mesuré" in place of both for a score the run did not measure.
QWidget* _nbBarChart(const QList<ScoreBar>& bars, QWidget* parent);
// The filled part of a bar for a score.
double barFraction(std::int64_t score);
// In place of the history's list while its first load runs: until then an empty list is no reading,
// and the history and comparison tabs say they load rather than that nothing was saved.
QWidget* historyLoading(QWidget* parent);

}  // namespace vantrel::boosttabs::benchview
