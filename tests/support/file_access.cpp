/*
 * Tells whether a file is open to its owner alone, from the access list on Windows and from the
 * permission bits elsewhere; the build compiles one of the two versions. The Windows version reads
 * the list, checks that it is protected, then compares the account in each allowing entry with the
 * user of the process token. The first thing that does not fit ends the check and becomes the
 * reason given.
 */
#include "tests/support/file_access.h"

#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
// windows.h first: these rely on its types.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>
#endif

namespace vantrel::testing {

#ifdef _WIN32

namespace {

struct LocalFreer {
    void operator()(void* p) const {
        if (p) ::LocalFree(p);
    }
};

// The first GetTokenInformation call only yields the size needed. The SID points into the local
// buffer, which goes when this function returns, so its bytes are copied out. An empty result
// means failure.
std::vector<unsigned char> currentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size ? size : 1);
    const BOOL ok = ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    if (!ok) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// Wine keeps no access lists of files: it turns the one a program sets into Unix permission bits and
// shows those bits as an unprotected list in which SYSTEM and the owner always appear.
bool underWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// A failed conversion counts as not SYSTEM, which makes the check stricter.
bool isLocalSystem(PSID sid) {
    PSID system = nullptr;
    if (!::ConvertStringSidToSidW(L"S-1-5-18", &system)) return false;
    const bool same = ::EqualSid(sid, system);
    ::LocalFree(system);
    return same;
}

}  // namespace

bool onlyOwnerCanAccess(const QString& path, QString* why) {
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    // Points into the descriptor that raw receives, so it must not be used once that is freed.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    const DWORD read =
        ::GetNamedSecurityInfoW(reinterpret_cast<LPCWSTR>(path.utf16()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &raw);
    if (read != ERROR_SUCCESS) return fail(QStringLiteral("cannot read the access list: %1").arg(read));
    std::unique_ptr<void, LocalFreer> descriptor(raw);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    const bool wine = underWine();
    if (!::GetSecurityDescriptorControl(raw, &control, &revision) ||
        (!(control & SE_DACL_PROTECTED) && !wine))
        return fail(QStringLiteral("the access list inherits from the folder"));
    // A null list admits everyone, whereas a list with no entries admits nobody: it skips the loop
    // below and passes.
    if (!dacl) return fail(QStringLiteral("no access list: everyone may open the file"));
    std::vector<unsigned char> user = currentUserSid();
    if (user.empty()) return fail(QStringLiteral("cannot read the current user"));
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return fail(QStringLiteral("unreadable entry %1").arg(i));
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // denying never widens access
        // Other kinds of entry may place the SID elsewhere, so only a plain allowing entry is read
        // further.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return fail(QStringLiteral("entry %1 is of kind %2").arg(i).arg(header->AceType));
        // The SID is stored inside the entry and starts at this field, so the field's address
        // serves as the SID.
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        if (!::EqualSid(sid, user.data()) && !(wine && isLocalSystem(sid))) {
            wchar_t* text = nullptr;
            ::ConvertSidToStringSidW(sid, &text);
            const QString who = text ? QString::fromWCharArray(text) : QStringLiteral("?");
            if (text) ::LocalFree(text);
            return fail(QStringLiteral("entry %1 lets %2 in").arg(i).arg(who));
        }
    }
    return true;
}

bool accessListsAreKept() {
    return !underWine();
}

#else

bool accessListsAreKept() {
    return true;
}

bool onlyOwnerCanAccess(const QString& path, QString* why) {
    const QFileInfo info(path);
    // Answered first, so that a missing file, which has no bits to show, cannot pass for a private
    // one.
    if (!info.exists()) {
        if (why) *why = QStringLiteral("no such file");
        return false;
    }
    // Qt keeps group and other in separate hex digits: mode 0640 leaves 0x40 and fails, 0600
    // leaves nothing and passes. The owner's own bits are not looked at.
    const auto others = info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    if (others == QFile::Permissions()) return true;
    if (why) *why = QStringLiteral("group or other permission bits 0x%1").arg(int(others), 0, 16);
    return false;
}

#endif

}  // namespace vantrel::testing
