#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vantrel {

// Whether a registry export may be imported back with administrator rights. The file comes from a
// folder any program of the user can write, and "reg import" writes whatever keys a file names, so an
// export is taken only when it is exactly what "reg export" of one key writes:
// - UTF-16LE with one byte-order mark and an even number of bytes;
// - lines ended by LF or CR LF: a carriage return anywhere else is refused, since an importer may end a
//   line there;
// - first line "Windows Registry Editor Version 5.00";
// - every section is the exported key itself or a key below it (registry names compare without case);
// - no deletion form: neither a removed key ("[-…]") nor a removed value ("name"=- or @=-);
// - nothing but blank lines, comments, sections and value lines of the forms reg writes (a quoted text,
//   dword:, hex: or hex(n):, the last continued over lines ending in a backslash).
// A pure function of its inputs: it reads no file and never raises.
struct RegExportCheck {
    bool accepted = false;
    QString reason;  // why it was refused, in English for the logs; empty when accepted
};

// `exportedKey` in the form reg.exe takes ("HKLM\SYSTEM\…", "HKCU\…") or written out in full
// ("HKEY_LOCAL_MACHINE\…").
RegExportCheck checkRegExport(QByteArrayView bytes, QStringView exportedKey);

// The key with its root written out in full ("HKLM" → "HKEY_LOCAL_MACHINE"), as section names are.
QString regFullKeyName(QStringView key);

}  // namespace vantrel
