/*
 * Drives the rows that the other sources instantiate on Sweep. While the tests are being
 * registered, rowName records each row for rows(). The test then builds a RowRun for the happy
 * run, copies out its calls and the root of its file tree, and builds a new RowRun for each
 * distinct call, with that call refused. The adapters such as writeBool turn what a service
 * returns or raises into an Outcome, and the test judges that Outcome alone. Counts gather in
 * figures() across all rows and are printed when the program's tests end.
 */
#include "tests/app/ps_sweep/sweep.h"

#include <QRegularExpression>

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <utility>

namespace vantrel::testing::sweep {

std::string text(const QString& value) {
    return value.toStdString();
}

// Writes the local header and content, then the central directory, then the end record. Both size
// fields hold the same number because nothing is compressed.
QByteArray storedZip(const QByteArray& name, const QByteArray& content) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : content) {
        crc ^= quint8(c);
        // The subtraction makes a mask without a branch: a low bit of 1 gives all ones and applies
        // the polynomial, a low bit of 0 gives zero and leaves only the shift.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    QByteArray out;
    // Appends the lowest byte first, as the format requires: le(0x04034b50, 4) appends 50 4B 03
    // 04.
    auto le = [&out](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
    };
    // The packed date of 1 January 2024: 44 << 9 is 22528, plus 32 for the month and 1 for the
    // day, 22561. Being fixed, it gives equal input equal bytes.
    const quint32 date = ((2024 - 1980) << 9) | (1 << 5) | 1;
    const auto size = quint32(content.size());
    le(0x04034b50, 4), le(20, 2), le(0, 2), le(0, 2), le(0, 2), le(date, 2), le(crc, 4), le(size, 4);
    le(size, 4), le(quint32(name.size()), 2), le(0, 2);
    out += name + content;
    // Offset of the central directory, which the end record needs. It must be taken before
    // anything of the directory is appended.
    const auto directory = quint32(out.size());
    le(0x02014b50, 4), le(20, 2), le(20, 2), le(0, 2), le(0, 2), le(0, 2), le(date, 2), le(crc, 4);
    le(size, 4), le(size, 4), le(quint32(name.size()), 2), le(0, 2), le(0, 2), le(0, 2), le(0, 2);
    le(0, 4), le(0, 4);
    out += name;
    const auto directorySize = quint32(out.size()) - directory;
    le(0x06054b50, 4), le(0, 2), le(0, 2), le(1, 2), le(1, 2), le(directorySize, 4), le(directory, 4);
    le(0, 2);
    return out;
}

Figures& figures() {
    static Figures f;
    return f;
}

namespace {
// Built on first use, so that it exists whichever source file's rows are registered first.
std::vector<RowEntry>& rowList() {
    static std::vector<RowEntry> list;
    return list;
}
}  // namespace

const std::vector<RowEntry>& rows() {
    return rowList();
}

// The entry is added when gtest asks for the name, so rows() is complete only once the
// parameterised tests are registered.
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

// False carries the text "not done", because the sweep expects a failure to say something.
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

// The first matching excuse wins. Only the call's command loses its ".exe", so "PowerCfg.exe"
// matches an excuse for "powercfg", and an excuse has to be written without the suffix.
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

// Names the application makes up anew on each run and passes to Windows: the random suffix of a private
// folder made for an installer ("vantrel_driver_1a2b3c4d"). The refused run makes up another one, so a
// refusal recorded in one run matches them whatever they are (the harness's own elevated-run folder
// varies already).
const QString kMadeUpName = QStringLiteral("vantrel_[a-z_]+_[0-9a-f]{8}");

// refuseCall's refusal, except for a folder made with its rights ([System.IO.Directory]::CreateDirectory
// with a security descriptor): Windows refuses that one by its path.
QString refuseIn(RealPowerShell& ps, const ToolCall& call) {
    // Any other call is refused as a call. The returned text only serves the failure messages.
    if (call.command != QLatin1String("CreateDirectory") || call.args.isEmpty()) return ps.refuseCall(call);
    const QString pattern = ps.matchingArguments({call.args.first()});
    ps.refusePathChange(pattern);
    return QStringLiteral("CreateDirectory of a path matching /") + pattern + QStringLiteral("/");
}

// One run of the row in its world, with an optional refusal; the world's calls come back in `calls`.
class RowRun {
public:
    // Keeps a reference, so the row must outlive the run. The varying names are declared and the
    // Windows facilities switched on before the world is applied.
    explicit RowRun(const Row& row) : _row(row) {
        ps = std::make_unique<RealPowerShell>();
        ps->varies(kMadeUpName);
        for (const std::string& pattern : row.perRun) ps->varies(QString::fromStdString(pattern));
        platform::overrideWindowsFacilitiesForTests(true);
        _row.world(*ps);
    }
    ~RowRun() {
        // Released by hand because a member would otherwise be destroyed after this body, when the
        // override is already gone.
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
        // The scope ends the happy run before a refused one begins, as both set the same global
        // override.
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
        // The unit separator keeps the arguments "a b" and "a", "b" apart, which a space would
        // merge.
        if (!seen.insert({call.command.toLower(), call.args.join(QLatin1Char('\x1f'))}).second) continue;
        RowRun refused(row);
        // The call as this run's tree names it.
        ToolCall same = call;
        // Each run has its own root folder, so a path recorded in the happy run would never occur
        // in this one.
        for (QString& arg : same.args) arg.replace(happyRoot, refused.ps->home().root());
        const QString rule = refuseIn(*refused.ps, same);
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
        // Looked up only when the outcome is still Done, so an excuse that is no longer needed
        // does not hide a held refusal.
        if (const Excuse* excuse = excuseFor(row.name, call)) {
            ++figures().excused;
            (void)excuse;
            continue;
        }
        // Does not end the test, so the remaining calls are still tried.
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
// Registered during static initialisation, before main runs; gtest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const kSweepFigures =
    ::testing::AddGlobalTestEnvironment(new SweepFigures);

}  // namespace

}  // namespace vantrel::testing::sweep
