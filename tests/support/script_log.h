#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Collects every PowerShell script the tests compose, for the syntax check that runs after them
// (tools/pscheck/check.mjs, the CTest test "ps_syntax"). Records go to the folder that the variable
// VANTREL_PS_SCRIPT_LOG names, one JSON-lines file per test process; without it nothing is written.
namespace vantrel::testing::scriptlog {

// A test that inserts a value into a script puts it between these; the check then requires both ends in
// one string literal, with nothing of it expanded by PowerShell. The checker knows the same two words.
inline constexpr char kValueBegin[] = "VANTRELVALUEBEGIN";
inline constexpr char kValueEnd[] = "VANTRELVALUEEND";
QString marked(const QString& value);

bool enabled();

// A script as PowerShell receives it. `via` says how: "-EncodedCommand", "-Command", "composed" (a test
// composed it without running it).
void recordScript(const QString& via, const QString& program, const QString& script);
// A script file, read now as bytes: the checker decodes it as the program would (byte-order mark, else
// the ANSI code page for Windows PowerShell).
void recordFile(const QString& program, const QString& path);
// Everything a PowerShell start hands over: the -EncodedCommand or -Command text (or standard input for
// "-Command -"), the -File script, an -EncodedCommand a script hands to another PowerShell in quotes,
// and every existing .ps1 file a script names in quotes (the elevated runs start their bootstrap through
// Start-Process inside the script, and the bootstrap reads the script file).
void recordCall(const QString& program, const QStringList& arguments, const QByteArray& standardInput = {});

}  // namespace vantrel::testing::scriptlog
