/*
 * Checks the file lock and the owner-only key storage against real files under a temporary home
 * folder. The lock tests follow one lock path through acquiring, refusal, moving and release, so
 * the order of their steps matters. The data protection tests seal and unseal bytes in memory,
 * then write a file through writeOwnerOnlyFile and inspect the content, the access rights and the
 * folder around it.
 */
#include "app/platform/data_protection.h"
#include "app/platform/file_lock.h"
#include "tests/support/file_access.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using FileLockTest = testing::TempHomeTest;

TEST_F(FileLockTest, SecondLockOnTheSameFileIsBusyEvenInOneProcess) {
    // Neither a nor b exists yet, so Acquired also shows that tryLock makes the missing parent
    // folders.
    const std::filesystem::path path = QString(home.root() + QStringLiteral("/a/b/box.lock")).toStdString();
    FileLock first;
    ASSERT_EQ(first.tryLock(path), FileLock::Result::Acquired);
    EXPECT_TRUE(std::filesystem::exists(path));

    FileLock second;
    std::string error;
    EXPECT_EQ(second.tryLock(path, &error), FileLock::Result::Busy);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(second.isLocked());

    // Moving the lock keeps it held.
    FileLock moved = std::move(first);
    EXPECT_FALSE(first.isLocked());
    // Asked again after the move, because a move that let go of the lock for a moment would let
    // second in here.
    EXPECT_EQ(second.tryLock(path), FileLock::Result::Busy);
    moved.unlock();
    EXPECT_EQ(second.tryLock(path), FileLock::Result::Acquired);
}

TEST_F(FileLockTest, AFolderInTheWayFails) {
    // plain-file is a regular file used as the parent folder, so the lock file can be neither made
    // nor opened. That must read as Failed, not Busy: Busy means that someone holds the lock.
    const QString file = home.file(QStringLiteral("plain-file"), "x");
    FileLock lock;
    std::string error;
    EXPECT_EQ(lock.tryLock(QString(file + QStringLiteral("/box.lock")).toStdString(), &error),
              FileLock::Result::Failed);
    EXPECT_FALSE(error.empty());
}

using DataProtectionTest = testing::TempHomeTest;

TEST_F(DataProtectionTest, ProtectedBytesComeBack) {
    const DataProtection::Bytes key(32, 0x5A);
    const auto sealed = DataProtection::protect(key);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(DataProtection::unprotect(*sealed), key);
}

TEST_F(DataProtectionTest, OwnerOnlyFileReplacesTheOldOneAndLeavesNothingBeside) {
    const QString path = home.file(QStringLiteral("store/.key"), "old content, readable by all");
    // Starts with wide rights, so a write that kept the old file's permissions would be caught
    // below.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    const DataProtection::Bytes content{'n', 'e', 'w'};
    std::string error;
    ASSERT_TRUE(DataProtection::writeOwnerOnlyFile(path.toStdString(), content, &error)) << error;

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new"));
    QString why;
    if (testing::accessListsAreKept()) {
        EXPECT_TRUE(testing::onlyOwnerCanAccess(path, &why)) << why.toStdString();
    }
    // The Hidden filter is needed to list .key where a leading dot hides a file, and it would also
    // show a leftover temporary file.
    EXPECT_EQ(QDir(home.root() + QStringLiteral("/store")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral(".key")});
}

TEST_F(DataProtectionTest, WritingIntoAMissingFolderFails) {
    std::string error;
    EXPECT_FALSE(DataProtection::writeOwnerOnlyFile(
        QString(home.root() + QStringLiteral("/none/.key")).toStdString(), {1, 2}, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vantrel
