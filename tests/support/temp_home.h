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

private:
    void setEnv(const char* name, const QString& value);

    QTemporaryDir _dir;
    std::map<std::string, std::optional<QByteArray>> _savedEnv;
};

// Fixture form for tests that all need a home.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

}  // namespace vantrel::testing
