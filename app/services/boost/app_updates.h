#pragma once

#include "app/models/app_update_info.h"
#include "app/models/installed_app_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <stdexcept>

// Application upgrades through the Windows package manager (winget): whether it is there, what it
// offers, installing one upgrade silently and finding an icon for each offered application. Every step
// is one direct PowerShell run; a time limit abandons the wait only, so winget runs on to its own end
// and its late output is dropped.
namespace vantrel::BoostService {

// Raised when an upgrade call outlives its limit.
class WingetTimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when winget's listing failed or its answer could not be read: what it offers is unknown. The
// message is the cause as the user reads it (French).
class WingetListingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::chrono::milliseconds kWingetListLimit{35'000};
inline constexpr std::chrono::milliseconds kWingetInstallLimit{720'000};

// Whether winget can be found. False, without starting anything, where Windows is not there. Raises
// ProcessStartError when PowerShell cannot start, PsRunError when the lookup failed and
// WingetListingError when it gave no answer.
QCoro::Task<bool> isWingetAvailable();

// The upgrades winget offers, in its order; empty off Windows, and when winget said it offers nothing.
// Raises WingetTimeoutError past the limit, ProcessStartError when PowerShell cannot start, PsRunError
// when the script failed, and WingetListingError when winget is missing, ended with an error code, or
// answered with neither a table nor a "nothing to upgrade" text this reader knows.
QCoro::Task<QList<AppUpdateInfo>> getWingetUpdates();
QCoro::Task<QList<AppUpdateInfo>> getWingetUpdates(std::chrono::milliseconds limit);

// Installs the upgrade of one package silently; true when winget ended with success or said the
// package was already up to date. False when winget is missing (and always off Windows), on any other
// exit code, and for an id that is not a plain winget id, which never reaches a command line. Raises
// WingetTimeoutError past the limit and ProcessStartError when PowerShell cannot start.
QCoro::Task<bool> installWingetUpdate(QString packageId);
QCoro::Task<bool> installWingetUpdate(QString packageId, std::chrono::milliseconds limit);

// PNG icons of the listed applications by package id, for those whose uninstall entry (found by the
// application's name) names an icon that could be made. The lookup's input is written to
// "vantrel_upd_icons_in.json" in the temporary folder; the pictures come from the program inventory's
// icon extraction, cached by package id. Empty off Windows, for an empty list, and when no entry matched
// or the lookup's output cannot be read. Raises when the input file cannot be written, PowerShell cannot
// start, or the extraction cannot write its files.
QCoro::Task<QHash<QString, QString>> getUpdateIcons(QList<AppUpdateInfo> updates);

// --- Steps, exposed for their tests ---

// Prints "__WINGET_MISSING__", or winget's upgrade listing as its non-blank raw lines.
extern const QString kWingetListScript;
// The upgrades in the raw listing. Never raises: lines that do not fit give nothing.
QList<AppUpdateInfo> _parseWingetUpgradeTable(const QString& output);
// The whole output of the listing script: its table, or none when winget said it had nothing to offer
// (its text or its exit code). Raises WingetListingError for anything else.
QList<AppUpdateInfo> _readWingetListing(const QString& output);

// Letters, digits, '.', '-', '_' and '+', the whole text: what winget's own ids are made of.
bool _isWingetPackageId(const QString& id);
// winget's argument line for one upgrade, the id between double quotes with the Windows command-line
// escapes (a '"' and the backslashes before it, and trailing backslashes).
QString _wingetUpgradeArguments(const QString& packageId);
// The install script around an argument line, which it holds as a single-quoted literal (escaped).
QString _wingetInstallScript(const QString& argumentLine);

// The icon lookup's input: a JSON array of {"id", "name"} in list order.
QByteArray _updateIconInput(const QList<AppUpdateInfo>& updates);
// The lookup script reading that input file: package id → DisplayIcon text of the uninstall entry
// whose display name is the update's name.
QString _updateIconLookupScript(const QString& inputPath);
// The lookup's output as a map; anything that is not a JSON object gives the empty map.
QHash<QString, QString> _parseUpdateIconMap(const QString& output);
// What the icon extraction gets: per update whose id the lookup answered, in list order, a record with
// the package id, the update's name and the icon text found; every other field empty.
QList<InstalledAppInfo> _updateIconRecords(const QList<AppUpdateInfo>& updates,
                                           const QHash<QString, QString>& displayIcons);

inline const QString kUpdateIconInputName = QStringLiteral("vantrel_upd_icons_in.json");

}  // namespace vantrel::BoostService
