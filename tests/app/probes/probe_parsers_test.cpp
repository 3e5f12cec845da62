/*
 * Feeds fixed text to the parsers that turn PowerShell output into system readings and checks what
 * they return. No process runs here: each test hands a literal straight to a parsing or
 * code-mapping function, mostly through tables of cases that one parameterized body walks. The
 * parsers of a single reading answer std::nullopt for text they cannot read. The list parsers drop
 * a malformed line, or keep its entry with 0 for the figures that did not read.
 */
#include "app/services/boost/probes.h"

#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace {

// Typed qint64 so that 16 * kGiB stays a 64-bit product; it equals the 17179869184 in the recorded
// module line, which a 32-bit int cannot hold.
constexpr qint64 kGiB = 1073741824LL;

// --- Memory in use ---
struct RamUsageCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique in the table and hold only letters and digits.
    const char* name;
    const char* output;
    // Total first, then free, both in bytes, while the output gives kibibytes: " 1024 , 512 " must
    // read as 1048576 and 524288. An empty optional means the pair must be refused as a whole,
    // even when one of the two numbers reads.
    std::optional<RamUsageInfo> read;
};
class RamUsageParser : public ::testing::TestWithParam<RamUsageCase> {};
TEST_P(RamUsageParser, ReadsKibibytesOrNothing) {
    // Comparing optionals covers both outcomes in one check: two empty ones are equal, and an
    // empty one never equals a filled one.
    EXPECT_EQ(_parseRamUsage(QString::fromUtf8(GetParam().output)), GetParam().read);
}
// A figure left out is no 0: read as one, the free memory would make the machine look full.
INSTANTIATE_TEST_SUITE_P(
    Outputs, RamUsageParser,
    ::testing::Values(RamUsageCase{"Recorded", "16669804,9045316",
                                   RamUsageInfo{16669804LL * 1024, 9045316LL * 1024}},
                      RamUsageCase{"Spaces", " 1024 , 512 ", RamUsageInfo{1048576, 524288}},
                      RamUsageCase{"AllFree", "1024,1024", RamUsageInfo{1048576, 1048576}},
                      RamUsageCase{"FirstNotANumber", "abc,2048", std::nullopt},
                      RamUsageCase{"FreeLeftOut", "16669804,", std::nullopt},
                      RamUsageCase{"FreeNotANumber", "16669804,n/a", std::nullopt},
                      RamUsageCase{"NoTotal", "0,0", std::nullopt},
                      RamUsageCase{"MoreFreeThanTotal", "1024,2048", std::nullopt},
                      RamUsageCase{"NoComma", "16669804", std::nullopt},
                      RamUsageCase{"ThreePieces", "1,2,3", std::nullopt},
                      RamUsageCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Memory modules ---
TEST(RamModulesParser, ReadsRecordedOutput) {
    // Fields are told apart by position only: maker, speed, capacity, memory type code, form
    // factor code, slot, part number. The codes are turned into text on the way, so 26 and 8 come
    // out as DDR4 and DIMM, and 34 and 12 as DDR5 and SO-DIMM. The line end after the last module
    // must not produce a third one.
    const QString output = QStringLiteral(
        "Kingston|||3200|||17179869184|||26|||8|||BANK 0|||KHX3200C16D4/16GX\r\n"
        "Samsung|||4800|||8589934592|||34|||12|||ChannelA-DIMM0|||M425R1GB4BB0-CQKOL\r\n");
    const QList<RamModuleInfo> modules = _parseRamModules(output);
    // Stops the test when the count is wrong, since the checks below index the list.
    ASSERT_EQ(modules.size(), 2);
    EXPECT_EQ(modules[0], (RamModuleInfo{QStringLiteral("Kingston"), 3200, 16 * kGiB, QStringLiteral("DDR4"),
                                         QStringLiteral("DIMM"), QStringLiteral("BANK 0"),
                                         QStringLiteral("KHX3200C16D4/16GX")}));
    EXPECT_EQ(modules[1].memoryType, QStringLiteral("DDR5"));
    EXPECT_EQ(modules[1].formFactor, QStringLiteral("SO-DIMM"));
    EXPECT_EQ(modules[1].partNumber, QStringLiteral("M425R1GB4BB0-CQKOL"));
}

// One line of output and the module expected from it. With a count of 0 the last three members are
// not looked at.
struct ModuleLineCase {
    const char* name;
    const char* line;
    int count;  // modules read
    const char* partNumber;
    int speed;
    qint64 capacity;
};
class RamModuleLines : public ::testing::TestWithParam<ModuleLineCase> {};
TEST_P(RamModuleLines, SkipsMalformedLines) {
    // A line needs at least six fields; the seventh, the part number, may be missing and then
    // reads as empty. A speed or capacity that is no number does not drop the module:
    // "A|||fast|||big|||26|||8|||B0|||  P1  " still gives one, with 0 for both figures and the
    // part number trimmed to "P1".
    const QList<RamModuleInfo> modules = _parseRamModules(QString::fromUtf8(GetParam().line));
    ASSERT_EQ(modules.size(), GetParam().count);
    // Nothing was read, so there is no first entry to index.
    if (GetParam().count == 0) return;
    EXPECT_EQ(modules[0].partNumber, QString::fromUtf8(GetParam().partNumber));
    EXPECT_EQ(modules[0].speedMhz, GetParam().speed);
    EXPECT_EQ(modules[0].capacityBytes, GetParam().capacity);
}
INSTANTIATE_TEST_SUITE_P(
    Lines, RamModuleLines,
    ::testing::Values(
        ModuleLineCase{"SixFieldsNoPartNumber", "A|||2400|||1024|||26|||8|||B0", 1, "", 2400, 1024},
        ModuleLineCase{"FiveFieldsSkipped", "A|||2400|||1024|||26|||8", 0, "", 0, 0},
        ModuleLineCase{"NoSeparatorSkipped", "A,2400,1024,26,8,B0,P", 0, "", 0, 0},
        ModuleLineCase{"NumbersNotNumbers", "A|||fast|||big|||26|||8|||B0|||  P1  ", 1, "P1", 0, 0},
        ModuleLineCase{"EmptyOutput", "", 0, "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Shared by the memory type and the form factor tables, which both map a code given as text to the
// text shown.
struct CodeCase {
    const char* code;
    const char* text;
};
class MemoryTypeCodes : public ::testing::TestWithParam<CodeCase> {};
TEST_P(MemoryTypeCodes, MapSmbiosCodes) {
    EXPECT_EQ(_memoryTypeText(QString::fromUtf8(GetParam().code)), QString::fromUtf8(GetParam().text));
}
// Codes are matched one by one, not by range: 25 sits between two known codes and still falls back
// to plain "DDR", as does text that is no number.
INSTANTIATE_TEST_SUITE_P(Codes, MemoryTypeCodes,
                         ::testing::Values(CodeCase{"21", "DDR2"}, CodeCase{"22", "DDR3"},
                                           CodeCase{"24", "DDR3"}, CodeCase{"26", "DDR4"},
                                           CodeCase{"34", "DDR5"}, CodeCase{"0", "DDR"},
                                           CodeCase{"20", "DDR"}, CodeCase{"23", "DDR"},
                                           CodeCase{"25", "DDR"}, CodeCase{"x", "DDR"}, CodeCase{"", "DDR"}));

class FormFactorCodes : public ::testing::TestWithParam<CodeCase> {};
TEST_P(FormFactorCodes, MapFormFactors) {
    EXPECT_EQ(_formFactorText(QString::fromUtf8(GetParam().code)), QString::fromUtf8(GetParam().text));
}
// Only 12 gives SO-DIMM, with or without spaces around it. The other codes here, an empty one
// included, fall back to DIMM.
INSTANTIATE_TEST_SUITE_P(Codes, FormFactorCodes,
                         ::testing::Values(CodeCase{"12", "SO-DIMM"}, CodeCase{" 12 ", "SO-DIMM"},
                                           CodeCase{"8", "DIMM"}, CodeCase{"0", "DIMM"},
                                           CodeCase{"", "DIMM"}));

// --- Processor load ---
struct CpuCase {
    // There is no name member here, so the table passes no naming lambda and gtest numbers the
    // cases.
    const char* output;
    std::optional<double> value;  // none: unknown
};
class CpuUsageParser : public ::testing::TestWithParam<CpuCase> {};
TEST_P(CpuUsageParser, ReadsOnlyAWholeLoad) {
    // A comma counts as the decimal mark, so "12,5" and "12.5" both give 12.5, and both ends of
    // the range, 0 and 100, are valid loads. "nan" needs care in the parser: it is neither below 0
    // nor above 100, so a check that only looks for values outside the range would let it through.
    EXPECT_EQ(_parseCpuUsage(QString::fromUtf8(GetParam().output)), GetParam().value);
}
// Text around a number, no number, or a load no processor has is no reading, never 0 or a clamped 100.
INSTANTIATE_TEST_SUITE_P(
    Outputs, CpuUsageParser,
    ::testing::Values(CpuCase{"12.5", 12.5}, CpuCase{"12,5", 12.5}, CpuCase{" 7\r\n", 7.0},
                      CpuCase{"0.0", 0.0}, CpuCase{"100", 100.0}, CpuCase{"load: 33.0 %", std::nullopt},
                      CpuCase{"33.0 x", std::nullopt}, CpuCase{"no digits", std::nullopt},
                      CpuCase{"", std::nullopt}, CpuCase{"150.0", std::nullopt}, CpuCase{"-3", std::nullopt},
                      CpuCase{"nan", std::nullopt}, CpuCase{"12.5\r\n40.0", std::nullopt}));

// --- Disks ---
TEST(DiskUsageParser, ReadsRecordedOutputAndSkipsMalformedLines) {
    // Five lines give three entries. The blank line and the one with four fields are dropped,
    // while D: and F: have the right number of fields and stay. On F: one unreadable figure makes
    // both unknown: its 1000 is not kept, and the false flag tells these zeros from a real 0.
    const QString output = QStringLiteral(
        "C:,511493574656,123456789012\r\n"
        "\r\n"
        "D:,,\r\n"
        "E:,1,2,3\r\n"
        "F:,notanumber,1000\r\n");
    const QList<DiskUsageInfo> disks = _parseDiskUsage(output);
    ASSERT_EQ(disks.size(), 3);
    EXPECT_EQ(disks[0], (DiskUsageInfo{QStringLiteral("C:"), 511493574656LL, 123456789012LL, true}));
    // A drive without sizes that read (a locked volume gives none) is listed with unknown figures.
    EXPECT_EQ(disks[1], (DiskUsageInfo{QStringLiteral("D:"), 0, 0, false}));
    EXPECT_EQ(disks[2], (DiskUsageInfo{QStringLiteral("F:"), 0, 0, false}));
}

// --- Network summary ---
struct NetworkCase {
    const char* name;
    const char* output;
    // The whole map is compared, so a key too many fails a case just as a missing one does. A
    // value that was not given must have no key at all, not an empty text.
    QMap<QString, QString> expected;
};
class NetworkParser : public ::testing::TestWithParam<NetworkCase> {};
TEST_P(NetworkParser, ReadsValuesByName) {
    EXPECT_EQ(_parseNetworkInfo(QString::fromUtf8(GetParam().output)), GetParam().expected);
}
const QString kIp = QStringLiteral("ip");
const QString kGateway = QStringLiteral("gateway");
const QString kDns = QStringLiteral("dns");
const QString kAdapter = QStringLiteral("adapter");
INSTANTIATE_TEST_SUITE_P(
    Outputs, NetworkParser,
    ::testing::Values(
        NetworkCase{
            "Recorded",
            "ip=192.168.1.20\r\ngateway=192.168.1.1\r\ndns=1.1.1.1\r\nadapter=Ethernet 2\r\n",
            {{kIp, "192.168.1.20"}, {kGateway, "192.168.1.1"}, {kDns, "1.1.1.1"}, {kAdapter, "Ethernet 2"}}},
        // A value Windows does not give stays absent; the next one keeps its own key.
        NetworkCase{"MissingGatewayValue",
                    "ip=10.0.0.5\r\ngateway=\r\ndns=9.9.9.9\r\nadapter=Wi-Fi\r\n",
                    {{kIp, "10.0.0.5"}, {kDns, "9.9.9.9"}, {kAdapter, "Wi-Fi"}}},
        NetworkCase{"MissingDnsLine",
                    "ip=10.0.0.5\r\ngateway=10.0.0.1\r\nadapter=Wi-Fi",
                    {{kIp, "10.0.0.5"}, {kGateway, "10.0.0.1"}, {kAdapter, "Wi-Fi"}}},
        NetworkCase{"Ipv6DnsKeepsItsColons", "dns=fe80::1%12", {{kDns, "fe80::1%12"}}},
        NetworkCase{"NoConnection", "", {}},
        NetworkCase{
            "UnlabelledLinesIgnored", "192.168.1.20\r\nWARNING: x\r\nip=1.2.3.4", {{kIp, "1.2.3.4"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Top processes ---
TEST(TopMemoryProcessesParser, KeepsOrderAndSkipsShortLinesAndUnreadMemory) {
    // Two of the six lines survive. "junk line" and "short" have too few fields, "Code" has a
    // memory figure that is no number, and "Idle||||||0" splits into "Idle", an empty memory field
    // and "0".
    const QString output = QStringLiteral(
        "chrome|||1073741824|||4242\r\n"
        "junk line\r\n"
        "short|||12\r\n"
        "Code|||abc|||x\r\n"
        "Idle||||||0\r\n"
        "System|||0|||x\r\n");
    const QList<QVariantMap> list = _parseTopMemoryProcesses(output);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].value(QStringLiteral("name")).toString(), QStringLiteral("chrome"));
    EXPECT_EQ(list[0].value(QStringLiteral("memoryBytes")).toLongLong(), 1073741824LL);
    EXPECT_EQ(list[0].value(QStringLiteral("pid")).toLongLong(), 4242);
    // A working set that reads as 0 is one; the identifier is shown nowhere and stays 0 when unread.
    EXPECT_EQ(list[1].value(QStringLiteral("name")).toString(), QStringLiteral("System"));
    EXPECT_EQ(list[1].value(QStringLiteral("memoryBytes")).toLongLong(), 0);
    EXPECT_EQ(list[1].value(QStringLiteral("pid")).toLongLong(), 0);
}

struct CountCase {
    const char* output;
    // A count of 0 is unknown too: the process that does the counting runs itself, so a true count
    // is at least 1.
    std::optional<int> count;  // none: unknown
};
class ProcessCountParser : public ::testing::TestWithParam<CountCase> {};
TEST_P(ProcessCountParser, ReadsOnlyAWholeCount) {
    EXPECT_EQ(_parseProcessCount(QString::fromUtf8(GetParam().output)), GetParam().count);
}
// 99999999999 is above the largest int, 2147483647, and must be refused, not wrapped or cut to
// fit.
INSTANTIATE_TEST_SUITE_P(Outputs, ProcessCountParser,
                         ::testing::Values(CountCase{"287", 287}, CountCase{" 12\r\n", 12},
                                           CountCase{"", std::nullopt}, CountCase{"0", std::nullopt},
                                           CountCase{"12.5", std::nullopt}, CountCase{"many", std::nullopt},
                                           CountCase{"12 13", std::nullopt},
                                           CountCase{"99999999999", std::nullopt}));

}  // namespace
}  // namespace vantrel::BoostService
