#pragma once

#include <QStringView>

// Entry names as Windows reads them. Windows drops trailing dots and spaces from a name, stops at a
// colon (an alternate stream) and opens a device for a reserved name in any folder, so a name that
// looks like one entry can lead to another one, or to no file at all.
namespace vantrel {

// CON, PRN, AUX, NUL, COM0…COM9, LPT0…LPT9 (also with a superscript 1, 2 or 3), CONIN$ and CONOUT$: in
// any case, alone or before an extension, with spaces before the extension ("nul .txt" is NUL too).
bool isWindowsDeviceName(QStringView name);

// One entry name that Windows keeps as written: not empty, not "." or "..", none of < > : " / \ | ? *
// nor a control character, no trailing dot or space, and no device name.
bool isPlainWindowsName(QStringView name);

}  // namespace vantrel
