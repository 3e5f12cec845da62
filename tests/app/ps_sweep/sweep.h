#pragma once

// The refusal sweep: every service function that runs PowerShell or a Windows program is a row, run once
// in a world where it succeeds, then once per call that run made, with that one call refused as Windows
// refuses it. What the user is told afterwards must differ from success: a failure or a partial result
// that names what failed, or "unread". How each row's result reads is the service's own result type,
// through the row's `run`.
#include "app/platform/windows_facilities.h"
#include "tests/support/async.h"
#include "tests/support/real_powershell.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::testing::sweep {

// How an outcome reads to the user.
enum class Reads {
    Done,     // success: a value read, an action confirmed
    Failed,   // a failure that names what failed
    Partial,  // partly done, naming what was not
    Unread,   // a reading that says it could not read ("Lecture impossible", unknown)
};

struct Outcome {
    Reads reads = Reads::Unread;
    std::string said;  // what the user is shown, or the value read

    static Outcome done(std::string said = {}) { return {Reads::Done, std::move(said)}; }
    static Outcome failed(std::string said) { return {Reads::Failed, std::move(said)}; }
    static Outcome partial(std::string said) { return {Reads::Partial, std::move(said)}; }
    static Outcome unread(std::string said = {}) { return {Reads::Unread, std::move(said)}; }
};

// The world a row's happy path needs: the answers, keys and files of a Windows where it succeeds.
using World = std::function<void(RealPowerShell&)>;

struct Row {
    std::string name;      // the test's name
    std::string function;  // the service function it calls, as the source scan finds it ("setGameMode")
    World world;
    std::function<Outcome(RealPowerShell&)> run;
    // Regular expressions of the names a run makes for itself and passes to Windows (a time stamp, a
    // GUID): the same call of another run holds other names, so its refusal matches them as patterns.
    std::vector<std::string> perRun = {};
};

inline void noWorld(RealPowerShell&) {}

// A cmdlet whose arguments match `match` answers with the objects of `json` (a JSON text).
inline void cmdletAnswers(RealPowerShell& ps, const QString& command, const QString& match,
                          const QString& json) {
    ToolRule rule;
    rule.command = command;
    rule.match = match;
    rule.json = json;
    ps.on(rule);
}

// An archive of one file stored without compression, which the archive cmdlet of this PowerShell
// extracts for real.
QByteArray storedZip(const QByteArray& name, const QByteArray& content);

inline void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// A refusal that rightly changes nothing the user is told, with its reason and what the user sees.
struct Excuse {
    const char* row;      // the row's name, or "*" for every row
    const char* command;  // the refused call's command (any letter case)
    const char* match;    // a regular expression its argument line must hold; empty: any
    const char* reason;
};
const std::vector<Excuse>& excuses();

// The figures of this program's sweep, printed once at its end.
struct Figures {
    int families = 0;
    int refused = 0;
    int held = 0;
    int excused = 0;
};
Figures& figures();

std::string text(const QString& value);

class Sweep : public ::testing::TestWithParam<Row> {};

// The test's name; it also enters the row in rows(), which the source scan compares with the composers.
std::string rowName(const ::testing::TestParamInfo<Row>& info);
struct RowEntry {
    std::string name;
    std::string function;
};
const std::vector<RowEntry>& rows();

// Rows that read: a value is Done, a raise Unread.
template <typename T>
std::function<Outcome(RealPowerShell&)> reading(std::function<QCoro::Task<T>()> read,
                                                std::function<std::string(const T&)> said) {
    return [read, said](RealPowerShell&) {
        try {
            return Outcome::done(said(await(read())));
        } catch (const std::exception& e) {
            return Outcome::unread(e.what());
        }
    };
}
std::function<Outcome(RealPowerShell&)> readingBool(std::function<QCoro::Task<bool>()> read);
// Rows that write and raise on failure.
std::function<Outcome(RealPowerShell&)> writeRaises(std::function<QCoro::Task<>()> write);
// Rows that write and answer whether it happened.
std::function<Outcome(RealPowerShell&)> writeBool(std::function<QCoro::Task<bool>()> write);

}  // namespace vantrel::testing::sweep
