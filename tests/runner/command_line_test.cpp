// The runner's command line as the application gets it: the arguments after the program name, each
// decoded from UTF-8 on its own; one that is not valid UTF-8 becomes empty text rather than text with
// replacement characters, and does not disturb the next.

#include <gtest/gtest.h>

#include <QString>

#include <ostream>
#include <string>

#include "runner/host_platform.h"

namespace vantrel::runner::testing {
namespace {

struct ArgumentCase {
    const char* name;
    std::string bytes;
    QString text;
    friend void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLineArguments, EachArgumentIsItsTextOrEmpty) {
    std::string program = "vantrel_launcher";
    std::string argument = GetParam().bytes;
    std::string after = "after";
    char* argv[] = {program.data(), argument.data(), after.data(), nullptr};
    const QStringList args = commandLineArguments(3, argv);
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], GetParam().text) << "as UTF-16: " << args[0].toUtf8().toHex().constData();
    EXPECT_EQ(args[1], QStringLiteral("after"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommandLineArguments,
    ::testing::Values(
        ArgumentCase{"Ascii", "--minimized", QStringLiteral("--minimized")},
        ArgumentCase{"QtOption", "-style", QStringLiteral("-style")},
        ArgumentCase{"Accents", "\xC3\xA9t\xC3\xA9", QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
        ArgumentCase{"FourByteCharacter", "\xF0\x9F\x8E\xAE", QString::fromUtf8("\xF0\x9F\x8E\xAE")},
        ArgumentCase{"Empty", "", QString()},
        ArgumentCase{"LeadingByteOrderMarkKept", "\xEF\xBB\xBFx", QChar(0xFEFF) + QStringLiteral("x")},
        ArgumentCase{"StrayByte",
                     "a\xFF"
                     "b",
                     QString()},
        ArgumentCase{"TruncatedSequence", "caf\xC3", QString()},
        ArgumentCase{"OverlongSlash", "\xC0\xAF", QString()},
        ArgumentCase{"EncodedSurrogate", "\xED\xA0\x80", QString()},
        ArgumentCase{"Latin1", "caf\xE9", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::runner::testing
