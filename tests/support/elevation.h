#pragma once

// Plays the elevated side of an elevated run as Windows would after the prompt: the elevated
// PowerShell gets only the bootstrap on its command line, reads the script file once and runs it only
// when its digest is the one the command line pins.

#include <QString>

#include <optional>

namespace vantrel::testing {

struct ElevatedStart {
    QString bootstrap;    // the decoded encoded command of the elevated PowerShell
    QString scriptPath;   // the file it reads
    QString digest;       // the SHA-256 it accepts
    QString refusalPath;  // where it writes its refusal
};

// The elevated start a launcher script asks for; none when it asks for none or in another form.
std::optional<ElevatedStart> elevatedStartOf(const QString& launcherScript);

// What the elevated PowerShell runs: the script file's text without its byte-order mark when the file's
// digest is the pinned one; otherwise none, with the refusal written where the bootstrap writes it.
std::optional<QString> playElevatedStart(const ElevatedStart& start);

}  // namespace vantrel::testing
