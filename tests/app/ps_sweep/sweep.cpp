#include "tests/app/ps_sweep/sweep.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <iostream>
#include <memory>
#include <numeric>
#include <set>
#include <utility>

namespace vantrel::testing::sweep {

std::string text(const QString& value) {
    return value.toStdString();
}

Figures& figures() {
    static Figures f;
    return f;
}

namespace {
std::vector<RowEntry>& rowList() {
    static std::vector<RowEntry> list;
    return list;
}
}  // namespace

const std::vector<RowEntry>& rows() {
    return rowList();
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    rowList().push_back({info.param.name, info.param.function});
    return info.param.name;
}

std::function<Outcome(RealPowerShell&)> readingBool(std::function<QCoro::Task<bool>()> read) {
    return reading<bool>(std::move(read), [](const bool& v) { return std::string(v ? "true" : "false"); });
}

std::function<Outcome(RealPowerShell&)> writeRaises(std::function<QCoro::Task<>()> write) {
    return [write](RealPowerShell&) {
        try {
            await(write());
            return Outcome::done();
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

std::function<Outcome(RealPowerShell&)> writeBool(std::function<QCoro::Task<bool>()> write) {
    return [write](RealPowerShell&) {
        try {
            return await(write()) ? Outcome::done() : Outcome::failed("not done");
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

namespace {

const char* readsName(Reads reads) {
    switch (reads) {
        case Reads::Done:
            return "done";
        case Reads::Failed:
            return "failed";
        case Reads::Partial:
            return "partly done";
        case Reads::Unread:
            return "unread";
    }
    return "?";
}

const Excuse* excuseFor(const std::string& row, const ToolCall& call) {
    for (const Excuse& e : excuses()) {
        if (std::string(e.row) != "*" && e.row != row) continue;
        QString command = call.command.toLower();
        if (command.endsWith(QLatin1String(".exe"))) command.chop(4);
        if (command != QString::fromLatin1(e.command).toLower()) continue;
        if (*e.match && !QRegularExpression(QString::fromUtf8(e.match))
                             .match(call.args.join(QLatin1Char(' ')))
                             .hasMatch())
            continue;
        return &e;
    }
    return nullptr;
}

// The text as a regular expression: its literal parts escaped as the harness escapes an argument line,
// the names of its own run (the row's `perRun` patterns) as those patterns.
QString acrossRuns(const QString& text, const std::vector<std::string>& perRun) {
    const auto literal = [](const QString& part) {
        const QString exact = RealPowerShell::exactArguments({part});
        return exact.mid(1, exact.size() - 2);
    };
    QList<std::pair<qsizetype, QString>> names;  // where, and the pattern that found it
    QList<qsizetype> lengths;
    for (const std::string& pattern : perRun) {
        const QString p = QString::fromStdString(pattern);
        for (auto m = QRegularExpression(p).globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch found = m.next();
            names << std::pair{found.capturedStart(), p};
            lengths << found.capturedLength();
        }
    }
    QList<qsizetype> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](qsizetype a, qsizetype b) { return names[a].first < names[b].first; });
    QString out;
    qsizetype at = 0;
    for (const qsizetype i : order) {
        if (names[i].first < at) continue;
        out += literal(text.mid(at, names[i].first - at)) + QStringLiteral("(?:") + names[i].second +
               QLatin1Char(')');
        at = names[i].first + lengths[i];
    }
    return out + literal(text.mid(at));
}

// Refuses the call as RealPowerShell::refuseCall does, but across runs: names a run makes for itself
// match as the row's patterns. A folder made with its rights (recorded as CreateDirectory) is refused as
// Windows refuses a path.
QString refuseAcrossRuns(RealPowerShell& ps, const ToolCall& call, const std::vector<std::string>& perRun) {
    if (call.command == QLatin1String("CreateDirectory") && !call.args.isEmpty()) {
        const QString path = QLatin1Char('^') + acrossRuns(call.args.first(), perRun) + QLatin1Char('$');
        ps.refusePathChange(path);
        return QStringLiteral("CreateDirectory of /") + path + QStringLiteral("/ (path refused)");
    }
    const QString line = call.args.join(QLatin1Char(' '));
    const QString pattern = acrossRuns(line, perRun);
    if (pattern == acrossRuns(line, {})) return ps.refuseCall(call);
    const QString match = QLatin1Char('^') + pattern + QLatin1Char('$');
    ToolRule rule;
    rule.command = call.command;
    rule.match = match;
    // The same answers as RealPowerShell::refuseCall gives.
    if (RealPowerShell::isWindowsProgram(call.command)) {
        QString program = QFileInfo(call.command).fileName().toLower();
        if (program.endsWith(QLatin1String(".exe"))) program.chop(4);
        if (program == QLatin1String("reg") || program == QLatin1String("schtasks")) {
            rule.exitCode = 1;
            rule.err = {kRegAccessDenied};
        } else if (program == QLatin1String("sc")) {
            rule.exitCode = 5;
            rule.err = {QStringLiteral("[SC] OpenService FAILED 5:"), QString(),
                        QStringLiteral("Access is denied.")};
        } else {
            rule.exitCode = 5;
            rule.err = {QStringLiteral("Access is denied.")};
        }
    } else {
        static const QStringList kRegistryCmdlets{
            QStringLiteral("Get-ItemProperty"), QStringLiteral("Set-ItemProperty"),
            QStringLiteral("New-ItemProperty"), QStringLiteral("Remove-ItemProperty")};
        rule.error = kRegistryCmdlets.contains(call.command) ? kRegistryAccessDenied
                                                             : QStringLiteral("Access is denied.");
        rule.category = QStringLiteral("PermissionDenied");
    }
    ps.on(rule);
    return rule.command + QStringLiteral(" matching /") + match + QStringLiteral("/ (refused)");
}

// One run of the row in its world, with an optional refusal; the world's calls come back in `calls`.
class RowRun {
public:
    explicit RowRun(const Row& row) : _row(row) {
        ps = std::make_unique<RealPowerShell>();
        platform::overrideWindowsFacilitiesForTests(true);
        _row.world(*ps);
    }
    ~RowRun() {
        ps.reset();
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
    }
    Outcome go() { return _row.run(*ps); }

    std::unique_ptr<RealPowerShell> ps;

private:
    const Row& _row;
};

}  // namespace

TEST_P(Sweep, EveryRefusedCallIsToldApartFromSuccess) {
    VANTREL_REQUIRE_PWSH();
    const Row& row = GetParam();
    QList<ToolCall> calls;
    QString happyRoot;
    {
        RowRun happy(row);
        const Outcome outcome = happy.go();
        ASSERT_EQ(outcome.reads, Reads::Done)
            << "the happy world does not succeed (" << readsName(outcome.reads) << ": " << outcome.said
            << "), so its refusals prove nothing";
        calls = happy.ps->calls();
        happyRoot = happy.ps->home().root();
    }
    ASSERT_FALSE(calls.isEmpty()) << "the row ran no call that could be refused";
    ++figures().families;
    // One refusal per distinct call: a refusal matches the whole argument line, so twins go together.
    std::set<std::pair<QString, QString>> seen;
    for (const ToolCall& call : calls) {
        if (!seen.insert({call.command.toLower(), call.args.join(QLatin1Char('\x1f'))}).second) continue;
        RowRun refused(row);
        // The call as this run's tree names it.
        ToolCall same = call;
        for (QString& arg : same.args) arg.replace(happyRoot, refused.ps->home().root());
        const QString rule = refuseAcrossRuns(*refused.ps, same, row.perRun);
        const Outcome outcome = refused.go();
        ++figures().refused;
        if (outcome.reads != Reads::Done) {
            ++figures().held;
            if (outcome.reads != Reads::Unread) {
                EXPECT_FALSE(outcome.said.empty()) << "refused " << rule.toStdString() << ": "
                                                   << readsName(outcome.reads) << " without saying what";
            }
            continue;
        }
        if (const Excuse* excuse = excuseFor(row.name, call)) {
            ++figures().excused;
            (void)excuse;
            continue;
        }
        ADD_FAILURE() << "refused " << rule.toStdString() << "\n  still reads as done: " << outcome.said;
    }
}

namespace {

class SweepFigures final : public ::testing::Environment {
public:
    void TearDown() override {
        const Figures& f = figures();
        if (f.families > 0)
            std::cout << "[sweep] " << f.families << " families, " << f.refused
                      << " calls refused: " << f.held << " held, " << f.excused << " excused" << std::endl;
    }
};
[[maybe_unused]] ::testing::Environment* const kSweepFigures =
    ::testing::AddGlobalTestEnvironment(new SweepFigures);

}  // namespace

}  // namespace vantrel::testing::sweep
