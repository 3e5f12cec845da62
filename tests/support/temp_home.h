#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vantrel::testing {

// Gives a test its own Documents, application-support, LOCALAPPDATA, APPDATA, profile and temporary
// folders, and puts everything back when it ends.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString root() const { return _dir.path(); }
    QString documents() const { return root() + QStringLiteral("/Documents"); }
    QString appSupport() const { return root() + QStringLiteral("/Support"); }
    QString localAppData() const { return root() + QStringLiteral("/LocalAppData"); }
    QString appData() const { return root() + QStringLiteral("/AppData"); }
    QString userProfile() const { return root() + QStringLiteral("/Profile"); }
    QString temp() const { return root() + QStringLiteral("/Temp"); }

    // A path below the root, its parent folders made.
    QString file(const QString& relative, const QByteArray& content = {}) const;
    // No Documents, and an application-support folder that cannot be made (a file is in the way):
    // storage started after this can only run degraded.
    void blockStorage() const;

private:
    void setEnv(const char* name, const QString& value);

    QTemporaryDir _dir;
    std::map<std::string, std::optional<QByteArray>> _savedEnv;
};

// A symbolic link of the file system at `at` naming `target`. On Windows QFile::link makes a shortcut
// file instead, which is no link at all; there the link needs the right to make one (developer mode or
// administrator), and false says it could not be made.
bool makeSymbolicLink(const QString& target, const QString& at);

// Fixture form for tests that all need a home.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

}  // namespace vantrel::testing
