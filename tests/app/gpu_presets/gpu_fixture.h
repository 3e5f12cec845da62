#pragma once

#include "app/platform/windows_facilities.h"
#include "app/services/boost/gpu_presets.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/reg_export.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/temp_home.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::testing {

// A registry export as reg.exe writes it: UTF-16LE after FF FE, lines ended by CR LF.
inline QByteArray regExportBytes(const QString& text, bool byteOrderMark = true) {
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return utf16Le(body, byteOrderMark);
}

// A well-formed export of one key with one value.
inline QByteArray exportOf(const QString& fullKey,
                           const QString& valueLine = QStringLiteral("\"A\"=dword:00000001")) {
    return regExportBytes(QStringLiteral("Windows Registry Editor Version 5.00\n\n[") + fullKey +
                          QStringLiteral("]\n") + valueLine + QStringLiteral("\n\n"));
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The value a script gives a variable on its own line ("$name = '…'").
inline QString assignedIn(const QString& script, const QString& variable) {
    const QRegularExpression pattern(
        QStringLiteral("^\\$") + variable + QStringLiteral(" = '((?:[^']|'')*)'$"),
        QRegularExpression::MultilineOption);
    return unquotePs(pattern.match(script).captured(1));
}

// Plays what the elevated apply leaves in its backup folder: the record, as Set-Content writes it.
inline void writeRecordOf(const QString& script) {
    static const QRegularExpression kRecord(QStringLiteral("'preset\\.txt'\\) -Value '([^']*)'"));
    const QString folder = assignedIn(script, QStringLiteral("bp"));
    writeBytes(folder + QStringLiteral("/preset.txt"),
               "\xEF\xBB\xBF" + kRecord.match(script).captured(1).toUtf8() + "\r\n");
}

// A temporary home (LOCALAPPDATA and the temporary folder are its own), a fake launcher, and the Windows
// paths turned on so that the scripts are composed and "run".
class GpuPresetsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::overrideWindowsFacilitiesForTests(true); }
    void TearDown() override {
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
        BoostService::overrideNvidiaProfileAssetsForTests(std::nullopt);
    }

    QString nvidiaRoot() const {
        return home.localAppData() + QStringLiteral("/Vantrel/NvidiaProfileBackups");
    }
    QString amdRoot() const { return home.localAppData() + QStringLiteral("/Vantrel/AmdProfileBackups"); }

    // A backup folder as an earlier apply left it; an empty record means none.
    QString backup(const QString& root, const QString& name, const QByteArray& record = "Vantrel") const {
        const QString folder = root + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        if (!record.isEmpty()) writeBytes(folder + QStringLiteral("/preset.txt"), record);
        return QDir::toNativeSeparators(folder);
    }

    // The detection prints `adapters` (JSON); every elevated run prints `elevatedOut`, and the scripts
    // it got are collected in `elevated`. `during`, when set, runs inside the elevated run.
    void answer(const QByteArray& adapters, const QString& elevatedOut, bool declined = false) {
        fake.onScript(QStringLiteral("Win32_VideoController"), adapters);
        answerSharedElevation(
            fake,
            [this, elevatedOut](const QString& script) {
                elevated << script;
                if (during) during(script);
                return elevatedOut;
            },
            declined);
    }

    QStringList folders(const QString& root) const {
        return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    TempHome home;
    FakeProcessLauncher fake;
    QStringList elevated;
    std::function<void(const QString&)> during;
};

}  // namespace vantrel::testing
