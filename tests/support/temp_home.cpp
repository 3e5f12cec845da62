/*
 * Points environment variables and the UserFolders overrides at folders under one temporary root;
 * destruction clears the overrides and restores the variables. The first setEnv call for a name
 * stores its earlier value in _savedEnv, which the destructor replays. Test files go under the
 * same root.
 */
#include "tests/support/temp_home.h"

#include "app/platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace vantrel::testing {

TempHome::TempHome() {
    for (const QString& p : {documents(), appSupport(), localAppData(), appData(), userProfile(), temp()})
        QDir().mkpath(p);
    setEnv("LOCALAPPDATA", localAppData());
    setEnv("APPDATA", appData());
    setEnv("USERPROFILE", userProfile());
    setEnv("TMPDIR", temp());
    UserFolders::setOverrides({documents(), appSupport(), userProfile()});
}

TempHome::~TempHome() {
    UserFolders::clearOverrides();
    for (const auto& [name, value] : _savedEnv) {
        if (value)
            qputenv(name.c_str(), *value);
        else
            qunsetenv(name.c_str());
    }
}

void TempHome::setEnv(const char* name, const QString& value) {
    // Recorded once per name, so a later setEnv cannot replace the original value with a test's
    // own.
    if (!_savedEnv.count(name)) {
        // nullopt marks a variable that was unset, which the destructor unsets again instead of
        // leaving it empty.
        _savedEnv[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    qputenv(name, value.toUtf8());
}

void TempHome::blockStorage() const {
    const QString blocker = file(QStringLiteral("blocker"), "x");
    UserFolders::setOverrides({QString(), blocker + QStringLiteral("/Support"), userProfile()});
}

QString TempHome::file(const QString& relative, const QByteArray& content) const {
    const QString path = root() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Null content makes only the parent folders; empty but non-null content, such as "", still
    // creates an empty file.
    if (!content.isNull()) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(content);
    }
    return path;
}

bool makeSymbolicLink(const QString& target, const QString& at) {
#ifdef Q_OS_WIN
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path to = QDir::toNativeSeparators(target).toStdWString();
    const fs::path link = QDir::toNativeSeparators(at).toStdWString();
    // Windows keeps directory and file links apart; a target that does not exist yet gets a file
    // link.
    if (QFileInfo(target).isDir())
        fs::create_directory_symlink(to, link, error);
    else
        fs::create_symlink(to, link, error);
    return !error;
#else
    return QFile::link(target, at);
#endif
}

}  // namespace vantrel::testing
