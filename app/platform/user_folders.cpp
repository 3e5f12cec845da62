/*
 * Works out each folder path afresh on every call, so a changed environment variable or override
 * counts from the next call on. An override, where a folder has one, is taken before the
 * environment, and Qt's own answer comes last.
 */
#include "app/platform/user_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace vantrel {

namespace {
UserFolders::Overrides gOverrides;

// Unset and empty variables both come back empty, which callers take as "use the fallback". Other
// values are normalised: "/tmp/a/../b/" becomes "/tmp/b".
QString fromEnvironment(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : QDir::cleanPath(value);
}
}  // namespace

void UserFolders::setOverrides(const Overrides& overrides) {
    gOverrides = overrides;
}
void UserFolders::clearOverrides() {
    gOverrides = {};
}

QString UserFolders::documents() {
    if (gOverrides.documents) return *gOverrides.documents;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString UserFolders::appSupport() {
    if (gOverrides.appSupport) return *gOverrides.appSupport;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString UserFolders::localAppData() {
    QString env = fromEnvironment("LOCALAPPDATA");
    if (!env.isEmpty()) return env;
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    const QString xdg = fromEnvironment("XDG_DATA_HOME");
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : xdg;
#endif
}

QString UserFolders::appData() {
    QString env = fromEnvironment("APPDATA");
    if (!env.isEmpty()) return env;
#ifdef Q_OS_WIN
    // Built by hand because Qt's AppDataLocation would append the application's own name to the
    // roaming folder.
    return QDir::homePath() + QStringLiteral("/AppData/Roaming");
#else
    const QString xdg = fromEnvironment("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg;
#endif
}

QString UserFolders::userProfile() {
    if (gOverrides.userProfile) return *gOverrides.userProfile;
    const QString env = fromEnvironment("USERPROFILE");
    return env.isEmpty() ? QDir::homePath() : env;
}

QString UserFolders::temp() {
    return QDir::tempPath();
}

}  // namespace vantrel
