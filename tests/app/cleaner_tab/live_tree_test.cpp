// The tab over the real services, as a person trying it on Linux would: VANTREL_WINDOWS_ROOT names a
// generated tree, the folder cleaners work on it for real, and PowerShell, which Linux lacks, makes the
// recycle bin and Windows Update items and their full-clean steps fail the way they fail on Windows
// when PowerShell cannot start.
#include "app/common/byte_format.h"
#include "tests/app/cleaner_tab/cleaner_tab_fixture.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace live_tree_test {

class LiveTree : public CleanerTabTest {
protected:
    void SetUp() override {
        root = home.root() + QStringLiteral("/C");
        env.set("VANTREL_WINDOWS_ROOT", root);
        env.set("LOCALAPPDATA", root + QStringLiteral("/Users/ana/AppData/Local"));
        env.set("APPDATA", root + QStringLiteral("/Users/ana/AppData/Roaming"));
        env.unset("TEMP");
        env.unset("ProgramData");
        env.unset("ProgramFiles(x86)");
        launcher.failToStart(QStringLiteral("powershell"));
    }
    qint64 plant(const QString& relative, qint64 size) {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'j'));
        return size;
    }
    bool exists(const QString& relative) const {
        return QFileInfo::exists(root + QLatin1Char('/') + relative);
    }
    // The real services instead of the fake.
    void openLive() {
        tabModules = {[](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
            return boosttabs::makeCleanerModule(c);
        }};
        open();
        screen->resize(1100, 720);
        screen->show();
        await(screen->_selectTab(kCleanerTab));
        settle();
    }

    TempHome home;
    ScopedEnv env;
    FakeProcessLauncher launcher;  // PowerShell cannot start, as on Linux
    QString root;
};

TEST_F(LiveTree, AnalyseCleanOneItemThenEverything) {
    const qint64 temp = plant(QStringLiteral("Windows/Temp/setup.log"), 3000) +
                        plant(QStringLiteral("Windows/Temp/old/installer.tmp"), 7000);
    const qint64 prefetch = plant(QStringLiteral("Windows/Prefetch/GAME.EXE-1234.pf"), 500);
    const qint64 chrome = plant(
        QStringLiteral("Users/ana/AppData/Local/Google/Chrome/User Data/Default/Cache/Cache_Data/f_000001"),
        20000);
    const qint64 thumbs =
        plant(QStringLiteral("Users/ana/AppData/Local/Microsoft/Windows/Explorer/thumbcache_96.db"), 800);
    const qint64 steam = plant(QStringLiteral("Program Files (x86)/Steam/appcache/httpcache/0a/1b"), 4000);
    openLive();

    click(QStringLiteral("cleanerAnalyseButton"));
    VANTREL_EVENTUALLY(find(QStringLiteral("cleanerSummaryCard")) != nullptr);
    // TEMP is unset: the user's temporary folder is Windows\Temp. Each of the two rows would free it, and
    // the disk holds it once: the total counts it once.
    EXPECT_EQ(textIn(QStringLiteral("cleanItem_userTemp"), QStringLiteral("cleanItemSize")),
              formatBytes(temp));
    EXPECT_EQ(textIn(QStringLiteral("cleanItem_windowsTemp"), QStringLiteral("cleanItemSize")),
              formatBytes(temp));
    EXPECT_EQ(text(QStringLiteral("cleanerTotal")), formatBytes(temp + prefetch + chrome + thumbs + steam));
    // The recycle bin needs PowerShell, which cannot start here: the line says so.
    EXPECT_EQ(text(QStringLiteral("cleanerUnmeasured")).section(QLatin1Char('\n'), 1).toStdString(),
              "• Corbeille : Impossible de lancer PowerShell : le programme est introuvable");

    click(QStringLiteral("cleanItem_browser"));
    VANTREL_EVENTUALLY_EQ(snack(), QStringLiteral("Caches navigateurs : ") + formatBytes(chrome));
    EXPECT_FALSE(
        exists(QStringLiteral("Users/ana/AppData/Local/Google/Chrome/User Data/Default/Cache/Cache_Data")));
    EXPECT_TRUE(exists(QStringLiteral("Users/ana/AppData/Local/Google/Chrome/User Data/Default/Cache")));

    fullClean();
    VANTREL_EVENTUALLY_WITHIN(!module()->cleaning(), 20000);
    QStringList failed;
    for (const auto& entry : module()->fullCleanProgress().log)
        if (entry.status == QLatin1String("error")) failed << entry.label;
    // The update cache has no folder here: nothing to clean, which is no failure.
    EXPECT_EQ(failed, (QStringList{QStringLiteral("Corbeille"), QStringLiteral("Vidage du cache DNS")}));
    QStringList nothing;
    for (const auto& entry : module()->fullCleanProgress().log)
        if (entry.status == QLatin1String("nothing")) nothing << entry.label;
    EXPECT_TRUE(nothing.contains(QStringLiteral("Cache Windows Update")))
        << nothing.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(module()->lastFullCleanResult()->freedBytes, temp + thumbs + steam);
    EXPECT_FALSE(exists(QStringLiteral("Windows/Temp/setup.log")));
    EXPECT_TRUE(exists(QStringLiteral("Windows/Prefetch/GAME.EXE-1234.pf")))
        << "Prefetch is the tab's item only";
    EXPECT_FALSE(exists(QStringLiteral("Program Files (x86)/Steam/appcache/httpcache/0a")));

    // For a look at the red steps: the build folder's review/.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    settle();
    EXPECT_TRUE(screen->grab().save(folder + QStringLiteral("/cleaner_live_linux.png")));
    // And every row of the tab, the deep mode's included, as the page scrolls.
    click(QStringLiteral("cleanerDeepSwitch"));
    EXPECT_TRUE(tab()->widget()->grab().save(folder + QStringLiteral("/cleaner_live_linux_page.png")));
}

// A temporary file that is a second name of a file elsewhere: deleting it frees nothing, so neither the
// analysis nor the clean counts it, and the clean says that it stayed.
TEST_F(LiveTree, AHardLinkedTemporaryFileIsNeitherEstimatedNorFreed) {
    const qint64 own = plant(QStringLiteral("Windows/Temp/own.log"), 700);
    const qint64 shared = plant(QStringLiteral("Users/ana/Documents/save.bin"), 4096);
    ASSERT_EQ(::link(QFile::encodeName(root + QStringLiteral("/Users/ana/Documents/save.bin")).constData(),
                     QFile::encodeName(root + QStringLiteral("/Windows/Temp/save.tmp")).constData()),
              0);
    openLive();
    click(QStringLiteral("cleanerAnalyseButton"));
    VANTREL_EVENTUALLY(find(QStringLiteral("cleanerSummaryCard")) != nullptr);
    EXPECT_EQ(textIn(QStringLiteral("cleanItem_windowsTemp"), QStringLiteral("cleanItemSize")),
              formatBytes(own));

    click(QStringLiteral("cleanItem_windowsTemp"));
    VANTREL_EVENTUALLY(module()->lastItemOutcome().has_value());
    EXPECT_EQ(module()->lastItemOutcome()->text,
              QStringLiteral("Fichiers temporaires Windows : ") + formatBytes(own) +
                  QStringLiteral(" libérés — en échec : ") + formatBytes(shared) +
                  QStringLiteral(" toujours sur le disque : 1 fichier(s) supprimé(s) ici mais ayant d'autres "
                                 "noms (liens physiques)"));
    EXPECT_FALSE(exists(QStringLiteral("Windows/Temp/save.tmp")));
    EXPECT_TRUE(exists(QStringLiteral("Users/ana/Documents/save.bin")));
}

}  // namespace live_tree_test
}  // namespace vantrel::testing
