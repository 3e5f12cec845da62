// Stands in for a Windows program (netsh, powercfg, reg, sc.exe, winget, ...) under the PowerShell 7
// harness: the harness links each program's name to this one on the PATH it gives the scripts. It
// records the call and answers from the test's table, the same table the prelude's cmdlet shadows read:
//   VANTREL_PS_TABLE  {"rules": [{"command", "match" (regex on the arguments joined by blanks),
//                     "stdout" [], "stderr" [], "exit"}]}; the last matching rule answers
//   VANTREL_PS_CALLS  one JSON line per call: {"command", "args" [], "input" []}
// Without a matching rule it prints nothing and exits with 0. The exit code of a rule is also written to
// "<VANTREL_PS_CALLS>.exit", whole.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "netsh.exe" and "netsh" are one program, whatever the letter case.
std::string programKey(const std::string& name) {
    std::string key = lower(name);
    if (key.size() > 4 && key.compare(key.size() - 4, 4, ".exe") == 0) key.resize(key.size() - 4);
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = baseName(argv[0]);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string joined;
    for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;

    if (const char* log = std::getenv("VANTREL_PS_CALLS")) {
        nlohmann::json record = {{"command", command}, {"args", args}, {"input", nlohmann::json::array()}};
        std::ofstream(log, std::ios::app) << record.dump() << '\n';
    }

    nlohmann::json answer;
    if (const char* tablePath = std::getenv("VANTREL_PS_TABLE")) {
        std::ifstream file(tablePath);
        const nlohmann::json table = nlohmann::json::parse(file, nullptr, false);
        if (table.is_object() && table.contains("rules")) {
            for (const nlohmann::json& rule : table["rules"]) {
                if (programKey(rule.value("command", "")) != programKey(command)) continue;
                const std::string pattern = rule.value("match", "");
                if (!pattern.empty() && !std::regex_search(joined, std::regex(pattern))) continue;
                answer = rule;
            }
        }
    }
    if (answer.is_null()) return 0;
    for (const auto& line : answer.value("stdout", nlohmann::json::array())) {
        if (line.is_string()) std::cout << line.get<std::string>() << "\r\n";
    }
    std::cout.flush();
    for (const auto& line : answer.value("stderr", nlohmann::json::array())) {
        if (line.is_string()) std::cerr << line.get<std::string>() << "\n";
    }
    // A Windows exit code (3010, say) does not fit in this system's exit status: the whole code goes
    // beside the calls, where the prelude reads it into $LASTEXITCODE.
    const int code = answer.value("exit", 0);
    if (const char* log = std::getenv("VANTREL_PS_CALLS")) std::ofstream(std::string(log) + ".exit") << code;
    return code;
}
