#pragma once

#include "app/common/read_failure.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

// One temperature reading of a component. The category is French ("Processeur", "GPU", "Stockage",
// "RAM", "Carte mère"); a source may give another text, which the summary drops. The kind is the short
// key of the category ("cpu", "gpu", "disk", "ram", "board").
struct ComponentTemperature {
    QString label;  // what the tile names the sensor
    double celsius = 0.0;
    QString category;
    QString kind;
    QString hardware;  // the device the reading belongs to; may be empty

    bool operator==(const ComponentTemperature&) const = default;
};

// One reading of every temperature source: what came, and why the system's own sensors were not read,
// or not all of them: their reading could not run (PowerShell not started or running nothing, no answer
// in time), or Windows refused some of its sources (what is read is then only part of what is there). A
// reading that ran and found no sensor has no `unread`: "no sensor" is then what the system said.
struct TemperatureReadings {
    QList<ComponentTemperature> readings;
    std::optional<ReadFailure> unread;

    bool operator==(const TemperatureReadings&) const = default;
};

// One power reading of the processor or a graphics card.
struct ComponentPowerReading {
    QString label;
    double watts = 0.0;
    QString category;  // "Processeur" or "GPU"
    QString kind;      // "cpu" or "gpu"
    QString hardware;  // may be empty
    // Worked out from the card's power limit and load because the card reported no draw: the view
    // must not show it as a measurement. De-duplication keeps a measured reading over an estimate.
    bool estimated = false;

    bool operator==(const ComponentPowerReading&) const = default;
};

// The power readings, and why the system's own source (the graphics cards' tool) was not read when it
// could not run or Windows refused it: no reading is then "unread", never "no sensor".
struct PowerReadings {
    QList<ComponentPowerReading> readings;
    std::optional<ReadFailure> unread;
    // Why the hardware monitor's tree was not read where there is one to ask (Windows): it alone reads
    // the processor's draw, and the cards the native source does not serve. None when it was read, and
    // where the system's own source reads everything there is (hwmon).
    std::optional<ReadFailure> monitorUnread;

    bool operator==(const PowerReadings&) const = default;
};

}  // namespace vantrel
