/*
 * Feeds registry export files to checkRegExport and pins down which ones it accepts for a single
 * allowed key. Most cases give only a body: withHeader puts the version line in front,
 * regExportBytes turns the text into file bytes, and the verdict is compared with the table. A
 * second table supplies whole files as raw bytes, because there the encoding or the header is what
 * is wrong. The remaining tests compare readings from even and odd addresses and check how
 * regFullKeyName spells out root names.
 */
#include "app/common/reg_export_check.h"
#include "tests/app/gpu_presets/gpu_fixture.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

// The check is given the key with its short root, while the sections in a file must carry the full
// one: the ShortRootName case puts this very string in a section and expects a refusal.
const QString kDriversKey = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
const QString kDriversFull =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");

struct RegCheckCase {
    const char* name;
    QString body;  // everything after the header line
    bool accepted;
};

// The blank line after the header is part of the prefix, so a body starts directly with its first
// section or value.
QByteArray withHeader(const QString& body) {
    return regExportBytes(QStringLiteral("Windows Registry Editor Version 5.00\n\n") + body);
}

class RegExportChecks : public ::testing::TestWithParam<RegCheckCase> {};

// The reason is tested in both directions: a refusal without a reason fails, and so does an
// acceptance that carries one.
TEST_P(RegExportChecks, TakesOnlyTheExportedKeyWithoutDeletions) {
    const RegExportCheck check = checkRegExport(withHeader(GetParam().body), kDriversKey);
    EXPECT_EQ(check.accepted, GetParam().accepted) << check.reason.toStdString();
    EXPECT_EQ(check.reason.isEmpty(), GetParam().accepted);
}

// Each %1 becomes the full key name. SiblingWithTheSamePrefix yields a section ending in
// GraphicsDriversEvil, which a bare prefix comparison would let through; a longer name counts as
// inside the key only when a backslash follows, as in \Configuration\Mon1. In
// TextHoldingDeletionLookalikes the file's value ends in two backslashes and a quote: the pair is
// one escaped backslash, so the quote does close the text, and the =- and [-x] within it are plain
// characters.
INSTANTIATE_TEST_SUITE_P(
    Exports, RegExportChecks,
    ::testing::Values(
        RegCheckCase{"TheKeyItself", QStringLiteral("[%1]\n\"TdrDelay\"=dword:0000000a\n").arg(kDriversFull),
                     true},
        RegCheckCase{
            "SubKeysAndComments",
            QStringLiteral("[%1]\n@=\"\"\n\n; note\n[%1\\Configuration\\Mon1]\n\"Scaling\"=dword:4\n")
                .arg(kDriversFull),
            true},
        RegCheckCase{
            "NamesWithoutCase",
            QStringLiteral("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\graphicsdrivers]\n"),
            true},
        RegCheckCase{"TextHoldingDeletionLookalikes",
                     QStringLiteral("[%1]\n\"we\\\"ird\"=\"a=-b [-x] \\\\\"\n").arg(kDriversFull), true},
        RegCheckCase{
            "ContinuedBinary",
            QStringLiteral("[%1]\n\"Bin\"=hex:01,02,\\\n  03,04,\\\n  05\n\"M\"=hex(7):41,00,00,00\n")
                .arg(kDriversFull),
            true},
        RegCheckCase{"SiblingWithTheSamePrefix",
                     QStringLiteral("[%1Evil]\n\"A\"=dword:1\n").arg(kDriversFull), false},
        RegCheckCase{"OutsideTheKey",
                     QStringLiteral("[%1]\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip]\n"
                                    "\"A\"=dword:1\n")
                         .arg(kDriversFull),
                     false},
        RegCheckCase{
            "AnotherHive",
            QStringLiteral("[HKEY_CURRENT_USER\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers]\n"),
            false},
        RegCheckCase{"ShortRootName", QStringLiteral("[%1]\n").arg(kDriversKey), false},
        RegCheckCase{"KeyDeletion", QStringLiteral("[-%1\\Configuration]\n").arg(kDriversFull), false},
        RegCheckCase{"ValueDeletion", QStringLiteral("[%1]\n\"TdrDelay\"=-\n").arg(kDriversFull), false},
        RegCheckCase{"DefaultValueDeletion", QStringLiteral("[%1]\n@= -\n").arg(kDriversFull), false},
        RegCheckCase{"ValueBeforeAnySection", QStringLiteral("\"TdrDelay\"=dword:0000000a\n"), false},
        RegCheckCase{"UnknownLine", QStringLiteral("[%1]\nreg add HKLM\\X\n").arg(kDriversFull), false},
        RegCheckCase{"UnknownValueForm", QStringLiteral("[%1]\n\"A\"=qword:1\n").arg(kDriversFull), false},
        RegCheckCase{"JunkInAContinuation",
                     QStringLiteral("[%1]\n\"Bin\"=hex:01,\\\n[HKEY_CURRENT_USER\\X]\n").arg(kDriversFull),
                     false},
        RegCheckCase{"ContinuedPastTheEnd", QStringLiteral("[%1]\n\"Bin\"=hex:01,\\").arg(kDriversFull),
                     false},
        RegCheckCase{"UnclosedText", QStringLiteral("[%1]\n\"A\"=\"abc\n").arg(kDriversFull), false},
        // An importer that ends a line at a lone carriage return reads a deletion after the comment.
        RegCheckCase{
            "LoneCarriageReturnInAComment",
            QStringLiteral(
                "[%1]\n; x\r[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Windows Defender]\n")
                .arg(kDriversFull),
            false},
        RegCheckCase{"LoneCarriageReturnInAValue",
                     QStringLiteral("[%1]\n\"A\"=\"x\r[HKEY_CURRENT_USER\\X]\"\n").arg(kDriversFull), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Here bytes is the complete file, with nothing added before the check.
struct RegEncodingCase {
    const char* name;
    QByteArray bytes;
};

class RegExportEncodings : public ::testing::TestWithParam<RegEncodingCase> {};

TEST_P(RegExportEncodings, AreRefused) {
    const RegExportCheck check = checkRegExport(GetParam().bytes, kDriversKey);
    EXPECT_FALSE(check.accepted);
    EXPECT_FALSE(check.reason.isEmpty());
}

// The text itself is acceptable, as the readings test below shows, so a refusal of its re-encoded
// forms comes from the bytes alone. It is built from kDriversFull, which therefore has to be
// defined earlier in this file.
const QString kGoodExport =
    QStringLiteral("Windows Registry Editor Version 5.00\n\n[%1]\n\"A\"=dword:1\n").arg(kDriversFull);

// OddLength appends one zero byte, leaving half a UTF-16 unit at the end. The explicit length 1 is
// needed there, since a QByteArray made from the bare literal would stop at the zero and add
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, RegExportEncodings,
    ::testing::Values(RegEncodingCase{"NoByteOrderMark", regExportBytes(kGoodExport, false)},
                      RegEncodingCase{"Utf8", QByteArray("\xEF\xBB\xBF") + kGoodExport.toUtf8()},
                      RegEncodingCase{"OddLength", regExportBytes(kGoodExport) + QByteArray("\x00", 1)},
                      RegEncodingCase{"OldHeader",
                                      regExportBytes(QStringLiteral("REGEDIT4\n\n[%1]\n").arg(kDriversFull))},
                      RegEncodingCase{"Empty", QByteArray()}),
    [](const auto& info) { return std::string(info.param.name); });

// The bytes are read in place when they lie at an even address and decoded from a copy otherwise:
// both readings give one verdict, for a second byte-order mark as for a sound export.
TEST(RegExportReadings, AgreeOnASecondByteOrderMark) {
    const QByteArray once = regExportBytes(kGoodExport);
    // FF FE is the UTF-16 little-endian mark; the export already starts with one, so this array
    // holds two in a row.
    const QByteArray twice = QByteArray("\xFF\xFE", 2) + once;
    // One filler byte in front moves the export to an odd offset. Slicing it off below gives a
    // view of the same bytes at an odd address, without copying them back to an even one.
    const QByteArray shiftedOnce = QByteArray(1, '\0') + once;
    const QByteArray shiftedTwice = QByteArray(1, '\0') + twice;
    // The views own nothing, so the four arrays must stay alive and unchanged until the last
    // check.
    const QByteArrayView inPlaceOnce(once), inPlaceTwice(twice);
    const QByteArrayView copiedOnce = QByteArrayView(shiftedOnce).sliced(1);
    const QByteArrayView copiedTwice = QByteArrayView(shiftedTwice).sliced(1);
    // These two asserts guard the premise: if the buffers were not placed as expected, both checks
    // could take the same reading and their agreement would prove nothing.
    ASSERT_EQ(reinterpret_cast<quintptr>(inPlaceTwice.data()) % 2, 0u);
    ASSERT_EQ(reinterpret_cast<quintptr>(copiedTwice.data()) % 2, 1u);
    EXPECT_TRUE(checkRegExport(inPlaceOnce, kDriversKey).accepted);
    EXPECT_TRUE(checkRegExport(copiedOnce, kDriversKey).accepted);
    EXPECT_FALSE(checkRegExport(inPlaceTwice, kDriversKey).accepted);
    EXPECT_FALSE(checkRegExport(copiedTwice, kDriversKey).accepted);
}

// Only the root is rewritten and it is matched without regard to case: hklm\SOFTWARE becomes
// HKEY_LOCAL_MACHINE\SOFTWARE, with the rest kept as written. A name whose root is already full
// comes back unchanged.
TEST(RegExportKeyNames, RootsAreWrittenOutInFull) {
    EXPECT_EQ(regFullKeyName(u"HKCU\\System\\GameConfigStore"),
              QStringLiteral("HKEY_CURRENT_USER\\System\\GameConfigStore"));
    EXPECT_EQ(regFullKeyName(u"hklm\\SOFTWARE"), QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE"));
    EXPECT_EQ(regFullKeyName(u"HKEY_USERS\\S-1-5-18"), QStringLiteral("HKEY_USERS\\S-1-5-18"));
    // A root that only starts like a short one is not one.
    EXPECT_EQ(regFullKeyName(u"HKLMX\\A"), QStringLiteral("HKLMX\\A"));
}

}  // namespace
}  // namespace vantrel::testing
