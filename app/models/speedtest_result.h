#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// One finished speed-test measurement. Speeds in megabits per second (bytes per second × 8 / 10^6).
// A figure the tool's result line did not carry is none: never a 0 that would read as a measurement.
struct SpeedtestResult {
    std::optional<double> downloadMbps;
    std::optional<double> uploadMbps;
    std::optional<double> pingMs;
    std::optional<double> jitterMs;
    QString server;      // "name — location, country" with the empty parts left out; may be empty
    QString externalIp;  // the public address the tool saw; empty when it gave none

    // Every figure was measured: only such a result goes to the leaderboard.
    bool complete() const { return downloadMbps && uploadMbps && pingMs && jitterMs; }
    // The figures not measured, in French ("upload", "ping"…), in the panel's order.
    QStringList missingFigures() const {
        QStringList missing;
        if (!downloadMbps) missing << QStringLiteral("download");
        if (!uploadMbps) missing << QStringLiteral("upload");
        if (!pingMs) missing << QStringLiteral("ping");
        if (!jitterMs) missing << QStringLiteral("jitter");
        return missing;
    }

    bool operator==(const SpeedtestResult&) const = default;
};

}  // namespace vantrel
