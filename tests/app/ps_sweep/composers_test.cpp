// The sweep's table against the sources: every service function that runs PowerShell or a Windows
// program, directly or through another such function, has a row, or stands in the list below with why
// it has none. A new composer without a row fails here.
#include "tests/app/ps_sweep/sweep.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace vantrel::testing::sweep {
namespace composers {

struct Exclusion {
    const char* function;
    const char* why;
};

// Composers without a row of their own, each with why.
const Exclusion kExcluded[] = {
    {"runPowerShell", "the runner itself; every row runs through it"},
    {"cleaningRows", "the cleaner's table, data only: the cleaners it names run through the FullClean row"},
    {"cleaningRow", "one row of the cleaner's table, data only: its cleaner runs through the FullClean row"},
    {"cleanMaintenanceJunk",
     "the maintenance run's temporary-file step: the table's userTemp and windowsTemp cleaners delete files "
     "and "
     "start no script (the file sweep refuses their operations)"},
    {"estimateCleaningRows",
     "the analysis: its walks are file operations (the file sweep refuses them); its one script, the recycle "
     "bin's size, has no row of its own yet"},
    {"changeService", "reached through the stopService and startService rows"},
    {"readTask", "the logon task's reading, reached through the readEnabled, enable and disable rows"},
    {"readLegacyValue", "the old Run value's reading, reached through the readEnabled and disable rows"},
    {"removeLegacyValue", "the old Run value's removal, reached through the enable and disable rows"},
    {"migrateLegacyAutostart",
     "the start-up's move of the old Run value reaches Windows only through readTask, readLegacyValue and "
     "enable, and tells the user nothing: an unread task or value moves nothing, and enable removes the "
     "old value only once the task is read back"},
    {"isWingetAvailable",
     "looks winget up with Get-Command, which no call of Windows answers: nothing to refuse"},
    {"VantrelProvider",
     "the library's provider object; it reaches Windows only through extractIconToCache and launchApp"},
    {"addApp", "adds a game to the library; Windows is reached only for its icon (extractIconToCache)"},
    {"addApps", "adds games to the library; Windows is reached only for their icons (extractIconToCache)"},
    {"cancelLargeFileScan", "stops a running search; it starts nothing"},
    {"findLargeFiles",
     "searches the folder with the file cmdlets, which record no call to refuse; the large-files and "
     "storage-tab tests refuse its folders and see the list said incomplete"},
    {"launchApp", "starts the user's own game, whose start is the outcome; no Windows step to refuse"},
    {"launchAppWithCause", "launchApp with the cause of a failure: the same start of the user's own game"},
    {"moveApp", "moves a library entry; Windows is reached only for its icon (extractIconToCache)"},
    {"preloadBoostModeData", "warms the probes' caches; each probe is its own family"},
    {"nextTick",
     "the long-lived sensor reader's next reading: its steps are the native temperature and power scripts' "
     "own text, whose refusals the Temperatures and PowerReadings rows sweep; the reader's own ends (a "
     "death, a silence, a stop) are played by the fake child in tests/app/temperatures"},
    {"real", "a local helper of the driver sources, reached through fullScan"},
    {"scanAll",
     "two functions of that name: the controller scan reads HID devices, not Windows scripts; the conflict "
     "scan is the scan row"},
    {"updateApp", "edits a library entry; Windows is reached only for its icon (extractIconToCache)"},
    {"getAllTemperatures",
     "readAllTemperatures' readings without their why; it reaches Windows only through that row"},
    {"getComponentPowerReadings",
     "readComponentPowerReadings' readings without their why; it reaches Windows only through that row"},
    {"enableStartAtLogon",
     "the timer engine's seam over StartupService::enable, which the enable row sweeps"},
    {"resumePersistentTimerBoostIfNeeded",
     "reads the saved choice from a file and reaches Windows only through setTimerResolutionPersistent"},
};

// The calls that start PowerShell or a program.
const QRegularExpression& runnerCall() {
    static const QRegularExpression k(QStringLiteral(
        R"re(\b(runPowerShell|_runPsChecked|_runPs|runScript|_runPsDirect|_runPsElevated)\s*\(|processLauncher\(\)\s*\.\s*run\s*\(|childProcessStarter\(\)\s*\.\s*start\s*\()re"));
    return k;
}

// The text with comments and the contents of string and character literals blanked, so that braces and
// names inside scripts count for nothing.
QString codeOnly(const QString& text) {
    QString out = text;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto blank = [&out](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            if (out[k] != u'\n') out[k] = u' ';
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            const qsizetype end = text.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            blank(i, stop);
            i = stop;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == u'R' && i + 1 < n && text[i + 1] == u'"' &&
                   (i == 0 || !text[i - 1].isLetterOrNumber())) {
            const qsizetype open = text.indexOf(u'(', i + 2);
            const QString delimiter = text.mid(i + 2, open - i - 2);
            const qsizetype end = text.indexOf(QLatin1Char(')') + delimiter + QLatin1Char('"'), open);
            const qsizetype stop = end < 0 ? n : end + delimiter.size() + 2;
            blank(i + 1, stop);
            i = stop;
        } else if (c == u'"' || (c == u'\'' && !(i > 0 && text[i - 1].isDigit()))) {
            qsizetype k = i + 1;
            while (k < n && text[k] != c) k += text[k] == u'\\' ? 2 : 1;
            blank(i + 1, std::min(k, n));
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

struct Function {
    QString name;
    QString body;
};

// The functions defined at namespace level, with their bodies.
QList<Function> functionsOf(const QString& code) {
    QList<Function> out;
    qsizetype headStart = 0;
    int depth = 0;  // braces of namespaces are not counted
    QList<bool> namespaceBraces;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u';') {
            headStart = i + 1;
        } else if (c == u'}') {
            if (!namespaceBraces.isEmpty()) namespaceBraces.removeLast();
            headStart = i + 1;
        } else if (c == u'{') {
            const QString head = code.mid(headStart, i - headStart).simplified();
            static const QRegularExpression kNamespace(
                QStringLiteral(R"(\bnamespace\b[\w:\s]*$|extern\s*"?\s*"?$)"));
            if (kNamespace.match(head).hasMatch()) {
                namespaceBraces << true;
                headStart = i + 1;
                continue;
            }
            // The block ends at its matching brace.
            qsizetype k = i;
            depth = 0;
            for (; k < code.size(); ++k) {
                if (code[k] == u'{') ++depth;
                if (code[k] == u'}' && --depth == 0) break;
            }
            // A brace inside the head's parentheses (a default argument's "{}") belongs to the head.
            if (head.count(u'(') > head.count(u')')) {
                i = k;
                continue;
            }
            const qsizetype paren = head.indexOf(u'(');
            const qsizetype equals = head.indexOf(u'=');
            if (paren > 0 && (equals < 0 || equals > paren) && !head.startsWith(QLatin1String("struct")) &&
                !head.startsWith(QLatin1String("class")) && !head.startsWith(QLatin1String("enum"))) {
                static const QRegularExpression kName(QStringLiteral(R"((\w+)\s*$)"));
                const auto m = kName.match(head.left(paren));
                if (m.hasMatch()) out << Function{m.captured(1), code.mid(i, k - i + 1)};
            } else if (equals > 0 && paren < 0) {
                // A table at namespace level (a run's steps listed as data): what it names runs as a
                // function's calls would, so it counts as one under its own name.
                static const QRegularExpression kTable(QStringLiteral(R"((\w+)\s*(?:\[\s*\])?\s*$)"));
                const auto m = kTable.match(head.left(equals));
                if (m.hasMatch()) out << Function{m.captured(1), code.mid(i, k - i + 1)};
            }
            i = k;
            headStart = k + 1;
        }
    }
    return out;
}

QStringList sourcesUnder(const QString& folder, const QStringList& filters) {
    QStringList out;
    QDirIterator it(folder, filters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every service function declared in a header that starts a PowerShell or program, itself or through
// another such function.
QStringList composerNames() {
    const QString services = QStringLiteral(VANTREL_SOURCE_DIR) + QStringLiteral("/app/services");
    QList<Function> all;
    for (const QString& path : sourcesUnder(services, {QStringLiteral("*.cpp")}))
        all += functionsOf(codeOnly(read(path)));
    // What each function calls or names in a list of steps ("&emptyRecycleBin,"), once.
    static const QRegularExpression kNamed(QStringLiteral(R"((?:\b|&)(\w{4,})\s*[(,)}])"));
    QList<QSet<QString>> named;
    for (const Function& f : all) {
        QSet<QString> names;
        for (auto m = kNamed.globalMatch(f.body); m.hasNext();) names.insert(m.next().captured(1));
        named << names;
    }
    QSet<QString> composers;
    for (const Function& f : all)
        if (runnerCall().match(f.body).hasMatch()) composers.insert(f.name);
    for (bool grew = true; grew;) {
        grew = false;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (composers.contains(all[i].name) || !named[i].intersects(composers)) continue;
            composers.insert(all[i].name);
            grew = true;
        }
    }
    QSet<QString> declared;
    static const QRegularExpression kDeclared(QStringLiteral(R"(\b(\w+)\s*\()"));
    for (const QString& path : sourcesUnder(services, {QStringLiteral("*.h")})) {
        const QString code = codeOnly(read(path));
        for (auto m = kDeclared.globalMatch(code); m.hasNext();) declared.insert(m.next().captured(1));
    }
    QStringList out;
    for (const QString& name : composers)
        if (declared.contains(name) && !name.startsWith(u'_')) out << name;
    out.sort();
    return out;
}

TEST(SweepTable, EveryComposerHasARowOrAReason) {
    const QStringList composers = composerNames();
    ASSERT_GT(composers.size(), 50) << "the scan found too few composers: the sources moved?";
    QSet<QString> rowed;
    for (const RowEntry& row : rows()) rowed.insert(QString::fromStdString(row.function));
    QSet<QString> excluded;
    for (const Exclusion& e : kExcluded) excluded.insert(QString::fromLatin1(e.function));
    QStringList missing;
    for (const QString& name : composers)
        if (!rowed.contains(name) && !excluded.contains(name)) missing << name;
    EXPECT_TRUE(missing.isEmpty()) << missing.size()
                                   << " composers have no row in the sweep and no reason:\n  "
                                   << missing.join(QStringLiteral("\n  ")).toStdString();
    // A row or an exclusion that names no composer is stale.
    QStringList stale;
    for (const QString& name : rowed)
        if (!composers.contains(name) && !name.startsWith(u'_')) stale << name;
    for (const QString& name : excluded)
        if (!composers.contains(name)) stale << name;
    stale.sort();
    EXPECT_TRUE(stale.isEmpty()) << "names no composer: " << stale.join(QStringLiteral(", ")).toStdString();
}

// The table counts a family by its function's name, so one row stood for all of a function that runs
// other scripts for each of its cases: the troubleshooter's diagnosis and repair had 3 and 7 rows for
// fifteen problems. Each problem of the service's own list has a row of each.
TEST(SweepTable, EveryTroubleshooterProblemHasADiagnosisAndARepairRow) {
    const QString code =
        read(QStringLiteral(VANTREL_SOURCE_DIR) + QStringLiteral("/app/services/troubleshoot_service.cpp"));
    static const QRegularExpression kRoutine(
        QStringLiteral(R"re(\{QStringLiteral\("(\w+)"\), &_diagnose\w+\})re"));
    QStringList problems;
    for (auto m = kRoutine.globalMatch(code); m.hasNext();) problems << m.next().captured(1);
    ASSERT_GE(problems.size(), 15) << "the problem list was not found in the troubleshooter's source";
    int diagnoses = 0;
    int repairs = 0;
    for (const RowEntry& row : rows()) {
        if (row.function == "diagnose") ++diagnoses;
        if (row.function == "fix") ++repairs;
    }
    EXPECT_EQ(diagnoses, problems.size())
        << "problems: " << problems.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(repairs, problems.size()) << "problems: " << problems.join(QStringLiteral(", ")).toStdString();
}

}  // namespace composers
}  // namespace vantrel::testing::sweep
