#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Writes made of several parts (the values of a switch, the adapters of the MSI mode, the services of
// the telemetry switch) that say, part by part, what Windows holds afterwards. Each part is confirmed by
// its own steps, each told -ErrorAction Stop, and by reading back what it wrote; the script prints one
// record per part and then their count, so a run cut short (or a PowerShell that ran nothing) confirms
// nothing:
//
//   PART|||<name>|||OK
//   PART|||<name>|||FAILED|||<Windows' words, through Clean>
//   PARTS|||<count>
namespace vantrel::BoostService {

// A write Windows refused, in whole or in part. The text names the setting and what failed, in French:
// "Réglage « Game Mode » partiellement appliqué : échec pour AllowAutoGameMode" when some parts were
// confirmed, "Réglage « Game Mode » non appliqué : <Windows' reason>" when none was.
class SettingWriteError : public std::runtime_error {
public:
    SettingWriteError(const QString& subject, const QStringList& confirmed, const QStringList& failed,
                      const QString& reason);
    QString text() const { return QString::fromUtf8(what()); }
    bool partial() const { return !_confirmed.isEmpty(); }
    const QStringList& confirmed() const { return _confirmed; }
    const QStringList& failed() const { return _failed; }

private:
    QStringList _confirmed;
    QStringList _failed;
};

// What a parts script reported, read whole.
struct WriteParts {
    QStringList confirmed;  // in the order the script wrote them
    QStringList failed;     // failed, and expected parts the script never reported
    QString reason;         // Windows' words for the first failure; empty when it gave none
    bool complete = false;  // the count line came and matched the parts reported

    bool allConfirmed() const { return complete && failed.isEmpty() && !confirmed.isEmpty(); }
};
// `expected`, when given, are the parts the script must report: one it left out counts as failed, one
// it did not announce is no confirmation.
WriteParts _parseWriteParts(const QString& output, const QStringList& expected = {});

// The script's helpers: Clean, a counter of the parts, and
//   Set-VantrelValue <key> <name> <value> <type> <create> <expect> [<part>]
// which makes the key when asked (and missing), writes the value (type "DWord", or "" for a text value
// written as given), reads it back and prints the part's record. A DWORD reads back as unsigned.
extern const QString kWritePartsFunctions;
// The count line; the last statement of a parts script.
extern const QString kWritePartsEnd;

// The record of one part, printed by a script that confirmed `condition` (a PowerShell expression) and
// knows the reason of a failure in $why.
QString _partRecord(const QString& partExpression, const QString& condition);

// Runs a direct parts script and requires every expected part: nothing when all were confirmed.
// Raises ProcessStartError when PowerShell cannot start, PsRunError when the run failed, and
// SettingWriteError "Réglage « subject » …" when any part was not confirmed.
QCoro::Task<> _runConfirmedParts(QString script, QStringList expected, QString subject);
// The same for an elevated run, which says whether it happened: true when every part was confirmed;
// false when the run did not succeed (a refused prompt, a failed run, PowerShell not started) or
// confirmed no part; raises SettingWriteError only when some parts were confirmed and others not.
// `expected` empty: the parts the script counts itself.
QCoro::Task<bool> _runConfirmedPartsElevated(QString script, QStringList expected, QString subject);

}  // namespace vantrel::BoostService
