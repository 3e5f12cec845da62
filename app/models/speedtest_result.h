#pragma once

#include <QString>

namespace vantrel {

// One finished speed-test measurement. Speeds in megabits per second (bytes per second × 8 / 10^6).
struct SpeedtestResult {
    double downloadMbps = 0;
    double uploadMbps = 0;
    double pingMs = 0;
    double jitterMs = 0;
    QString server;      // "name — location, country" with the empty parts left out; may be empty
    QString externalIp;  // the public address the tool saw; empty when it gave none

    bool operator==(const SpeedtestResult&) const = default;
};

}  // namespace vantrel
