#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vantrel {

// One Windows service as a troubleshooter probe found it.
struct ServiceCheckResult {
    QString name;         // the key probed; for a per-user service, the key Windows reported
    QString displayName;  // the label the user reads
    // As PowerShell prints it ("Running", "Stopped", ...), "NotFound" when Windows answered that there is
    // no such service, or "Unread" when it could not be read (refused, or left out of the probe's answer).
    QString status;
    QString startType;  // as PowerShell prints it ("Automatic", "Manual", "Disabled", ...), or "Unknown"

    // Missing, stopped or disabled. The comparisons are exact: any other text, "Unread" and "Unknown"
    // included, counts as not problematic, so a reading that could not be made never asks for a repair.
    bool isProblematic() const {
        return status == QLatin1String("NotFound") || status == QLatin1String("Stopped") ||
               startType == QLatin1String("Disabled");
    }
    // Its state could not be read: neither healthy nor problematic, unknown.
    bool isUnread() const { return status == QLatin1String("Unread"); }
    bool operator==(const ServiceCheckResult&) const = default;
};

// One audio endpoint of the PC.
struct AudioDevice {
    QString id;    // the endpoint's key under MMDevices\Audio (a braced GUID)
    QString name;  // its label
    bool isDefault = false;
    bool operator==(const AudioDevice&) const = default;
};

// The endpoints of one kind as Windows listed them. When Windows would not say which one is the
// default, none is marked and `defaultUnread` says so: that is not a PC without a default endpoint.
struct AudioDeviceList {
    QList<AudioDevice> devices;
    bool defaultUnread = false;
    bool operator==(const AudioDeviceList&) const = default;
};

// The outcome of one troubleshooter diagnosis. It carries everything the matching repair needs, so the
// caller hands it back to the repair unchanged.
struct DiagnoseResult {
    bool hasProblem = false;
    // A part of the diagnosis could not be read (its details say which): no problem found is then not
    // "everything works".
    bool incomplete = false;
    QString summary;                     // one French sentence
    QList<ServiceCheckResult> services;  // in probe order
    QStringList details;                 // further French lines
    QList<AudioDevice> audioDevices;     // only the audio problems fill it
    // Facts the repair reads: "policyDisabled" (bool), "acTimeoutSec" (integer, -1 when unreadable),
    // "fwStatus" (text), "micAccess" (text, empty when unread), "micBlocked" (bool), "connectivity"
    // ("ok", "fail" or "unknown").
    QVariantMap data;
    bool operator==(const DiagnoseResult&) const = default;
};

}  // namespace vantrel
