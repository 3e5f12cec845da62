#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryDir;

// What every script run with administrator rights goes through, for the runner and the backup service
// alike.
//
// The folder a script waits in is the user's own, and so writable by any program of that user running
// without elevation: such a program could rewrite the script between its writing and the elevated start.
// So the elevated PowerShell never runs the file by name. Its command line, which the elevation prompt
// covers and nobody can change afterwards, carries a short bootstrap with the SHA-256 of the script as
// composed; the bootstrap reads the file once into memory, compares digests and runs that text only.
namespace vantrel::BoostService {

// A fresh folder "<prefix>XXXXXX" in the temporary folder that only the current user may write, removed
// with the object. Raises std::runtime_error when there is no usable temporary folder (an empty path
// would put the folder in the working one) or the folder cannot be made or protected.
std::unique_ptr<QTemporaryDir> _makeElevationFolder(const QString& prefix);

// Writes a script file as UTF-8 with a byte-order mark: Windows PowerShell 5.1 reads a file without one
// in the ANSI code page, which garbles every non-ASCII character and can turn bytes inside a character
// into quote marks that end a quoted value. Returns the bytes written. Raises std::runtime_error.
QByteArray _writeScriptFile(const QString& path, const QString& script);

// The lower-case hexadecimal SHA-256 of bytes.
QString _sha256Hex(const QByteArray& bytes);

// What the elevated PowerShell runs: the file at scriptPath, read once, is run from memory when its
// SHA-256 is `digest`; otherwise nothing runs and kRefusedScript is written to refusalPath.
QString _elevatedBootstrap(const QString& scriptPath, const QString& digest, const QString& refusalPath);

// The direct script that starts an elevated, hidden PowerShell with the bootstrap as its encoded command
// and waits for it: prints "OK", "DECLINED:" and the message when the user refused the prompt, or
// "ERROR:" and the reason when Start-Process failed otherwise.
QString _elevationLauncher(const QString& bootstrap);

// Wraps lines of an elevated script so that they run with $vr naming a fresh folder under
// %SystemRoot%\Temp that only the administrators and SYSTEM can write. A file from the user's folders is
// copied there before it is checked and used: the user's own programs could rewrite it in between where
// it was, not there. A folder that cannot be made or locked stops the whole script; the folder goes
// afterwards in every case.
QString _adminOnlyFolderScript(const QString& body);

// The status a refused script leaves.
extern const QString kRefusedScript;

}  // namespace vantrel::BoostService
