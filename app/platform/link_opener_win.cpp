#include "app/platform/link_opener.h"

#include "native/win32_text.h"

#include <QDir>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which declares what it uses.
#include <shellapi.h>

namespace vantrel::detail {

namespace {
// How long a handler the shell started is watched for giving up at once. A browser that takes the page
// keeps running or hands it to its running window and ends well; Wine's browser launcher that finds no
// browser ends with an error within this time. The click waits for it, once.
constexpr DWORD kHandlerWatchMs = 1500;
}  // namespace

bool desktopOpen(const QUrl& url, QString& failure) {
    const QString target =
        url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString(QUrl::FullyEncoded);
    const std::wstring wide = native::widen(target.toStdString());
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) {
        failure = QString::fromStdString(native::lastWin32ErrorText());
        return false;
    }
    // Handed to a program already running (no process of its own): the shell's word is all there is.
    if (!info.hProcess) return true;
    bool opened = true;
    DWORD code = 0;
    if (::WaitForSingleObject(info.hProcess, kHandlerWatchMs) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(info.hProcess, &code) && code != 0) {
        opened = false;
        failure =
            QStringLiteral("le programme chargé d'ouvrir l'adresse s'est arrêté avec le code %1").arg(code);
    }
    ::CloseHandle(info.hProcess);
    return opened;
}

}  // namespace vantrel::detail
