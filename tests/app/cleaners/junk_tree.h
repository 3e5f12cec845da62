#pragma once

#include "app/services/boost/runner.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/powershell_recording.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vantrel::testing {

// A generated Windows tree: VANTREL_WINDOWS_ROOT names a folder of the test's own home, LOCALAPPDATA
// and APPDATA point inside it, TEMP, ProgramData and ProgramFiles(x86) are unset (their defaults under
// the root apply). PowerShell is the fake launcher's.
class JunkTreeTest : public ::testing::Test {
protected:
    JunkTreeTest() {
        root = home.root() + QStringLiteral("/C");
        QDir().mkpath(root);
        env.set("VANTREL_WINDOWS_ROOT", root);
        env.set("LOCALAPPDATA", path(QStringLiteral("Users/ana/AppData/Local")));
        env.set("APPDATA", path(QStringLiteral("Users/ana/AppData/Roaming")));
        env.unset("TEMP");
        env.unset("ProgramData");
        env.unset("ProgramFiles(x86)");
    }

    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }

    // A file of `size` bytes, its folders made.
    QString put(const QString& relative, qint64 size) const {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
        f.write(QByteArray(size, 'x'));
        return file;
    }

    // A place with a file and a nested one, of sizes no other place has; gives their sum.
    qint64 fill(const QString& place) {
        const qint64 first = nextSize();
        const qint64 second = nextSize();
        put(place + QStringLiteral("/a.bin"), first);
        put(place + QStringLiteral("/nested/b.bin"), second);
        return first + second;
    }

    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
    // The folder is still there and holds nothing.
    bool emptied(const QString& relative) const {
        const QDir dir(path(relative));
        return dir.exists() &&
               dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
    }

    qint64 nextSize() { return _size += 7; }

    // The direct runs' scripts, without the runner's preference prefix; the elevated runs' launchers
    // are left out (their scripts reach answerSharedElevation).
    QStringList directScripts() const { return vantrel::testing::directScripts(fake); }

    TempHome home;
    ScopedEnv env;
    QString root;
    FakeProcessLauncher fake;

private:
    qint64 _size = 100;
};

}  // namespace vantrel::testing
