/*
 * Seals and opens small secrets through the system's per-user data protection, and writes files
 * that only the current user may open. The writer builds an access list from the user's identifier
 * in the process token, puts it on a temporary file before any content goes in, then moves that
 * file over the target. Failures along the way delete the temporary file once it exists and report
 * through the optional error text.
 */
#include "app/platform/data_protection.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: these rely on its types.
#include <aclapi.h>
#include <dpapi.h>
#include <sddl.h>

#include <memory>

#include "native/win32_text.h"

namespace vantrel::DataProtection {

namespace {

using native::lastWin32ErrorText;

// Lets a unique_ptr own the blocks that these system calls allocate and expect the caller to
// release with LocalFree.
struct LocalDeleter {
    void operator()(void* p) const {
        if (p) LocalFree(p);
    }
};

std::optional<Bytes> transform(const Bytes& input, bool sealing) {
    DATA_BLOB in{static_cast<DWORD>(input.size()), const_cast<BYTE*>(input.data())};
    DATA_BLOB out{};
    // No CRYPTPROTECT_LOCAL_MACHINE: current-user scope, so another account cannot open the key.
    const BOOL ok =
        sealing
            ? CryptProtectData(&in, L"Vantrel", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
            : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok) return std::nullopt;
    // Takes ownership before the copy below, which may throw when memory is short.
    std::unique_ptr<void, LocalDeleter> guard(out.pbData);
    Bytes result(out.pbData, out.pbData + out.cbData);
    // After unsealing, this system buffer holds the plain secret, so it is wiped before LocalFree
    // returns it to the heap. A sealed blob needs no wiping.
    if (!sealing) SecureZeroMemory(out.pbData, out.cbData);
    return result;
}

// "D:P(A;;FA;;;<sid>)": a protected DACL (nothing inherited) granting full access to the current user
// and nobody else.
std::wstring ownerOnlySddl(std::string* error) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        if (error) *error = "impossible d'ouvrir le jeton du processus : " + lastWin32ErrorText();
        return {};
    }
    DWORD size = 0;
    // This call is meant to fail: with no buffer it only reports the size needed, which the second
    // call then uses.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size ? size : 1]);
    const BOOL ok = GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    CloseHandle(token);
    if (!ok) {
        if (error) *error = "impossible de lire l'utilisateur actuel : " + lastWin32ErrorText();
        return {};
    }
    wchar_t* sidText = nullptr;
    // The identifier points into buffer, so buffer must stay alive until the text is made.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sidText)) {
        if (error)
            *error = "impossible d'écrire l'identifiant de l'utilisateur actuel : " + lastWin32ErrorText();
        return {};
    }
    // For the identifier S-1-5-18 this gives D:P(A;;FA;;;S-1-5-18).
    std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sidText) + L")";
    LocalFree(sidText);
    return sddl;
}

}  // namespace

bool isAvailable() {
    return true;
}

std::optional<Bytes> protect(const Bytes& plain) {
    return transform(plain, true);
}
std::optional<Bytes> unprotect(const Bytes& sealed) {
    return transform(sealed, false);
}

bool writeOwnerOnlyFile(const std::filesystem::path& path, const Bytes& content, std::string* error) {
    const std::wstring sddl = ownerOnlySddl(error);
    // Empty means failure, and ownerOnlySddl has already filled in the error text.
    if (sddl.empty()) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        if (error) *error = "impossible de composer la liste d'accès du fichier : " + lastWin32ErrorText();
        return false;
    }
    // Must live until the end of the function: attributes and, further down, dacl point into this
    // block.
    std::unique_ptr<void, LocalDeleter> descriptorGuard(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};

    const std::filesystem::path temp = path.wstring() + L".tmp";
    // WRITE_DAC is asked for because SetSecurityInfo below changes the access list through this
    // handle. The share mode of 0 keeps others from opening the file while it is being written,
    // and CREATE_ALWAYS empties a leftover one.
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | WRITE_DAC, 0, &attributes, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = "impossible de créer " + temp.string() + " : " + lastWin32ErrorText();
        return false;
    }
    // The system applies the access list given at creation only to a file it creates: a temporary
    // file left behind by an earlier run would keep its own. So it is set on the open file as well.
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    const DWORD restricted =
        GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present
            ? SetSecurityInfo(file, SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, dacl, nullptr)
            : ERROR_INVALID_SECURITY_DESCR;
    // SetSecurityInfo returns its error code rather than leaving it as the last error, so the text
    // is made from restricted. Nothing has been written yet at this point.
    if (restricted != ERROR_SUCCESS) {
        CloseHandle(file);
        DeleteFileW(temp.c_str());
        if (error)
            *error = "impossible de restreindre l'accès à " + temp.string() + " : " +
                     native::win32ErrorText(restricted);
        return false;
    }
    DWORD written = 0;
    // Empty content skips WriteFile; written stays 0 and still matches the size in the check
    // below.
    const BOOL wrote = content.empty() ||
                       WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    const BOOL flushed = wrote && FlushFileBuffers(file);
    // Read before CloseHandle and DeleteFileW, which may replace the last error.
    const std::string writeError = (wrote && flushed) ? std::string() : lastWin32ErrorText();
    CloseHandle(file);
    if (!wrote || !flushed || written != content.size()) {
        DeleteFileW(temp.c_str());
        if (error) *error = "impossible d'écrire " + temp.string() + " : " + writeError;
        return false;
    }
    // The moved file keeps its own access list, not the folder's.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string moveError = lastWin32ErrorText();
        DeleteFileW(temp.c_str());
        if (error) *error = "impossible de remplacer " + path.string() + " : " + moveError;
        return false;
    }
    return true;
}

}  // namespace vantrel::DataProtection
