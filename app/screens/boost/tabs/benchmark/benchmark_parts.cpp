/*
 * Turns a benchmark result into the French texts, colours and small widgets that present it. Two
 * helpers feed most of the wording: one lists the parts without a measurement, the other gives a
 * performance figure only when CPU and GPU were both measured. The widget builders mostly take
 * values already chosen, and give the new widget to the parent passed in. No state is kept between
 * calls beyond constants. Throughout, a missing reading is worded, dashed or left out rather than
 * shown as a zero.
 */
#include "app/screens/boost/tabs/benchmark/benchmark_parts.h"

#include "app/common/number_text.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vantrel::boosttabs::benchview {

using namespace boostview;

namespace {

// The style rule selects on the object name, so the background does not spread to labels placed
// inside the frame. Renaming the frame afterwards would make the rule stop matching and lose the
// tint.
QFrame* tintedFrame(const QString& objectName, const QColor& color, double fill, int radius,
                    QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }")
                             .arg(objectName, cssColor(withAlphaScaled(color, fill)))
                             .arg(radius));
    return frame;
}

// The track and its filled part, fading from 60 % to the full colour.
class ScoreBarTrack final : public QWidget {
public:
    // The fraction is expected in 0..1, as barFraction gives it: paintEvent multiplies the width
    // by it without clamping. The widget has no setter, so a new score needs a new track.
    ScoreBarTrack(double fraction, QColor color, QWidget* parent)
        : QWidget(parent), _fraction(fraction), _color(color) {
        setFixedHeight(8);
        setMinimumWidth(60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = rect();
        p.setBrush(QColor(255, 255, 255, 16));
        p.drawRoundedRect(track, 4, 4);
        // Without a filled part the bare track stays visible, which is how a measured score of 0
        // looks.
        if (_fraction <= 0) return;
        QRectF filled = track;
        filled.setWidth(track.width() * _fraction);
        // The gradient spans the filled part and not the track, so even a short bar reaches the
        // full colour at its right end.
        QLinearGradient gradient(filled.topLeft(), filled.topRight());
        gradient.setColorAt(0, withAlphaScaled(_color, 0.6));
        gradient.setColorAt(1, _color);
        p.setBrush(gradient);
        p.drawRoundedRect(filled, 4, 4);
    }

private:
    double _fraction;
    QColor _color;
};

// The steps of the score colour, which the rank's colour shares.
const QColor kStepRed(0xEF, 0x44, 0x44);
const QColor kStepAmber(0xF5, 0x9E, 0x0B);
const QColor kStepBlue(0x38, 0xBD, 0xF8);
const QColor kStepGreen(0x4A, 0xDE, 0x80);

// The parts a result lacks, each with its name in a sentence and whether that name is feminine.
struct MissingPart {
    QString name;
    bool feminine;
};
// The order of the tests is the order of the names in the sentence that unmeasuredText builds.
QList<MissingPart> missingParts(const BenchmarkResult& r) {
    QList<MissingPart> parts;
    if (!r.measured.cpu) parts.append({QStringLiteral("CPU"), false});
    if (!r.measured.gpu) parts.append({QStringLiteral("GPU"), false});
    if (!r.measured.ram) parts.append({QStringLiteral("RAM"), true});
    if (!r.measured.disk) parts.append({QStringLiteral("disque"), false});
    return parts;
}

// Counterpart of _nbMiniScore for a part without a reading, under the same object name, so a
// lookup by that name finds both kinds. The label's text is HTML, hence the separate plain
// accessible name.
QWidget* unmeasuredMini(const QString& label, QWidget* parent) {
    auto* label_ = makeLabel(QStringLiteral("<span style='color:%1'>%2 </span><i style='color:%3'>%4</i>")
                                 .arg(cssColor(withAlphaScaled(palette::kText, 0.4)), label,
                                      cssColor(withAlphaScaled(kPartialAmber, 0.8)), kNotMeasured),
                             11, palette::kText, QFont::Normal, parent);
    label_->setTextFormat(Qt::RichText);
    label_->setObjectName(QStringLiteral("benchMiniScore"));
    label_->setAccessibleName(label + QLatin1Char(' ') + kNotMeasured);
    return label_;
}

}  // namespace

// RAM and disk do not matter here: a result lacking only its disk still has a performance figure,
// while one lacking its GPU has none, whatever its CPU scored.
std::optional<std::int64_t> measuredPerformance(const BenchmarkResult& r) {
    if (!r.measured.cpu || !r.measured.gpu) return std::nullopt;
    return r.purePerformanceScore();
}

// Joins the names with commas and a final "et", then makes the ending agree. CPU, RAM and disk
// missing give "CPU, RAM et disque non mesurés"; RAM alone gives "RAM non mesurée". A result with
// all four parts measured gives an empty string.
QString unmeasuredText(const BenchmarkResult& r) {
    const QList<MissingPart> parts = missingParts(r);
    if (parts.isEmpty()) return {};
    QStringList names;
    for (const MissingPart& part : parts) names << part.name;
    // takeLast shortens names, so an empty list afterwards means there was a single part. The
    // plural test below therefore counts parts, which is still whole.
    const QString last = names.takeLast();
    const QString joined = names.isEmpty() ? last : names.join(QStringLiteral(", ")) + " et " + last;
    if (parts.size() > 1) return joined + QStringLiteral(" non mesurés");
    return joined + (parts.first().feminine ? QStringLiteral(" non mesurée") : QStringLiteral(" non mesuré"));
}

// The tier is judged on raw performance, not on the cumulative score, so a result without RAM or
// disk still gets a tier.
QString resultTierLabel(const BenchmarkResult& r) {
    const std::optional<std::int64_t> p = measuredPerformance(r);
    return p ? _nbTierLabel(*p) : QStringLiteral("Score partiel");
}

// The complete cases dereference p without a test: they rely on isPartial() being true whenever
// the CPU or the GPU is missing. A partial result keeps its performance figure if it has one, as
// in "Performance brute 4200 • Score partiel (disque non mesuré)"; otherwise only the partial
// wording remains.
QString scoreSummary(const BenchmarkResult& r) {
    const std::optional<std::int64_t> p = measuredPerformance(r);
    if (!r.isPartial() && !r.softwareRenderer.isEmpty())
        return QStringLiteral(
                   "Performance brute %1 • Score global %2 (GPU en rendu logiciel, sans classement)")
            .arg(*p)
            .arg(r.cumulativeScore());
    if (!r.isPartial())
        return QStringLiteral("Performance brute %1 • Score global %2").arg(*p).arg(r.cumulativeScore());
    const QString partial = QStringLiteral("Score partiel (%1)").arg(unmeasuredText(r));
    return p ? QStringLiteral("Performance brute %1 • %2").arg(*p).arg(partial) : partial;
}

// Gives one reason, tried in order: software rendering, then a disk read served from cache, then
// missing parts. A complete result with both of the first two is explained by its renderer. Call
// it only for a result that has one of these reasons, since the last sentence takes for granted
// that a part is missing.
QString notPublishedText(const BenchmarkResult& r) {
    if (!r.isPartial() && !r.softwareRenderer.isEmpty())
        return QStringLiteral(
                   "GPU mesuré par un rendu logiciel (%1), pas par une carte graphique : ce résultat "
                   "n'est ni classé parmi les autres machines ni publié dans le comparatif en ligne.")
            .arg(r.softwareRenderer);
    if (!r.isPartial() && r.diskReadFromCache) return kCachedReadNotPublished;
    return QStringLiteral("Résultat partiel (%1) : il n'est pas publié dans le comparatif en ligne.")
        .arg(unmeasuredText(r));
}

// beatenShare is a percentage of machines beaten, from 0 to 100. 87.4 rounds to 87 and gives "Top
// 13 %" in green; 30 gives "Au-dessus de 30 % des machines" in amber. The wording changes at 50,
// so that a low rank is not announced as a "Top 70 %".
std::optional<RankBadge> _nbRankBadge(double beatenShare) {
    // Written as a negation so that NaN, which fails every comparison, also yields no badge.
    if (!(beatenShare >= 1)) return std::nullopt;
    // The upper bound matters for shares such as 99.8, which round to 100 and would otherwise read
    // "Top 0 %". Rounding comes before the steps: 49.5 becomes 50 and already counts as "Top 50
    // %".
    const int beaten = std::clamp(int(std::lround(beatenShare)), 1, 99);
    if (beaten >= 50) {
        return RankBadge{QStringLiteral("Top ") + withUnit(QString::number(100 - beaten), u"%"),
                         beaten >= 75 ? kStepGreen : kStepBlue};
    }
    return RankBadge{
        QStringLiteral("Au-dessus de %1 des machines").arg(withUnit(QString::number(beaten), u"%")),
        beaten >= 25 ? kStepAmber : kStepRed};
}

// Each limit belongs to the tier above it: 1199 is "Faible", 1200 is "Modeste". The tests must
// stay in ascending order, since the first that matches wins.
QString _nbTierLabel(std::int64_t p) {
    if (p < 1200) return QStringLiteral("Faible");
    if (p < 2200) return QStringLiteral("Modeste");
    if (p < 3500) return QStringLiteral("Correct");
    if (p < 5000) return QStringLiteral("Bon");
    if (p < 6500) return QStringLiteral("Très bon");
    if (p < 8000) return QStringLiteral("Excellent");
    return QStringLiteral("Exceptionnel");
}

// These steps are separate from the tier limits and do not line up with all of them: 3500 and 4000
// are both "Bon", yet the first is amber and the second blue. The two do change together at 6500.
QColor _nbScoreColor(std::int64_t s) {
    if (s < 2000) return kStepRed;
    if (s < 4000) return kStepAmber;
    if (s < 6500) return kStepBlue;
    return kStepGreen;
}

// A value of 0 or less counts as not read and its piece is dropped, so a result with a frequency
// but no size shows the frequency alone. "RAM non lue" appears only when both are absent.
QString _benchmarkRamSummary(const BenchmarkResult& r) {
    QStringList pieces;
    if (r.ramInstalledGb > 0) pieces << withUnit(fixed(r.ramInstalledGb, 0), u"Go");
    if (r.ramFrequencyMhz > 0) pieces << withUnit(QString::number(r.ramFrequencyMhz), u"MHz");
    if (pieces.isEmpty()) return QStringLiteral("RAM non lue");
    return QStringLiteral("RAM : ") + pieces.join(QStringLiteral(" • "));
}

// Causes are kept only for figures that are really absent; one recorded beside a valid figure is
// ignored. When size and frequency failed for the same cause, a single line covers both instead of
// repeating it. A figure missing without a recorded cause adds no line.
QStringList ramUnreadCauses(const BenchmarkResult& r) {
    const QString size = r.ramInstalledGb > 0 ? QString() : r.ramInstalledUnread;
    const QString speed = r.ramFrequencyMhz > 0 ? QString() : r.ramFrequencyUnread;
    if (!size.isEmpty() && size == speed)
        return {QStringLiteral("RAM installée et fréquence non lues : ") + size};
    QStringList lines;
    if (!size.isEmpty()) lines << QStringLiteral("RAM installée non lue : ") + size;
    if (!speed.isEmpty()) lines << QStringLiteral("Fréquence RAM non lue : ") + speed;
    return lines;
}

// The short line for a list row. Partial is tested before software rendering, so a result that is
// both is announced as partial. Unlike scoreSummary, it leaves out the raw performance.
QString historyRowInfo(const BenchmarkResult& r) {
    QStringList pieces;
    if (r.isPartial())
        pieces << QStringLiteral("Score partiel (%1)").arg(unmeasuredText(r));
    else if (!r.softwareRenderer.isEmpty())
        pieces << QStringLiteral("Score global %1 (GPU logiciel)").arg(r.cumulativeScore());
    else
        pieces << QStringLiteral("Score global %1").arg(r.cumulativeScore());
    if (!r.machineName.isEmpty()) pieces << QStringLiteral("PC : ") + r.machineName;
    pieces << _benchmarkRamSummary(r);
    return pieces.join(QStringLiteral("  •  "));
}

QString historyRowInfoFull(const BenchmarkResult& r) {
    QStringList lines{scoreSummary(r)};
    if (!r.machineName.isEmpty()) lines << QStringLiteral("PC : ") + r.machineName;
    lines << _benchmarkRamSummary(r);
    // Appends the whole list of causes, so an empty one adds no blank line.
    lines << ramUnreadCauses(r);
    return lines.join(QLatin1Char('\n'));
}

// Qt gives the date in local time; anything finer than a millisecond is dropped.
QDateTime createdAtLocal(const BenchmarkResult& result) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(result.createdAt.time_since_epoch()).count());
}

QString fixed(double value, int decimals) {
    return fixedDecimals(value, decimals);
}

// The label is inserted into HTML as it stands, so it must contain no markup characters of its
// own. The first arg call fills the three text places, and the score then takes the remaining %4.
QWidget* _nbMiniScore(const QString& label, std::int64_t score, const QColor& color, QWidget* parent) {
    auto* label_ = makeLabel(
        QStringLiteral("<span style='color:%1'>%2 </span><b style='color:%3'>%4</b>")
            .arg(cssColor(withAlphaScaled(palette::kText, 0.4)), label, cssColor(withAlphaScaled(color, 0.7)))
            .arg(score),
        11, palette::kText, QFont::Normal, parent);
    label_->setTextFormat(Qt::RichText);
    label_->setObjectName(QStringLiteral("benchMiniScore"));
    label_->setAccessibleName(label + QLatin1Char(' ') + QString::number(score));
    return label_;
}

// An unmeasured part keeps its place with a worded label, so the order CPU, GPU, RAM, DSK is the
// same for every result. The final stretch packs the four to the left.
QWidget* miniScores(const BenchmarkResult& r, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    const auto mini = [row](const QString& label, bool measured, std::int64_t score, const QColor& color) {
        return measured ? _nbMiniScore(label, score, color, row) : unmeasuredMini(label, row);
    };
    layout->addWidget(mini(QStringLiteral("CPU"), r.measured.cpu, r.cpuScore, kCpuColor));
    layout->addWidget(mini(QStringLiteral("GPU"), r.measured.gpu, r.gpuScore, kGpuColor));
    layout->addWidget(mini(QStringLiteral("RAM"), r.measured.ram, r.ramScore, kRamColor));
    layout->addWidget(mini(QStringLiteral("DSK"), r.measured.disk, r.diskScore, kDiskColor));
    layout->addStretch(1);
    return row;
}

QWidget* _nbStepTag(const QString& label, const QColor& color, QWidget* parent) {
    QFrame* tag = tintedFrame(QStringLiteral("benchStepTag"), color, 0.08, 8, parent);
    auto* layout = new QHBoxLayout(tag);
    layout->setContentsMargins(10, 9, 10, 9);
    auto* text = makeLabel(label, 11 * 4.0 / 3.0, withAlphaScaled(color, 0.85), QFont::Bold, tag);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return tag;
}

QWidget* _nbBadge(const QString& text, const QColor& color, QWidget* parent) {
    QFrame* badge = tintedFrame(QStringLiteral("benchBadge"), color, 0.08, 6, parent);
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* label = makeLabel(text, 11, withAlphaScaled(color, 0.85), QFont::DemiBold, badge);
    label->setObjectName(QStringLiteral("benchBadgeText"));
    layout->addWidget(label);
    return badge;
}

// Without a score the box shows "--" in grey and drops the "points" line even when a caption was
// asked for. The caption flag also sets the size of the figure, 20 with it and 14 without. The
// stretches above and below keep the content centred vertically.
QWidget* scoreBox(std::optional<std::int64_t> score, int size, bool caption, QWidget* parent) {
    const QColor color = score ? _nbScoreColor(*score) : palette::kDimText;
    QFrame* box = tintedFrame(QStringLiteral("benchScoreBox"), color, 0.12, 10, parent);
    box->setFixedSize(size, size);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto* value = makeLabel(score ? QString::number(*score) : QStringLiteral("--"), caption ? 20 : 14, color,
                            QFont::ExtraBold, box);
    value->setObjectName(QStringLiteral("benchScoreValue"));
    value->setAlignment(Qt::AlignCenter);
    layout->addWidget(value);
    if (caption && score) {
        auto* points = makeLabel(QStringLiteral("points"), 10, palette::kDimText, QFont::Normal, box);
        points->setAlignment(Qt::AlignCenter);
        layout->addWidget(points);
    }
    layout->addStretch(1);
    return box;
}

// The value is compared with the two placeholder texts exactly, so a caller with nothing to show
// must pass kNotMeasured or kNotRead itself; another wording would appear bold and coloured like a
// real figure.
QWidget* _nbTelRow(const QString& icon, const QString& label, const QString& value, const QColor& color,
                   QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("benchTelRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(8);
    layout->addWidget(namedIconLabel(icon, withAlphaScaled(palette::kText, 0.35), 14, row));
    auto* name = makeLabel(label, 12, withAlphaScaled(palette::kText, 0.55), QFont::Normal, row);
    name->setObjectName(QStringLiteral("benchTelLabel"));
    layout->addWidget(name, 1);
    // A figure that is not there is said in grey: in the part's colour it would pass for a reading.
    const bool missing = value == kNotMeasured || value == kNotRead;
    auto* shown = makeLabel(value, 12.5, missing ? withAlphaScaled(palette::kText, 0.45) : color,
                            missing ? QFont::Normal : QFont::Bold, row);
    shown->setObjectName(QStringLiteral("benchTelValue"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(shown);
    return row;
}

// Rows may have been built under another parent: they are moved into the card, which then owns and
// deletes them. They appear in list order under the header.
QWidget* _benchDetailSection(const QString& title, const QString& icon, const QColor& color,
                             const QList<QWidget*>& rows, QWidget* parent) {
    QFrame* card = _outlinedCard(withAlphaScaled(color, 0.25), parent);
    card->setObjectName(QStringLiteral("benchDetailSection"));
    // The unchecked cast depends on _outlinedCard installing a QVBoxLayout on the card it returns;
    // a change of layout there must be followed here.
    auto* layout = static_cast<QVBoxLayout*>(card->layout());
    layout->setSpacing(4);
    auto* header = new QWidget(card);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 6);
    headerRow->setSpacing(8);
    headerRow->addWidget(namedIconLabel(icon, color, 16, header));
    auto* name = makeLabel(title, 13, color, QFont::Bold, header);
    name->setObjectName(QStringLiteral("benchSectionTitle"));
    headerRow->addWidget(name, 1);
    layout->addWidget(header);
    for (QWidget* row : rows) {
        row->setParent(card);
        layout->addWidget(row);
    }
    return card;
}

// 9999 fills the bar, and higher scores stay at full width: 2500 gives about 0.25, 12000 gives
// 1.0, a negative score 0.0. The cast to double comes first, as the result is a fraction.
double barFraction(std::int64_t score) {
    return std::clamp(static_cast<double>(score) / 9999.0, 0.0, 1.0);
}

QWidget* _nbBarChart(const QList<ScoreBar>& bars, QWidget* parent) {
    QFrame* card = _outlinedCard(palette::kHairline, parent);
    card->setObjectName(QStringLiteral("benchBarChart"));
    auto* layout = static_cast<QVBoxLayout*>(card->layout());
    layout->setSpacing(10);
    for (const ScoreBar& bar : bars) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("benchBar"));
        // The fraction alone cannot tell a score of 0 from a missing one, since both store 0.0;
        // the "measured" property beside it makes the difference.
        row->setProperty("fraction", bar.measured ? barFraction(bar.score) : 0.0);
        row->setProperty("measured", bar.measured);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        auto* label = makeLabel(bar.label, 12, withAlphaScaled(palette::kText, 0.7), QFont::DemiBold, row);
        // This fixed width and that of the value on the right make the tracks of measured rows
        // start and end at the same places, so their lengths can be compared from row to row.
        label->setFixedWidth(42);
        rowLayout->addWidget(label);
        if (!bar.measured) {
            // No bar at all: an empty track would read as a score of 0.
            auto* missing = makeLabel(kNotMeasured, 12, kPartialAmber, QFont::DemiBold, row);
            missing->setObjectName(QStringLiteral("benchBarValue"));
            missing->setFixedHeight(16);
            rowLayout->addWidget(missing, 1);
            layout->addWidget(row);
            continue;
        }
        rowLayout->addWidget(new ScoreBarTrack(barFraction(bar.score), bar.color, row), 1);
        auto* value = makeLabel(QString::number(bar.score), 12.5, bar.color, QFont::Bold, row);
        value->setObjectName(QStringLiteral("benchBarValue"));
        value->setFixedWidth(48);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rowLayout->addWidget(value);
        layout->addWidget(row);
    }
    return card;
}

QWidget* historyLoading(QWidget* parent) {
    QLabel* loading = makeLabel(QStringLiteral("Chargement de l'historique…"), 13, palette::kDimText,
                                QFont::DemiBold, parent);
    loading->setObjectName(QStringLiteral("benchHistoryLoading"));
    return loading;
}

}  // namespace vantrel::boosttabs::benchview
