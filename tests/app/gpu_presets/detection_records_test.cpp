/*
 * Checks how the GPU presets service turns adapter query output into names, vendor flags and
 * French labels, how it finds the newest backup and reads its preset, and how it rewrites an
 * NVIDIA profile asset. The text parser and the transcoder are called directly with table rows.
 * The asynchronous calls are awaited, mostly against a fake process runner that has to be scripted
 * before the call. Backup cases build real folders under the fixture's roots first, then ask which
 * one counts.
 */
#include "app/platform/windows_facilities.h"
#include "app/services/boost/gpu_presets.h"
#include "tests/app/gpu_presets/gpu_fixture.h"
#include "tests/support/async.h"
#include "tests/support/reg_export.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

using namespace BoostService;

// --- Detection ---

struct DetectionCase {
    // Becomes the suffix of the generated test name, so it must be unique in its table and hold
    // only letters, digits or underscores.
    const char* name;
    const char* output;
    QStringList names;
    bool nvidia;
    bool amd;
    const char* status;
};

// Needs no fake process, because the text goes straight into the parser.
class GpuDetectionOutputs : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(GpuDetectionOutputs, GiveNamesFlagsAndLabels) {
    const NvidiaGpuSupportInfo info = _parseGpuSupport(QString::fromUtf8(GetParam().output));
    EXPECT_EQ(info.names, GetParam().names);
    EXPECT_EQ(info.hasNvidia, GetParam().nvidia);
    EXPECT_EQ(info.hasAmd, GetParam().amd);
    EXPECT_EQ(info.statusLabel(), QString::fromUtf8(GetParam().status));
    // Several names are joined in list order: the BothVendors row expects "NVIDIA GeForce RTX 4070
    // + AMD Radeon(TM) Graphics".
    EXPECT_EQ(info.primaryLabel(),
              GetParam().names.isEmpty() ? QStringLiteral("GPU non détecté") : GetParam().names.join(" + "));
}

const QString kRtx = QStringLiteral("NVIDIA GeForce RTX 4070");
const QString kRadeon = QStringLiteral("AMD Radeon RX 7800 XT");

// NVIDIA decides the status when both vendors are present. A lone JSON string counts as a list of
// one, which is what ConvertTo-Json prints for a single piped item. Text that is not JSON is read
// line by line: lines are trimmed, blank ones and the "<Objs" line are dropped, and "GeForce GTX
// 1060" sets the NVIDIA flag without the vendor's name in it. Valid JSON of another shape, such as
// an object, gives no names even though "NVIDIA" appears in it.
INSTANTIATE_TEST_SUITE_P(
    Outputs, GpuDetectionOutputs,
    ::testing::Values(
        DetectionCase{"BothVendors",
                      "[\"NVIDIA GeForce RTX 4070\",\"AMD Radeon(TM) Graphics\"]",
                      {kRtx, QStringLiteral("AMD Radeon(TM) Graphics")},
                      true,
                      true,
                      "Carte NVIDIA détectée"},
        DetectionCase{"OneJsonText",
                      " \"AMD Radeon RX 7800 XT\"\r\n",
                      {kRadeon},
                      false,
                      true,
                      "Carte AMD détectée : optimisation NVIDIA indisponible"},
        DetectionCase{"BlanksDropped",
                      "[\"  \", \"Intel(R) UHD Graphics 630\", \"\"]",
                      {QStringLiteral("Intel(R) UHD Graphics 630")},
                      false,
                      false,
                      "Aucune carte NVIDIA détectée"},
        DetectionCase{
            "NotJsonWithASerialisationLine",
            "Microsoft Basic Display Adapter\r\n<Objs Version=\"1.1.0.1\">\r\n\r\n  GeForce GTX 1060 \r\n",
            {QStringLiteral("Microsoft Basic Display Adapter"), QStringLiteral("GeForce GTX 1060")},
            true,
            false,
            "Carte NVIDIA détectée"},
        DetectionCase{"Empty", "", {}, false, false, "Aucune carte graphique détectée"},
        DetectionCase{"JsonOfAnotherKind",
                      "{\"Name\":\"NVIDIA\"}",
                      {},
                      false,
                      false,
                      "Aucune carte graphique détectée"}),
    [](const auto& info) { return std::string(info.param.name); });

// A list Windows could not give is unknown, never "no card": the reason reaches the tabs.
struct UnreadCase {
    const char* name;
    // When false, PowerShell itself fails to launch, and the row's output and exit code are not
    // used.
    bool starts;
    QByteArray output;
    int exitCode;
    const char* status;  // empty: a list was read
};

// The fixture is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class GpuDetectionRuns : public GpuPresetsTest, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(GpuDetectionRuns, TellAnEmptyListFromOneThatCouldNotBeRead) {
    const UnreadCase& c = GetParam();
    if (c.starts)
        fake.onScript(QStringLiteral("Win32_VideoController"), c.output, c.exitCode);
    else
        fake.failToStart(QStringLiteral("powershell"));
    const NvidiaGpuSupportInfo info = await(getNvidiaGpuSupport());
    // One process call is expected in each row, failures included: a failed query is neither
    // retried nor replaced by another one.
    EXPECT_EQ(fake.calls().size(), 1u);
    EXPECT_FALSE(info.hasNvidia);
    EXPECT_FALSE(info.hasAmd);
    EXPECT_TRUE(info.names.isEmpty());
    // Tests the first character of the expected status: a row with a reason must be unreadable, a
    // row without one must not be.
    EXPECT_EQ(info.unreadable(), *c.status != 0);
    EXPECT_EQ(info.statusLabel(),
              *c.status ? QString::fromUtf8(c.status) : QStringLiteral("Aucune carte graphique détectée"));
}

// "[]" with exit code 0 is a list that was read and is empty. No output with exit code 0 is a
// failure, although the parser alone turns empty text into "no card", so the detection call has to
// tell the two apart itself.
INSTANTIATE_TEST_SUITE_P(
    All, GpuDetectionRuns,
    ::testing::Values(
        UnreadCase{"EmptyList", true, "[]\r\n", 0, ""},
        UnreadCase{"CannotStart",
                   false,
                   {},
                   0,
                   "Détection du GPU impossible : PowerShell n'a pas pu être lancé (le programme est "
                   "introuvable)"},
        UnreadCase{"QueryRefused", true, "", 1,
                   "Détection du GPU impossible : Windows n'a pas pu lister les cartes graphiques"},
        UnreadCase{"NoOutput", true, "", 0,
                   "Détection du GPU impossible : Windows n'a pas pu lister les cartes graphiques"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GpuDetectionElsewhere, IsUnreadableWhereWindowsIsNot) {
    // The override is process-wide state. It is cleared right after the await, before the checks,
    // so that later tests do not run with it.
    platform::overrideWindowsFacilitiesForTests(false);
    const NvidiaGpuSupportInfo info = await(getNvidiaGpuSupport());
    platform::overrideWindowsFacilitiesForTests(std::nullopt);
    EXPECT_EQ(info.statusLabel(),
              QStringLiteral("Détection du GPU impossible : disponible uniquement sous Windows"));
    // An unreadable detection is labelled differently from an empty list, which gives "GPU non
    // détecté".
    EXPECT_EQ(info.primaryLabel(), QStringLiteral("GPU inconnu"));
}

// The apply depends on detection and passes its status text on unchanged as the result message.
TEST_F(GpuPresetsTest, AnUnreadableDetectionRefusesTheNvidiaApplyWithItsReason) {
    fake.failToStart(QStringLiteral("powershell"));
    const NvidiaOptimizationResult result = await(applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              QStringLiteral("Détection du GPU impossible : PowerShell n'a pas pu être lancé (le programme "
                             "est introuvable)"));
}

TEST_F(GpuPresetsTest, DetectionRunsTheAdapterQuery) {
    fake.onScript(QStringLiteral("Win32_VideoController"), "[\"NVIDIA GeForce RTX 4070\"]\r\n");
    EXPECT_TRUE(await(getNvidiaGpuSupport()).hasNvidia);
    // Stops the test here if no script ran, since the next line indexes the first one.
    ASSERT_EQ(fake.scripts().size(), 1);
    EXPECT_TRUE(fake.scripts()[0].contains(QLatin1String("ConvertTo-Json")));
}

// --- Backup folders and records ---

TEST(GpuBackupFolderNames, CarryMicrosecondsOnlyWhenThereAreSome) {
    // 123456 µs is 123 ms and 456 µs, so all six digits are kept; 120000 µs is exactly 120 ms, so
    // the name ends in three digits.
    EXPECT_EQ(_backupFolderName(*parseIsoTime(QStringLiteral("2025-03-14T09:26:53.123456"))),
              QStringLiteral("2025-03-14_09-26-53-123456"));
    EXPECT_EQ(_backupFolderName(*parseIsoTime(QStringLiteral("2025-03-14T09:26:53.120000"))),
              QStringLiteral("2025-03-14_09-26-53-120"));
}

TEST_F(GpuPresetsTest, TheNewestFolderWithARecordIsTheBackup) {
    backup(nvidiaRoot(), QStringLiteral("2025-03-14_09-26-53-123456"));
    // Names are zero-padded from year down to fraction, so their text order is their time order:
    // "10-02-11" comes after "09-26-53" on the same day.
    const QString newest = backup(nvidiaRoot(), QStringLiteral("2025-03-14_10-02-11-000001"));
    EXPECT_EQ(_newestBackupFolder(nvidiaRoot()), newest);
    // A refused apply's folder (no record), and a file, are newer but are no backups.
    backup(nvidiaRoot(), QStringLiteral("2025-03-15_08-00-00-000"), QByteArray());
    writeBytes(nvidiaRoot() + QStringLiteral("/2026-01-01_00-00-00-000"), "x");
    EXPECT_EQ(await(latestNvidiaOptimizationBackupPath()), newest);
}

TEST_F(GpuPresetsTest, ALinkedFolderIsNotFollowed) {
    // The link's target holds a record and the link's name is the latest possible candidate, so
    // being a link is the only ground left for ignoring it.
    const QString elsewhere = backup(home.root() + QStringLiteral("/elsewhere"), QStringLiteral("x"));
    QDir().mkpath(nvidiaRoot());
    // Has to be an assertion: if the link could not be made, the root would be empty and the check
    // below would pass without testing anything.
    ASSERT_TRUE(QFile::link(elsewhere, nvidiaRoot() + QStringLiteral("/2030-01-01_00-00-00-000")));
    EXPECT_EQ(_newestBackupFolder(nvidiaRoot()), std::nullopt);
}

TEST_F(GpuPresetsTest, ReadingMakesNoFolderAndRootsAreUnderLocalAppData) {
    EXPECT_EQ(await(latestAmdOptimizationBackupPath()), std::nullopt);
    EXPECT_EQ(await(currentNvidiaPreset()), std::nullopt);
    // Must come before the root functions are called, because the AMD root is expected to exist as
    // a folder once they have run.
    EXPECT_FALSE(QFileInfo::exists(home.localAppData() + QStringLiteral("/Vantrel")));
    // Comparing as QDir rather than as text ignores differences in spelling such as a trailing
    // slash.
    EXPECT_EQ(QDir(_nvidiaBackupRoot()), QDir(nvidiaRoot()));
    EXPECT_EQ(QDir(_amdBackupRoot()), QDir(amdRoot()));
    EXPECT_TRUE(QFileInfo(amdRoot()).isDir());
}

struct RecordCase {
    const char* name;
    QByteArray record;
    // Empty when the record does not name a preset of this vendor; the same record may still name
    // one for the other.
    std::optional<NvidiaOptimizationPreset> nvidia;
    std::optional<AmdOptimizationPreset> amd;
};

class GpuPresetRecords : public GpuPresetsTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(GpuPresetRecords, NameThePresetOfTheNewestBackup) {
    // These older backups hold valid presets, so a row expecting nothing also proves there is no
    // falling back: with "Turbo" in the newest record, the older "Vantrel" must not be reported.
    backup(nvidiaRoot(), QStringLiteral("2025-01-01_00-00-00-000"), "Vantrel");
    backup(amdRoot(), QStringLiteral("2025-01-01_00-00-00-000"), "Esport");
    backup(nvidiaRoot(), QStringLiteral("2025-03-14_09-26-53-123456"), GetParam().record);
    backup(amdRoot(), QStringLiteral("2025-03-14_09-26-53-123456"), GetParam().record);
    EXPECT_EQ(await(currentNvidiaPreset()), GetParam().nvidia);
    EXPECT_EQ(await(currentAmdPreset()), GetParam().amd);
}

// A byte order mark and surrounding blanks are ignored, but case counts: "esport" names nothing.
// "Vantrel" is NVIDIA's performance preset only, while "Performance" and "Équilibré" belong to AMD
// only. The first literal is split after the mark because E is a hex digit and would be read as
// part of the \xBF escape; P is not, so "Performance" needs no split.
INSTANTIATE_TEST_SUITE_P(Records, GpuPresetRecords,
                         ::testing::Values(RecordCase{"EsportWithByteOrderMark",
                                                      "\xEF\xBB\xBF"
                                                      "Esport\r\n",
                                                      NvidiaOptimizationPreset::esport,
                                                      AmdOptimizationPreset::esport},
                                           RecordCase{"VantrelWithBlanks", "  Vantrel \r\n",
                                                      NvidiaOptimizationPreset::performance, std::nullopt},
                                           RecordCase{"Performance", "\xEF\xBB\xBFPerformance\r\n",
                                                      std::nullopt, AmdOptimizationPreset::performance},
                                           RecordCase{"Balanced", "\xC3\x89quilibr\xC3\xA9", std::nullopt,
                                                      AmdOptimizationPreset::balanced},
                                           RecordCase{"OtherCase", "esport", std::nullopt, std::nullopt},
                                           RecordCase{"Unknown", "Turbo", std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Having no backup gives the same empty result as a record with an unknown name, so callers cannot
// tell the two apart.
TEST_F(GpuPresetsTest, NoBackupNoPreset) {
    EXPECT_EQ(await(currentNvidiaPreset()), std::nullopt);
    EXPECT_EQ(await(currentAmdPreset()), std::nullopt);
}

// --- Profile assets ---

const QString kProfileXml = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<ArrayOfProfile>\r\n  <Profile>\r\n"
    "    <ProfileName>Vantrel Esport</ProfileName>\r\n  </Profile>\r\n  <Profile>\r\n"
    "    <ProfileName>Second</ProfileName>\r\n  </Profile>\r\n</ArrayOfProfile>");
// Differs from the input in two places only: the declared encoding and the first ProfileName. The
// second profile's name and the line endings stay as they were.
const QString kProfileOut = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ArrayOfProfile>\r\n  <Profile>\r\n"
    "    <ProfileName>Base Profile</ProfileName>\r\n  </Profile>\r\n  <Profile>\r\n"
    "    <ProfileName>Second</ProfileName>\r\n  </Profile>\r\n</ArrayOfProfile>");

struct TranscodeCase {
    const char* name;
    // Raw bytes as stored, in UTF-16 or UTF-8; the function has to work out which.
    QByteArray asset;
    QString expected;
};

class NvidiaProfileTranscoding : public ::testing::TestWithParam<TranscodeCase> {};

TEST_P(NvidiaProfileTranscoding, GivesUtf8ForTheGlobalProfile) {
    EXPECT_EQ(_transcodeNvidiaProfile(GetParam().asset), GetParam().expected);
}

// The encoding declaration is matched whatever its case, as "UTF-16" and "Utf-16" both become
// "utf-8". In MalformedUtf8 the bad byte inside the name disappears with the replaced name, while
// the trailing \xFF survives as U+FFFD. An empty ProfileName is left empty rather than filled in.
// A single byte is too short for a UTF-16 unit and is decoded as UTF-8, giving one U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Assets, NvidiaProfileTranscoding,
    ::testing::Values(
        TranscodeCase{"Utf16WithCapitals", utf16Le(kProfileXml), kProfileOut},
        TranscodeCase{"Utf8", kProfileXml.toUtf8(), kProfileOut},
        TranscodeCase{"MalformedUtf8", QByteArray("<ProfileName>A\xC3(</ProfileName> \xFF"),
                      QStringLiteral("<ProfileName>Base Profile</ProfileName> \uFFFD")},
        TranscodeCase{
            "NoProfileName",
            QByteArray("<?xml version=\"1.0\" encoding=\"Utf-16\"?><ProfileName></ProfileName>"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><ProfileName></ProfileName>")},
        TranscodeCase{"OneByte", QByteArray("\xFF"), QStringLiteral("\uFFFD")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::testing
