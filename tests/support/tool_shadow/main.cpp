// Stands in for a Windows program (netsh, powercfg, reg, sc.exe, winget, ...) under the PowerShell 7
// harness: the harness links each program's name to this one on the PATH it gives the scripts, and runs it
// for the programs the application starts itself (VANTREL_PS_PROGRAM then names the program). It records
// the call and answers from the test's table, the same table the prelude's cmdlet shadows read:
//   VANTREL_PS_TABLE  {"rules": [{"index", "command", "match" (regex on the arguments joined by blanks),
//                     "stdout" [], "stderr" [], "exit"}, ...]}; the last matching rule answers
//   VANTREL_PS_CALLS  one JSON line per call: {"command", "args" [], "input" [], "rule" (its index)}
//   VANTREL_PS_HIVE   the fake registry: key folders and values.json (see prelude.ps1)
// Without a matching rule it prints nothing and exits with 0, except reg.exe's add and delete, which
// write the fake hive as reg.exe writes the registry (and answer as it does, a missing key or value
// included), and answer a refused key ("*registry" rules) as Windows does: "ERROR: Access is denied." and
// exit code 1, nothing written. A rule with a non-zero exit code stands for a reg.exe that failed: it
// writes nothing either; one with exit code 0 answers for a reg.exe that did its work. The exit code is also
// written to
// "<VANTREL_PS_CALLS>.exit", whole.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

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

struct Answer {
    std::vector<std::string> out;
    std::vector<std::string> err;
    int exit = 0;
};

// --- reg.exe on the fake hive ---

const char* const kDone = "The operation completed successfully.";
const char* const kDenied = "ERROR: Access is denied.";
const char* const kMissing = "ERROR: The system was unable to find the specified registry key or value.";

// "HKEY_LOCAL_MACHINE\A\B" or "HKLM\A\B\" as the hive's "HKLM\A\B"; empty for a root reg.exe cannot
// reach here (a remote machine, HKCC).
std::string regKey(std::string key) {
    static const std::pair<const char*, const char*> kRoots[] = {{"hkey_local_machine", "HKLM"},
                                                                 {"hkey_current_user", "HKCU"},
                                                                 {"hkey_classes_root", "HKCR"},
                                                                 {"hkey_users", "HKU"},
                                                                 {"hklm", "HKLM"},
                                                                 {"hkcu", "HKCU"},
                                                                 {"hkcr", "HKCR"},
                                                                 {"hku", "HKU"}};
    while (!key.empty() && key.back() == '\\') key.pop_back();
    const std::size_t cut = key.find('\\');
    const std::string root = lower(key.substr(0, cut));
    for (const auto& [name, shortName] : kRoots) {
        if (root == name) return shortName + (cut == std::string::npos ? std::string() : key.substr(cut));
    }
    return {};
}

std::string parentOf(const std::string& key) {
    const std::size_t cut = key.rfind('\\');
    return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

fs::path keyFolder(const std::string& hive, const std::string& key) {
    std::string relative = key;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return fs::path(hive) / relative;
}

// The key folder as it is on disk, whatever the letter case the call used; empty when it does not exist.
std::optional<fs::path> existingKeyFolder(const std::string& hive, const std::string& key) {
    fs::path at(hive);
    std::stringstream parts(key);
    for (std::string part; std::getline(parts, part, '\\');) {
        std::optional<fs::path> next;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(at, ec)) {
            if (e.is_directory() && lower(e.path().filename().string()) == lower(part)) next = e.path();
        }
        if (!next) return std::nullopt;
        at = *next;
    }
    return at;
}

Json readValues(const std::string& hive) {
    std::ifstream file(fs::path(hive) / "values.json");
    std::stringstream text;
    text << file.rdbuf();
    std::string bytes = text.str();
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    Json values = Json::parse(bytes, nullptr, false);
    return values.is_object() ? values : Json::object();
}

void writeValues(const std::string& hive, const Json& values) {
    std::ofstream(fs::path(hive) / "values.json", std::ios::trunc) << values.dump(2);
}

// The "*registry" rule that refuses this write, if any: `kind` is "value" (a value of `key`, named
// `name`), "create" (the key itself) or "remove" (the key and what it holds).
const Json* registryRefusal(const Json& rules, const std::string& kind, const std::string& key,
                            const std::string& name) {
    const std::string k = lower(key);
    const std::string parent = lower(parentOf(key));
    const Json* found = nullptr;
    for (const Json& rule : rules) {
        if (rule.value("command", "") != "*registry") continue;
        const std::string rk = rule.value("key", "");
        const std::string scope = rule.value("scope", "");
        const bool wholeKey = !rule.contains("name");
        bool hit = false;
        if (kind == "value")
            hit = scope == "write" && rk == k && (wholeKey || lower(rule.value("name", "")) == lower(name));
        else if (kind == "create")
            hit =
                (scope == "create" && rk == k) || (scope == "write" && wholeKey && (rk == k || rk == parent));
        else
            hit = scope == "write" && wholeKey && (rk == k || rk == parent || rk.rfind(k + "\\", 0) == 0);
        if (hit) found = &rule;
    }
    return found;
}

// A value's data as reg.exe reads its /t and /d (and /s for REG_MULTI_SZ), stored as the prelude stores
// it; none for data that does not read as that type.
std::optional<Json> regData(const std::string& type, const std::string& data, const std::string& separator) {
    const std::string t = lower(type);
    if (t == "reg_dword" || t == "reg_qword") {
        try {
            std::size_t used = 0;
            const long long number = std::stoll(data, &used, 0);
            if (used != data.size()) return std::nullopt;
            return Json(number);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (t == "reg_multi_sz") {
        Json list = Json::array();
        std::size_t from = 0;
        const std::string sep = separator.empty() ? "\\0" : separator;
        while (true) {
            const std::size_t at = data.find(sep, from);
            list.push_back(data.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + sep.size();
        }
        return list;
    }
    if (t == "reg_binary") {
        if (data.size() % 2 != 0) return std::nullopt;
        Json bytes = Json::array();
        for (std::size_t i = 0; i < data.size(); i += 2) {
            try {
                bytes.push_back(std::stoi(data.substr(i, 2), nullptr, 16));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        return Json{{"binary", bytes}};
    }
    if (t == "reg_sz" || t == "reg_expand_sz" || t == "reg_none") return Json(data);
    return std::nullopt;
}

// The value name of `values` that is `name` in any letter case, as stored.
std::optional<std::string> storedName(const Json& values, const std::string& name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (lower(it.key()) == lower(name)) return it.key();
    }
    return std::nullopt;
}

struct RegCall {
    std::string verb;
    std::string key;                  // the hive's form; empty: not one reg.exe can reach
    std::optional<std::string> name;  // /v (or "" for /ve)
    bool allValues = false;           // /va
    std::string type = "REG_SZ";
    std::string data;
    std::string separator;
};

RegCall parseReg(const std::vector<std::string>& args) {
    RegCall call;
    if (!args.empty()) call.verb = lower(args[0]);
    if (args.size() > 1) call.key = regKey(args[1]);
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string word = lower(args[i]);
        const bool hasNext = i + 1 < args.size();
        if (word == "/v" && hasNext)
            call.name = args[++i];
        else if (word == "/ve")
            call.name = std::string();
        else if (word == "/va")
            call.allValues = true;
        else if (word == "/t" && hasNext)
            call.type = args[++i];
        else if (word == "/d" && hasNext)
            call.data = args[++i];
        else if (word == "/s" && hasNext)
            call.separator = args[++i];
    }
    return call;
}

// reg.exe add and delete on the hive; none for what this stand-in leaves to the table (query, import,
// export, ...). `refusal` receives the rule that refused the call.
std::optional<Answer> runReg(const std::vector<std::string>& args, const Json& rules, const Json** refusal) {
    const char* hiveFolder = std::getenv("VANTREL_PS_HIVE");
    if (!hiveFolder) return std::nullopt;
    const std::string hive = hiveFolder;
    const RegCall call = parseReg(args);
    if (call.verb != "add" && call.verb != "delete") return std::nullopt;
    if (call.key.empty() || call.key.find('\\') == std::string::npos)
        return Answer{{}, {"ERROR: Invalid key name.", "Type \"REG " + args[0] + " /?\" for usage."}, 1};
    const std::optional<fs::path> folder = existingKeyFolder(hive, call.key);
    Json values = readValues(hive);
    const std::string valuesKey = lower(call.key);

    if (call.verb == "add") {
        // Every key reg.exe has to make on the way, then the value.
        std::vector<std::string> missing;
        for (std::string k = call.key; k.find('\\') != std::string::npos && !existingKeyFolder(hive, k);
             k = parentOf(k))
            missing.push_back(k);
        for (const std::string& k : missing) {
            if ((*refusal = registryRefusal(rules, "create", k, {}))) return Answer{{}, {kDenied}, 1};
        }
        if (call.name && (*refusal = registryRefusal(rules, "value", call.key, *call.name)))
            return Answer{{}, {kDenied}, 1};
        std::optional<Json> data;
        if (call.name) {
            data = regData(call.type, call.data, call.separator);
            if (!data) return Answer{{}, {"ERROR: Invalid syntax.", "Type \"REG ADD /?\" for usage."}, 1};
        }
        std::error_code ec;
        fs::create_directories(folder ? *folder : keyFolder(hive, call.key), ec);
        if (call.name) {
            Json& keyValues = values[valuesKey];
            if (!keyValues.is_object()) keyValues = Json::object();
            if (const std::optional<std::string> old = storedName(keyValues, *call.name))
                keyValues.erase(*old);
            keyValues[*call.name] = *data;
            writeValues(hive, values);
        }
        return Answer{{kDone}, {}, 0};
    }

    // delete
    if (!folder) return Answer{{}, {kMissing}, 1};
    if (call.name || call.allValues) {
        Json& keyValues = values[valuesKey];
        if (!keyValues.is_object()) keyValues = Json::object();
        std::vector<std::string> names;
        if (call.allValues) {
            for (auto it = keyValues.begin(); it != keyValues.end(); ++it) names.push_back(it.key());
        } else if (const std::optional<std::string> stored = storedName(keyValues, *call.name)) {
            names.push_back(*stored);
        } else {
            return Answer{{}, {kMissing}, 1};
        }
        for (const std::string& n : names) {
            if ((*refusal = registryRefusal(rules, "value", call.key, n))) return Answer{{}, {kDenied}, 1};
        }
        for (const std::string& n : names) keyValues.erase(n);
        writeValues(hive, values);
        return Answer{{kDone}, {}, 0};
    }
    if ((*refusal = registryRefusal(rules, "remove", call.key, {}))) return Answer{{}, {kDenied}, 1};
    std::error_code ec;
    fs::remove_all(*folder, ec);
    for (auto it = values.begin(); it != values.end();) {
        if (it.key() == valuesKey || it.key().rfind(valuesKey + "\\", 0) == 0)
            it = values.erase(it);
        else
            ++it;
    }
    writeValues(hive, values);
    return Answer{{kDone}, {}, 0};
}

Json readRules() {
    const char* tablePath = std::getenv("VANTREL_PS_TABLE");
    if (!tablePath) return Json::array();
    std::ifstream file(tablePath);
    const Json table = Json::parse(file, nullptr, false);
    if (!table.is_object() || !table.contains("rules") || !table["rules"].is_array()) return Json::array();
    return table["rules"];
}

int runShadow(int argc, char** argv) {
    const char* named = std::getenv("VANTREL_PS_PROGRAM");
    const std::string command = named ? std::string(named) : baseName(argv[0]);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string joined;
    for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + a;

    const Json rules = readRules();
    const Json* rule = nullptr;
    for (const Json& r : rules) {
        if (programKey(r.value("command", "")) != programKey(command)) continue;
        const std::string pattern = r.value("match", "");
        if (!pattern.empty() && !std::regex_search(joined, std::regex(pattern))) continue;
        rule = &r;
    }

    Answer answer;
    if (rule) {
        answer.out = rule->value("stdout", std::vector<std::string>());
        answer.err = rule->value("stderr", std::vector<std::string>());
        answer.exit = rule->value("exit", 0);
    }
    // reg.exe does its work unless a rule says it failed. A rule that says it succeeded answers for it
    // (its lines, exit code 0) once the work is done, or tried; a refused key answers whatever the rules.
    if (programKey(command) == "reg" && answer.exit == 0) {
        const Json* refusal = nullptr;
        if (std::optional<Answer> done = runReg(args, rules, &refusal)) {
            if (refusal) rule = refusal;
            if (!rule || refusal) answer = *done;
        }
    }

    if (const char* log = std::getenv("VANTREL_PS_CALLS")) {
        Json record = {{"command", command}, {"args", args}, {"input", Json::array()}};
        if (rule) record["rule"] = rule->value("index", -1);
        std::ofstream(log, std::ios::app) << record.dump() << '\n';
    }

    // A program that writes a file of its own (a recorder): its lines go there instead.
    const std::string writes = rule ? rule->value("writes", "") : std::string();
    if (!writes.empty() && answer.exit == 0) {
        std::ofstream file(writes, std::ios::binary);
        for (const std::string& line : answer.out) file << line << "\r\n";
    } else {
        for (const std::string& line : answer.out) std::cout << line << "\r\n";
    }
    std::cout.flush();
    for (const std::string& line : answer.err) std::cerr << line << "\n";
    // A Windows exit code (3010, say) does not fit in this system's exit status: the whole code goes
    // beside the calls, where the prelude reads it into $LASTEXITCODE.
    if (const char* log = std::getenv("VANTREL_PS_CALLS"))
        std::ofstream(std::string(log) + ".exit") << answer.exit;
    return answer.exit;
}
}  // namespace

int main(int argc, char** argv) {
    try {
        return runShadow(argc, argv);
    } catch (const std::exception& e) {
        // A table or hive this program cannot read is the harness's fault: said, never an answer.
        std::cerr << "tool shadow: " << e.what() << "\n";
        return 255;
    }
}
