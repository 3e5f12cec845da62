#pragma once

#include "app/models/detected_conflict.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

// Finds out, without changing anything, whether the PC was optimised before: by other tools, by a
// modified Windows build, by tweaks made by hand, or by the application itself (the optimisation
// ledger tells its own work apart). Every Windows read is one PowerShell run of its own through _ps;
// each scanner reads all of its table in one process.
//
// Neither operation raises: a run that ends in an error or prints something unreadable contributes
// nothing; a run that cannot start or outlives the time-out contributes nothing either, and its answer
// says so in `failures`, because what that reading would have found is unknown. The object only holds its
// options; what its operations return does not depend on it staying alive.
class ConflictDetectionService {
public:
    static constexpr std::chrono::milliseconds kDefaultPsTimeout{60000};
    struct Options {
        // After this a PowerShell run is killed and gives the empty text, so its scanner finds nothing.
        std::chrono::milliseconds psTimeout = kDefaultPsTimeout;
    };

    ConflictDetectionService();
    explicit ConflictDetectionService(Options options);

    // Every finding of the seven scanners, merged by id (a later one replaces an earlier one only when
    // more severe), the application's own tweaks and services marked as such, most severe first and
    // then by name regardless of case.
    QCoro::Task<ConflictScan> scan() const;
    // The short list of reasons; at most three PowerShell runs, one after the other.
    QCoro::Task<PriorOptimizationVerdict> quickCheck() const;

    // --- tables, in the order they are checked ---
    // One file-system location: a fixed path, or an environment variable's value followed by a suffix.
    struct ToolPath {
        QString variable;  // empty: `path` is the whole path
        QString path;
    };
    struct ToolFiles {
        QString id;
        QString name;
        ConflictSeverity severity;
        QList<ToolPath> paths;
        QString description;
        QString recommendation;
    };
    struct RegistryMarker {
        QString id;
        QString key;
        ConflictSeverity severity;
        QString name;
        QString description;
        QString recommendation;
    };
    struct NamePattern {  // running processes and scheduled tasks
        QString id;
        QString pattern;  // PowerShell regular expression, matched regardless of case (processes: the
                          // whole name, without ".exe"; tasks: anywhere in the name)
        ConflictSeverity severity;
        QString name;
        QString description;
        QString recommendation;
    };
    struct TweakValue {  // compared as numbers
        QString id;
        QString key;
        QString value;
        qint64 defaultValue;
        ConflictSeverity severity;
        QString name;
        QString description;
        QString recommendation;
    };
    struct CatalogueCheck {  // compared as text; a key ending in "\*" stands for each of its sub-keys
        QString id;
        QString key;
        QString value;
        std::optional<QString> defaultText;  // none: any value present counts as changed
        ConflictSeverity severity;
        QString name;
        QString description;
        QString recommendation;
    };
    struct ServiceCheck {  // disabled (Start = 4) while Windows' default is another start type
        QString id;
        QString service;
        int defaultStart;
        ConflictSeverity severity;
        QString name;
        QString description;
        QString recommendation;
    };
    struct KnownPath {  // quick check
        QString id;
        ToolPath path;
        QString label;
    };
    struct QuickSetting {  // quick check; compared as integers
        QString id;
        QString key;
        QString value;
        qint64 defaultValue;
        QString label;
    };
    struct QuickMarker {  // quick check
        QString id;
        QString key;
        QString label;
    };
    static const QList<ToolFiles>& toolFiles();
    static const QList<RegistryMarker>& registryMarkers();
    static const QList<NamePattern>& processPatterns();
    static const QList<TweakValue>& tweakValues();
    static const QList<NamePattern>& taskPatterns();
    static const QList<CatalogueCheck>& registryCatalogue();
    static const QList<ServiceCheck>& serviceChecks();
    static const QList<KnownPath>& knownPaths();
    static const QList<QuickSetting>& quickSettings();
    static const QList<QuickMarker>& quickMarkers();

    // --- the pieces, public for the tests ---
    // The service's own runner: the script after a prefix that makes PowerShell write UTF-8, in the
    // "-Command" form, decoded as UTF-8 and trimmed; the empty text on any failure or time-out.
    QCoro::Task<QString> _ps(QString script) const;
    // The findings of one scanner's output (empty, "null", one object or an array). Elements that are
    // not objects are skipped; a property of the wrong type or text that is not JSON empties the whole
    // result (logged).
    static QList<DetectedConflict> _parseConflictJson(const QString& output, const QString& category);
    static DetectedConflict _make(const ToolFiles& tool, const QString& path);
    // The path a location stands for, with forward slashes; none when it cannot be tested here (its
    // variable is missing or empty, or it is not an absolute path on this system).
    static std::optional<QString> _resolve(const ToolPath& path);

    // One scanner script's run: its findings, or why it could not be read (French; its findings are then
    // unknown, never none).
    struct ScannerReading {
        QList<DetectedConflict> conflicts;
        std::optional<QString> failure;
    };
    QCoro::Task<ScannerReading> _readScanner(QString script, QString category) const;

    QCoro::Task<QList<DetectedConflict>> _scanFiles() const;  // no PowerShell: file probes only
    QCoro::Task<QList<DetectedConflict>> _scanRegistryMarkers() const;
    QCoro::Task<QList<DetectedConflict>> _scanProcesses() const;
    QCoro::Task<QList<DetectedConflict>> _scanTweakValues() const;
    QCoro::Task<QList<DetectedConflict>> _scanScheduledTasks() const;
    QCoro::Task<QList<DetectedConflict>> _scanDeepRegistry() const;
    QCoro::Task<QList<DetectedConflict>> _scanServicesState() const;

    static QString _registryMarkersScript();
    static QString _processesScript();
    static QString _tweakValuesScript();
    static QString _scheduledTasksScript();
    static QString _deepRegistryScript();
    static QString _servicesStateScript();
    static QString _changedSettingsScript();
    static QString _quickMarkersScript();
    static QString _powerPlanCountScript();

    using IsApplied = std::function<bool(const QString& id)>;
    // The merge, origin and sort of scan, on the scanners' results in their fixed order.
    static QList<DetectedConflict> _combine(const QList<QList<DetectedConflict>>& scanners,
                                            const IsApplied& isApplied);
    // Quick-check steps on what their probe gave.
    static QList<PriorOptReason> _knownPathReasons();
    static QList<PriorOptReason> _changedSettingReasons(const QString& output, const IsApplied& isApplied);
    static QList<PriorOptReason> _markerReasons(const QString& output);
    // The whole output one count; anything else is none.
    static std::optional<int> _readPlanCount(const QString& output);

private:
    Options _options;
};

}  // namespace vantrel
