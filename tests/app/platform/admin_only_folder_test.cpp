// The decision over a folder's owner and access list that guards every elevated start of a program
// kept in it.
#include "app/platform/admin_only_folder.h"

#include "app/platform/private_folder.h"
#include "tests/support/file_access.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

constexpr std::uint32_t kReadExecute = 0x001200A9u;  // read, list, traverse, attributes, synchronise
constexpr std::uint32_t kFullControl = 0x001F01FFu;
constexpr std::uint32_t kGenericAll = 0x10000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kAddFile = 0x00000002u;
constexpr std::uint32_t kAddSubfolder = 0x00000004u;
constexpr std::uint32_t kDeleteChild = 0x00000040u;
constexpr std::uint32_t kWriteDac = 0x00040000u;
constexpr std::uint32_t kTakeOwnership = 0x00080000u;
constexpr std::uint32_t kDelete = 0x00010000u;

// What the install leaves: administrators and SYSTEM in full control, users may read and run.
FolderAccess sealed() {
    return {FolderTrustee::Administrators,
            true,
            {{FolderTrustee::Administrators, true, kFullControl},
             {FolderTrustee::System, true, kFullControl},
             {FolderTrustee::Other, true, kReadExecute}}};
}

TEST(AdminOnlyFolder, TheSealedFolderPasses) {
    EXPECT_TRUE(onlyAdministratorsCanChange(sealed()));
    FolderAccess bySystem = sealed();
    bySystem.owner = FolderTrustee::System;
    EXPECT_TRUE(onlyAdministratorsCanChange(bySystem));
    FolderAccess byInstaller = sealed();
    byInstaller.owner = FolderTrustee::TrustedInstaller;
    EXPECT_TRUE(onlyAdministratorsCanChange(byInstaller));
}

TEST(AdminOnlyFolder, AUserOwnerFails) {
    FolderAccess access = sealed();
    access.owner = FolderTrustee::Other;
    EXPECT_FALSE(onlyAdministratorsCanChange(access));
}

TEST(AdminOnlyFolder, ANullAccessListFails) {
    FolderAccess access = sealed();
    access.hasAccessList = false;
    access.entries.clear();
    EXPECT_FALSE(onlyAdministratorsCanChange(access));
}

TEST(AdminOnlyFolder, AnEmptyListKeepsEveryoneOut) {
    FolderAccess access = sealed();
    access.entries.clear();
    EXPECT_TRUE(onlyAdministratorsCanChange(access));
}

class ChangeRightForOthers : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ChangeRightForOthers, Fails) {
    FolderAccess access = sealed();
    access.entries.push_back({FolderTrustee::Other, true, kReadExecute | GetParam()});
    EXPECT_FALSE(onlyAdministratorsCanChange(access)) << std::hex << GetParam();
    // Denied rather than allowed, it takes nothing away from the seal.
    access.entries.back().allow = false;
    EXPECT_TRUE(onlyAdministratorsCanChange(access)) << std::hex << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Rights, ChangeRightForOthers,
                         ::testing::Values(kAddFile, kAddSubfolder, kDeleteChild, kWriteDac, kTakeOwnership,
                                           kDelete, kGenericAll, kGenericWrite, kFullControl));

// The system's own reading of a folder's list. A folder only its user may write is that user's: it
// never passes. Elsewhere than Windows no list is kept, so nothing can pass.
TEST(AdminOnlyFolderRead, AUsersOwnFolderNeverPasses) {
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const std::string path = QDir::toNativeSeparators(parent.filePath(QStringLiteral("own"))).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
    ASSERT_TRUE(restrictFolderToCurrentUser(path));
    std::string why;
    const std::optional<FolderAccess> access = readFolderAccess(path, &why);
#ifdef _WIN32
    if (!testing::accessListsAreKept()) GTEST_SKIP() << "this Windows keeps no access list";
    ASSERT_TRUE(access) << why;
    EXPECT_TRUE(access->hasAccessList);
    EXPECT_EQ(access->owner, FolderTrustee::Other);
    EXPECT_FALSE(onlyAdministratorsCanChange(*access));
#else
    EXPECT_FALSE(access);
    EXPECT_FALSE(why.empty());
#endif
}

TEST(AdminOnlyFolderRead, AMissingFolderIsNotRead) {
    std::string why;
    EXPECT_FALSE(readFolderAccess("/no/such/folder/anywhere", &why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace vantrel::platform
