// Errors our own code words reach the user as they are (a snackbar after "… n'a pas pu …", an elevated
// step's cause, a history that was not read): they are French, whatever Windows adds in its own words.
#include "app/platform/box_store.h"
#include "app/services/benchmark/benchmark_history.h"
#include "app/services/benchmark/winsat_parser.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/gpu_presets.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vantrel::own_error_words_test {
namespace {

using testing::await;
using testing::TempHome;

struct OwnError {
    const char* name;
    // Brings the failure about in `home` and gives what the error said; empty when nothing was raised.
    std::function<std::string(TempHome& home)> provoke;
    const char* says;  // the French words of ours the message holds
};

void PrintTo(const OwnError& c, std::ostream* os) {
    *os << c.name;
}

template <typename Call>
std::string whatOf(Call call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class OwnErrorWords : public ::testing::TestWithParam<OwnError> {
protected:
    void SetUp() override { _storeHome = BoxStore::home(); }
    void TearDown() override {
        if (!_storeHome.isEmpty()) BoxStore::setHome(_storeHome);
    }
    TempHome home;

private:
    QString _storeHome;
};

TEST_P(OwnErrorWords, AreFrench) {
    const QString said = QString::fromUtf8(GetParam().provoke(home));
    ASSERT_FALSE(said.isEmpty()) << "nothing was raised";
    EXPECT_TRUE(said.contains(QString::fromUtf8(GetParam().says))) << said.toStdString();
    // The English of the message composed here before; the file system's own words are not ours.
    static const QRegularExpression kEnglish(
        QStringLiteral("\\b(cannot|could not|failed|no temporary|is locked|not available)\\b"));
    EXPECT_FALSE(kEnglish.match(said).hasMatch()) << said.toStdString();
}

// A file where the application's folder goes: no folder can be made under it.
void blockFolder(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

INSTANTIATE_TEST_SUITE_P(
    Places, OwnErrorWords,
    ::testing::Values(
        OwnError{"GpuPresetBackups",
                 [](TempHome& home) {
                     blockFolder(home.localAppData() + QStringLiteral("/Vantrel"));
                     return whatOf([] { (void)BoostService::_nvidiaBackupRoot(); });
                 },
                 "impossible de créer le dossier"},
        OwnError{"ElevationWithoutTemporaryFolder",
                 [](TempHome& home) {
                     const QString notAFolder = home.file(QStringLiteral("pas-un-dossier"), "x");
                     qputenv("TMPDIR", notAFolder.toUtf8());
                     const std::string said =
                         whatOf([] { (void)BoostService::_makeElevationFolder(QStringLiteral("vantrel-")); });
                     qputenv("TMPDIR", home.temp().toUtf8());
                     return said;
                 },
                 "aucun dossier temporaire"},
        OwnError{"BenchmarkHistoryWithoutItsFolder",
                 [](TempHome& home) {
                     blockFolder(home.documents() + QStringLiteral("/Vantrel"));
                     return whatOf([] { await(BenchmarkService::deleteResult(QStringLiteral("1"))); });
                 },
                 "impossible de créer le dossier"},
        OwnError{"WinSatReportUnreadable",
                 [](TempHome& home) {
                     const QString gone = home.root() + QStringLiteral("/Performance/WinSAT/absent.xml");
                     return whatOf([&gone] { (void)WinSatParser::_readXmlRobust(gone); });
                 },
                 "impossible de lire"},
        OwnError{"StoreFolderBlocked",
                 [](TempHome& home) {
                     blockFolder(home.root() + QStringLiteral("/Boites"));
                     return whatOf([&home] { BoxStore::setHome(home.root() + QStringLiteral("/Boites/x")); });
                 },
                 "impossible de créer le dossier"},
        OwnError{"StoreHeldByAnotherInstance",
                 [](TempHome& home) {
                     BoxStore::setHome(home.root() + QStringLiteral("/Boites"));
                     const std::unique_ptr<Box> first = BoxStore::open(QStringLiteral("vantrel_essai"));
                     return whatOf([] { (void)BoxStore::open(QStringLiteral("vantrel_essai")); });
                 },
                 "est verrouillé par un autre processus"}),
    [](const ::testing::TestParamInfo<OwnError>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::own_error_words_test
