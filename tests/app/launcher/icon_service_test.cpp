/*
 * Checks how an entry's icon becomes a PNG in the icons_cache folder. With Windows facilities
 * forced on, the service runs a PowerShell script; the fake launcher plays PowerShell by reading
 * the output path out of that script and writing a file there. With them forced off, a picture is
 * scaled and saved without any process. The override is shared state outside the fixture, so a
 * test sets it before extracting and TearDown clears it.
 */
#include "app/services/icon_service.h"
#include "app/platform/user_folders.h"
#include "app/platform/windows_facilities.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::await;
using testing::FakeProcessLauncher;

// What PowerShell reads back from a single-quoted string.
QString unquote(QString text) {
    // The backreference collapses a pair only when both quotes are the same character: '' gives '
    // and ’’ gives ’, while ’‘ stays as it is. PowerShell takes all five characters as single
    // quotes, which is why the typographic ones are doubled too.
    static const QRegularExpression doubled(QStringLiteral("(['\u2018\u2019\u201A\u201B])\\1"));
    return text.replace(doubled, QStringLiteral("\\1"));
}

// Gives the unquoted value of the first `variable = '...'` line, or a null string when there is
// none.
QString assigned(const QString& script, const QString& variable) {
    // The name is escaped because its `$` would otherwise be an end anchor. Inside the literal a
    // quote character is accepted only when doubled, and the closing quote must be followed by a
    // line break. A path with a lone quote therefore does not match at all, and the caller's
    // comparison fails.
    const QRegularExpression re(QRegularExpression::escape(variable) +
                                QStringLiteral(" = '((?:[^'’‘‚‛]|''|’’|‘‘|‚‚|‛‛)*)'\\n"));
    const auto m = re.match(script);
    return m.hasMatch() ? unquote(m.captured(1)) : QString();
}

// The sample paths hold the plain apostrophe and the four typographic quotes. Reading them back
// through `assigned` proves the round trip; the literal check after it pins the doubled form
// itself, so a mistake shared by the quoting and `unquote` can't hide.
TEST(IconScript, BothPathsReachTheScriptIntact) {
    const QString entry = QStringLiteral("C:\\Jeux\\O'Brien\\L’Aventure‘‚‛.lnk");
    const QString out = QStringLiteral("C:\\Users\\d'Arc\\icons_cache\\L’Aventure_1.png");
    const QString script = IconService::_iconExtractionScript(entry, out);
    EXPECT_EQ(assigned(script, QStringLiteral("$entryPath")), entry);
    EXPECT_EQ(assigned(script, QStringLiteral("$outputPath")), out);
    EXPECT_TRUE(script.contains(QStringLiteral("$entryPath = 'C:\\Jeux\\O''Brien\\L’’Aventure‘‘‚‚‛‛.lnk'")));
    EXPECT_TRUE(script.startsWith(
        QStringLiteral("$ErrorActionPreference = 'Stop'\nAdd-Type -AssemblyName System.Drawing\n")));
    // Every documented step is there.
    for (const char* piece :
         {"function Resolve-ExistingPath", "function Resolve-AgainstBases", "function Get-SteamAppId",
          "function Resolve-SteamIcon", "WScript.Shell", "Shell.Application", "GetLink.Path", "'IconFile='",
          "'URL='", "steam://rungameid/", "-applaunch", "steam\\games\\$appId.ico", "_library_600x900.jpg",
          "ExtractAssociatedIcon", "New-Object System.Drawing.Icon($icon, 256, 256)", "ImageFormat]::Png"}) {
        EXPECT_TRUE(script.contains(QString::fromUtf8(piece))) << piece;
    }
}

class IconServiceTest : public ::testing::Test {
protected:
    // Without this reset, the platform choice of one test would carry over into the next.
    void TearDown() override { platform::overrideWindowsFacilitiesForTests(std::nullopt); }
    // The temporary service lives until the end of the full expression, so it outlasts the wait
    // for its result.
    std::optional<QString> extract(const QString& path) {
        return await(IconService().extractIconToCache(path));
    }
    QString cache() const { return home.appSupport() + QStringLiteral("/icons_cache"); }

    // Plays PowerShell: writes the PNG the script names and exits with `exitCode`.
    void answerPowerShell(int exitCode, bool writePng) {
        fake.onProgram(QStringLiteral("powershell"), ProcessResult{});
        // Both flags are captured by value because the handler runs later, after this function has
        // returned.
        fake.on([](const auto& c) { return c.program == QStringLiteral("powershell"); },
                [exitCode, writePng](const FakeProcessLauncher::Call& call) {
                    if (writePng) {
                        // The path comes from the script itself. If the script quoted it wrongly,
                        // `assigned` gives nothing, the open fails and the missing file shows up
                        // as a missing icon.
                        QFile png(assigned(call.body(), QStringLiteral("$outputPath")));
                        // Four bytes are enough here: on the PowerShell path the service accepts
                        // the file without decoding it as an image.
                        if (png.open(QIODevice::WriteOnly)) png.write("\x89PNG");
                    }
                    return testing::output({}, exitCode);
                });
    }

    testing::TempHome home;
    FakeProcessLauncher fake;
};

TEST_F(IconServiceTest, WindowsRunsTheScriptAndKeepsTheNewPng) {
    platform::overrideWindowsFacilitiesForTests(true);
    answerPowerShell(0, true);
    const QString entry = home.file(QStringLiteral("Jeux/O'Brien’s Quest.exe"), "MZ");
    const std::optional<QString> png = extract(entry);
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(QFileInfo(*png).isFile());
    EXPECT_EQ(QFileInfo(*png).absolutePath(), cache());
    // The name is the entry's base name, quotes kept, then an underscore and the time in
    // milliseconds, which has 13 digits for present dates.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^O'Brien’s Quest_\\d{13}\\.png$"))
                    .match(QFileInfo(*png).fileName())
                    .hasMatch())
        << png->toStdString();

    ASSERT_EQ(fake.calls().size(), 1u);
    const auto& call = fake.calls().front();
    EXPECT_EQ(call.program, QStringLiteral("powershell"));
    EXPECT_TRUE(call.arguments.contains(QStringLiteral("-EncodedCommand")));
    // The script gets the system's own path form (backslashes on Windows).
    EXPECT_EQ(call.body(), IconService::_iconExtractionScript(QDir::toNativeSeparators(entry),
                                                              QDir::toNativeSeparators(*png)));
}

// Exit code and file are tested apart: first a file with exit code 1, then exit code 0 without a
// file, then a PowerShell that does not start. Each must give no icon.
TEST_F(IconServiceTest, OnlyExitCodeZeroWithTheFileCounts) {
    platform::overrideWindowsFacilitiesForTests(true);
    const QString entry = home.file(QStringLiteral("Jeux/jeu.exe"), "MZ");
    answerPowerShell(1, true);
    EXPECT_EQ(extract(entry), std::nullopt);
    answerPowerShell(0, false);
    EXPECT_EQ(extract(entry), std::nullopt);
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_EQ(extract(entry), std::nullopt);
}

// Both refusals must come before any process starts, hence the empty call list at the end.
TEST_F(IconServiceTest, MissingFileOrSupportFolderGivesNone) {
    platform::overrideWindowsFacilitiesForTests(true);
    EXPECT_EQ(extract(home.root() + QStringLiteral("/absent.exe")), std::nullopt);
    const QString entry = home.file(QStringLiteral("Jeux/jeu.exe"), "MZ");
    UserFolders::setOverrides({home.documents(), QString(), home.userProfile()});
    EXPECT_EQ(extract(entry), std::nullopt);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(IconServiceTest, SameNameInTheSameMillisecondGetsItsOwnFile) {
    QDir().mkpath(cache());
    const QString first = IconService::_newIconPath(cache(), QStringLiteral("/a/setup.exe"), 1700000000000);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("setup_1700000000000.png"));
    // Takes the first name on disk, so the next call with the same base name and time has to move
    // on by one millisecond, from ...000 to ...001.
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = IconService::_newIconPath(cache(), QStringLiteral("/b/setup.exe"), 1700000000000);
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("setup_1700000000001.png"));
    // Only the last suffix is dropped, so archive.tar.gz keeps "archive.tar", and a small time
    // such as 5 is not padded.
    EXPECT_EQ(
        QFileInfo(IconService::_newIconPath(cache(), QStringLiteral("/a/archive.tar.gz"), 5)).fileName(),
        QStringLiteral("archive.tar_5.png"));
}

TEST_F(IconServiceTest, StandInWritesPicturesAsPngIntoTheCache) {
    platform::overrideWindowsFacilitiesForTests(false);
    QImage picture(600, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString entry = home.file(QStringLiteral("Jeux/jaquette.jpg"));
    ASSERT_TRUE(picture.save(entry, "JPG"));

    const std::optional<QString> first = extract(entry);
    ASSERT_TRUE(first.has_value());
    // Naming the format makes Qt decode the file as PNG, so a JPEG merely copied under a .png name
    // would fail here.
    const QImage png(*first, "PNG");
    ASSERT_FALSE(png.isNull());
    // The longer side is brought to 256 and the ratio kept: 300 * 256 / 600 = 128.
    EXPECT_EQ(png.size(), QSize(256, 128));
    EXPECT_EQ(QFileInfo(*first).absolutePath(), cache());

    const std::optional<QString> second = extract(entry);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);  // never reused
    EXPECT_TRUE(fake.calls().empty());
}

// A program or a document has no icon of its own off Windows: the entry keeps the default rocket rather
// than the desktop's generic page for its type.
TEST_F(IconServiceTest, StandInGivesNoneForProgramsAndDocuments) {
    platform::overrideWindowsFacilitiesForTests(false);
    for (const char* name : {"Jeux/jeu.exe", "Jeux/lanceur.sh", "Jeux/raccourci.lnk", "Jeux/notes.txt"}) {
        EXPECT_EQ(extract(home.file(QString::fromLatin1(name), "MZ")), std::nullopt) << name;
    }
    // A refused entry must leave no file behind in the cache.
    EXPECT_TRUE(QDir(cache()).isEmpty());
}

// The suffix says picture but the content does not decode, so the suffix alone must not produce an
// icon.
TEST_F(IconServiceTest, StandInGivesNoneForAnUnreadablePicture) {
    platform::overrideWindowsFacilitiesForTests(false);
    EXPECT_EQ(extract(home.file(QStringLiteral("Jeux/cassé.png"), "not a png")), std::nullopt);
}

}  // namespace
}  // namespace vantrel
