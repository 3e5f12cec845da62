/*
 * Resolves real folders made under a temporary directory with finalPathOf and checks the status
 * and the path it reports. Paths built from the fixture's root go in through systemText, in the
 * platform's own form, and results are compared through comparable, so that the direction of
 * separators does not decide a test. The cases separate a path with nothing behind it, which is
 * Missing, from one that exists but cannot be resolved, which is Failed. Links are tried where the
 * system can make them, short names on Windows only.
 */
#include "app/platform/final_path.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

std::string systemText(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// The tests lower the expected path as well, so they compare spelling but not letter case.
QString comparable(const std::string& path) {
    return QDir::fromNativeSeparators(QString::fromStdString(path)).toLower();
}

class FinalPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Long Folder Name/inner")));
        // The temporary folder itself may sit behind a link (/tmp on some systems, 8.3 names in TEMP).
        root = QFileInfo(dir.path()).canonicalFilePath();
    }
    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }

    QTemporaryDir dir;
    QString root;
};

TEST_F(FinalPathTest, AnExistingFolderIsNamedAsTheFileSystemStoresIt) {
    const FinalPath final = finalPathOf(systemText(at(QStringLiteral("Long Folder Name/inner"))));
    ASSERT_EQ(final.status, FinalPath::Status::Resolved) << final.error;
    EXPECT_EQ(comparable(final.path), at(QStringLiteral("Long Folder Name/inner")).toLower());
}

TEST_F(FinalPathTest, NothingThereIsMissingNotFailed) {
    EXPECT_EQ(finalPathOf(systemText(at(QStringLiteral("nothing/here")))).status, FinalPath::Status::Missing);
    EXPECT_EQ(finalPathOf(std::string()).status, FinalPath::Status::Missing);
}

TEST_F(FinalPathTest, ALinkOnTheWayIsFollowed) {
    if (!testing::makeSymbolicLink(at(QStringLiteral("Long Folder Name")), at(QStringLiteral("link"))))
        GTEST_SKIP() << "this system makes no symbolic link here";
    const FinalPath final = finalPathOf(systemText(at(QStringLiteral("link/inner"))));
    ASSERT_EQ(final.status, FinalPath::Status::Resolved) << final.error;
    EXPECT_EQ(comparable(final.path), at(QStringLiteral("Long Folder Name/inner")).toLower());
}

#ifdef Q_OS_WIN
TEST_F(FinalPathTest, AShortNameIsMadeLong) {
    const std::wstring longPath =
        QDir::toNativeSeparators(at(QStringLiteral("Long Folder Name"))).toStdWString();
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW(longPath.c_str(), shortPath, MAX_PATH);
    // GetShortPathNameW returns 0 on failure and the size it needs when the buffer is too small,
    // so only a length below MAX_PATH means shortPath was filled. An unchanged name leaves no
    // short form to expand.
    if (length == 0 || length >= MAX_PATH || longPath == shortPath)
        GTEST_SKIP() << "this volume makes no short names";
    const FinalPath final = finalPathOf(QString::fromWCharArray(shortPath).toStdString());
    ASSERT_EQ(final.status, FinalPath::Status::Resolved) << final.error;
    EXPECT_EQ(comparable(final.path), at(QStringLiteral("Long Folder Name")).toLower());
}
#else
TEST_F(FinalPathTest, AnEndlessLinkCannotBeToldAndARelativePathIsNotAsked) {
    // The link points to itself: it exists, but following it never ends, hence Failed and not
    // Missing.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("loop")), at(QStringLiteral("loop"))));
    EXPECT_EQ(finalPathOf(systemText(at(QStringLiteral("loop")))).status, FinalPath::Status::Failed);
    EXPECT_EQ(finalPathOf("Long Folder Name").status, FinalPath::Status::Missing);
}
#endif

}  // namespace
}  // namespace vantrel::platform
