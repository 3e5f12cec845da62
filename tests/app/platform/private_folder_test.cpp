/*
 * Checks that createElevatedPrivateFolder makes a folder with mode 0700 even under an open umask,
 * and that it refuses an existing folder, a link or a path whose parent is missing.
 */
#include "app/platform/private_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::private_folder_test {
namespace {

// Uses lstat, so a link reports its own mode. The mask keeps the setuid, setgid and sticky bits,
// so a match with 0700 also shows these are clear; -1 matches no mode.
int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

std::string utf8(const QString& path) {
    return path.toUtf8().toStdString();
}

TEST(ElevatedPrivateFolder, NewFolderIsOwnerOnlyWhateverTheUmask) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A umask of 0 strips nothing, so 0700 must come from the call itself. It is restored before
    // the ASSERT, which could leave the test early.
    const mode_t previous = ::umask(0);
    const QString path = root.filePath(QStringLiteral("vantrel_driver_1"));
    std::string why;
    const bool made = platform::createElevatedPrivateFolder(utf8(path), &why);
    ::umask(previous);
    ASSERT_TRUE(made) << why;
    EXPECT_EQ(modeOf(path), 0700);
}

// Creating is the protection: a name someone else prepared, even as a link, is refused.
TEST(ElevatedPrivateFolder, ExistingPathIsRefused) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));
    for (const QString& path : {folder, link}) {
        std::string why;
        EXPECT_FALSE(platform::createElevatedPrivateFolder(utf8(path), &why)) << path.toStdString();
        EXPECT_FALSE(why.empty());
    }
    EXPECT_FALSE(platform::createElevatedPrivateFolder(utf8(root.filePath(QStringLiteral("no/parent")))));
}

}  // namespace
}  // namespace vantrel::private_folder_test
