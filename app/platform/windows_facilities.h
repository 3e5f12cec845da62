#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vantrel::platform {

// Whether this build runs on Windows, whose tools and system calls some features drive directly (the
// system timer, restarting the PC). Elsewhere those features report "unavailable" through their usual
// empty results instead of running a program that does not exist or means something else here.
bool windowsFacilitiesAvailable();

// Tests that check the Windows command lines through the fake process launcher turn the Windows paths
// on; nullopt goes back to the build's own answer.
void overrideWindowsFacilitiesForTests(std::optional<bool> available);

// Bytes in the console's OEM code page (850 on a French Windows), as console tools write them when
// their output is not a console. None where there is no such code page (every system but Windows) or
// when the bytes are not valid in it.
std::optional<QString> decodeOemCodePage(QByteArrayView bytes);

}  // namespace vantrel::platform
