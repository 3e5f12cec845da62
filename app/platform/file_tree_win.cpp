/*
 * Reads and deletes folders through Win32, with failures returned as values. The tree's list()
 * checks that the path is a real folder and openListing() starts a search, whose first result is
 * already in hand when the listing is built. next() makes one entry current; status() answers from
 * the search data, while identity(), open() and remove() build the entry's full path again from
 * the folder and the name. Paths are kept in their ordinary form for callers and messages, and
 * converted to the extended form just before a system call.
 */
#include "app/platform/file_tree.h"

#include <windows.h>

namespace vantrel::platform {

namespace {

// Converts in two passes, the first only to measure. Empty text returns early because
// WideCharToMultiByte treats a length of 0 as an error.
std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

FileTreeError errorOf(DWORD code, const char* what, const std::wstring& path) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer
    // passed, hence the cast and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 as
    // they are, since no arguments are supplied.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length && text ? std::wstring(text, length) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    // System messages end with a line break, which would split the caller's own message.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    const bool notFound = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return {static_cast<int>(code), std::string(what) + " " + narrow(path) + ": " + narrow(message),
            notFound};
}

void report(FileTreeError* out, FileTreeError error) {
    if (out) *out = std::move(error);
}

// Cache folders nest deeply: the extended form lifts the 260-character limit.
std::wstring extended(const std::wstring& path) {
    // The order matters: an extended path also starts with two backslashes and would otherwise be
    // taken for a network path. \\srv\share becomes \\?\UNC\srv\share and C:\x becomes \\?\C:\x. A
    // relative path stays as it is, because the extended form accepts only full paths.
    if (path.rfind(L"\\\\?\\", 0) == 0) return path;
    if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
    return path;
}

std::wstring join(const std::wstring& folder, const std::wstring& name) {
    std::wstring out = folder;
    if (out.empty() || out.back() != L'\\') out += L'\\';
    return out += name;
}

// A name the system cannot accept cannot exist either, so it counts as missing rather than as a
// failure.
bool missing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

// Any reparse point counts as a link: junctions, symbolic links and mount points are never entered.
EntryStatus statusOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow) {
    // Tested before the folder attribute because a junction carries both; the other order would
    // report it as a folder and let a walk enter it.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {EntryKind::Link, 0};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {EntryKind::Folder, 0};
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967296 + 5 = 4294967301.
    // Widening before the shift keeps the high half from being lost.
    return {EntryKind::File, static_cast<std::int64_t>((std::uint64_t(sizeHigh) << 32) | sizeLow)};
}

std::unique_ptr<FolderListing> openListing(const std::wstring& path, FileTreeError* error);

// Opened for its attributes only, shared with every other user, the entry itself (never a link's target):
// a file another program holds open still tells which file it is and how many names it has.
std::optional<FileIdentity> identityAt(const std::wstring& path, FileTreeError* error) {
    // OPEN_REPARSE_POINT opens a link itself, and BACKUP_SEMANTICS is required to open a folder at
    // all.
    HANDLE file = CreateFileW(extended(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        report(error, errorOf(GetLastError(), "cannot read the status of", path));
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(file, &info) != 0;
    // Saved before CloseHandle, which may replace the thread's last error.
    const DWORD code = read ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    if (!read) {
        report(error, errorOf(code, "cannot read the status of", path));
        return std::nullopt;
    }
    // The index is joined from two halves like a size, and is only comparable within one volume,
    // so the serial number goes with it.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow, info.nNumberOfLinks};
}

class WinListing final : public FolderListing {
public:
    // Takes ownership of the search handle. INVALID_HANDLE_VALUE is accepted and stands for an
    // empty folder: next() returns false at once and there is nothing to close.
    WinListing(HANDLE find, const WIN32_FIND_DATAW& first, std::wstring path)
        : _find(find), _data(first), _path(std::move(path)) {}
    ~WinListing() override {
        if (_find != INVALID_HANDLE_VALUE) FindClose(_find);
    }

    const NativePath& path() const override { return _path; }
    const NativePath& name() const override { return _name; }
    const std::optional<FileTreeError>& error() const override { return _error; }

    bool next() override {
        for (;;) {
            if (_find == INVALID_HANDLE_VALUE) return false;
            // The first entry is already in _data, so it is used before the search advances;
            // calling FindNextFileW straight away would skip it. On an ordinary folder that entry
            // is usually ".", which the test below passes over.
            if (_pending) {
                _pending = false;
            } else if (!FindNextFileW(_find, &_data)) {
                const DWORD code = GetLastError();
                // Running out of entries is the normal end and leaves error() empty; any other
                // code means the listing broke off.
                if (code != ERROR_NO_MORE_FILES) _error = errorOf(code, "cannot read", _path);
                return false;
            }
            const wchar_t* n = _data.cFileName;
            if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0'))) continue;
            _name.assign(n);
            return true;
        }
    }

    // The listing carries attributes and size: no further call per entry.
    std::optional<EntryStatus> status(FileTreeError*) override {
        return statusOf(_data.dwFileAttributes, _data.nFileSizeHigh, _data.nFileSizeLow);
    }

    std::optional<FileIdentity> identity(FileTreeError* error) override {
        return identityAt(join(_path, _name), error);
    }

    // FindFirstFile follows a junction put in place of the folder since it was listed; the window is
    // the time between two calls, and only the folder's owner could do it.
    std::unique_ptr<FolderListing> open(FileTreeError* error) override {
        return openListing(join(_path, _name), error);
    }

    bool remove(EntryKind kind, FileTreeError* error) override {
        const std::wstring target = extended(join(_path, _name));
        // A junction or a link to a folder is removed with RemoveDirectory, which removes the link only.
        const bool folder = kind == EntryKind::Folder ||
                            (kind == EntryKind::Link && (_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
        auto attempt = [&] {
            return folder ? RemoveDirectoryW(target.c_str()) : DeleteFileW(target.c_str());
        };
        if (attempt()) return true;
        DWORD code = GetLastError();
        // Windows refuses to delete a read-only entry with ACCESS_DENIED. The attribute is cleared
        // and the deletion tried once more; if that fails too, its code is the one reported. A
        // refusal for an entry without the attribute is reported at once.
        if (code == ERROR_ACCESS_DENIED && (_data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
            SetFileAttributesW(target.c_str(), _data.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
            if (attempt()) return true;
            code = GetLastError();
        }
        report(error, errorOf(code, "cannot delete", join(_path, _name)));
        return false;
    }

private:
    HANDLE _find;
    WIN32_FIND_DATAW _data;
    std::wstring _path;
    std::wstring _name;
    std::optional<FileTreeError> _error;
    bool _pending = true;  // the first entry came with FindFirstFileEx
};

std::unique_ptr<FolderListing> openListing(const std::wstring& path, FileTreeError* error) {
    if (path.empty()) {
        report(error, errorOf(ERROR_PATH_NOT_FOUND, "cannot list", path));
        return nullptr;
    }
    WIN32_FIND_DATAW data{};
    // The wildcard is joined before the conversion: C:\Temp gives \\?\C:\Temp\*. Without it the
    // search would return the folder itself instead of its entries.
    const std::wstring pattern = extended(join(path, L"*"));
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A drive's root with nothing in it has not even "." to give.
        if (code == ERROR_FILE_NOT_FOUND)
            return std::make_unique<WinListing>(INVALID_HANDLE_VALUE, data, path);
        report(error, errorOf(code, "cannot list", path));
        return nullptr;
    }
    return std::make_unique<WinListing>(find, data, path);
}

class WinFileTree final : public FileTree {
public:
    std::optional<EntryStatus> status(const NativePath& path, FileTreeError* error) override {
        if (path.empty()) return EntryStatus{EntryKind::Missing, 0};
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // Gives the attributes of the path itself, so a link shows its reparse attribute and is
        // not followed.
        if (!GetFileAttributesExW(extended(path).c_str(), GetFileExInfoStandard, &data)) {
            const DWORD code = GetLastError();
            if (missing(code)) return EntryStatus{EntryKind::Missing, 0};
            report(error, errorOf(code, "cannot read the status of", path));
            return std::nullopt;
        }
        return statusOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow);
    }

    std::unique_ptr<FolderListing> list(const NativePath& path, FileTreeError* error) override {
        // The folder itself must not be a link either: callers check its status first, this keeps the rule.
        FileTreeError why;
        const std::optional<EntryStatus> own = status(path, &why);
        if (!own || own->kind != EntryKind::Folder) {
            // A status that was read but is not a folder's has no system error of its own, so
            // ERROR_DIRECTORY is supplied; otherwise the reason from status() is passed on.
            report(error, own ? errorOf(ERROR_DIRECTORY, "cannot list", path) : why);
            return nullptr;
        }
        return openListing(path, error);
    }

    std::optional<FileIdentity> identity(const NativePath& path, FileTreeError* error) override {
        if (path.empty()) {
            report(error, errorOf(ERROR_PATH_NOT_FOUND, "cannot read the status of", path));
            return std::nullopt;
        }
        return identityAt(path, error);
    }

    bool removeFile(const NativePath& path, FileTreeError* error) override {
        const std::wstring target = extended(path);
        if (!path.empty() && DeleteFileW(target.c_str())) return true;
        // Taken before GetFileAttributesW, which would replace the last error. Unlike in a
        // listing, no attributes are at hand here, so they are read only after the deletion has
        // failed.
        DWORD code = path.empty() ? ERROR_PATH_NOT_FOUND : GetLastError();
        const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(target.c_str());
        if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_READONLY)) {
            SetFileAttributesW(target.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
            if (DeleteFileW(target.c_str())) return true;
            code = GetLastError();
        }
        report(error, errorOf(code, "cannot delete", path));
        return false;
    }
};

}  // namespace

FileTree& systemFileTree() {
    // Built on first use, which C++ makes thread-safe; it holds no state, and each listing keeps
    // its own.
    static WinFileTree tree;
    return tree;
}

}  // namespace vantrel::platform
