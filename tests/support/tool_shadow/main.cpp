// Stands in for a Windows program (netsh, powercfg, reg, sc.exe, winget, ...) under the PowerShell 7
// harness: the harness links each program's name to this one on the PATH it gives the scripts, and runs it
// for the programs the application starts itself (VANTREL_PS_PROGRAM then names the program). It records
// the call and answers from the test's table, the same table the prelude's cmdlet shadows read:
//   VANTREL_PS_TABLE  {"rules": [{"index", "command", "match" (regex on the arguments joined by blanks),
//                     "stdout" [], "stderr" [], "exit"}, ...]}; the last matching rule answers
//   VANTREL_PS_CALLS  one JSON line per call: {"command", "args" [], "input" [], "rule" (its index)}
//   VANTREL_PS_HIVE   the fake registry: key folders and values.json (see prelude.ps1)
// Without a matching rule it prints nothing and exits with 0, except reg.exe's add, delete, export and
// import, which work on the fake hive as reg.exe works on the registry (and answer as it does, a missing
// key or value included), and answer a refused key ("*registry" rules) as Windows does: "ERROR: Access is
// denied." and exit code 1, nothing written. An export writes the key and its sub-keys as reg.exe does
// (UTF-16LE text, "Windows Registry Editor Version 5.00"), unless a "*path" rule refuses its file; an
// import writes what such a file says (and, as reg.exe, says so on standard error). A rule with a
// non-zero exit code stands for a reg.exe that failed: it writes nothing either; one with exit code 0
// answers for a reg.exe that did its work. A rule with "times" answers only that many calls (counted in
// the calls file), then the rules before it answer. The exit code is also written to
// "<VANTREL_PS_CALLS>.exit", whole.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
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

// --- .reg files: UTF-16LE text as reg.exe export writes it and reg.exe import reads it ---

// UTF-8 to UTF-16LE bytes; invalid bytes become U+FFFD.
std::string utf16le(const std::string& text) {
    std::string out;
    auto unit = [&out](unsigned u) {
        out.push_back(char(u & 0xFF));
        out.push_back(char((u >> 8) & 0xFF));
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned cp = 0xFFFD;
        std::size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            length = 2;
        } else if ((c >> 4) == 0xE && i + 2 < text.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            length = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < text.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            length = 4;
        }
        i += length;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// UTF-16LE bytes to UTF-8.
std::string fromUtf16le(const std::string& bytes) {
    std::string out;
    auto put = [&out](unsigned cp) {
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const unsigned low =
                static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        put(u);
    }
    return out;
}

const char* const kRegFileHeader = "Windows Registry Editor Version 5.00";

// "HKLM\\A" as a section names it: "HKEY_LOCAL_MACHINE\\A".
std::string fullKeyName(const std::string& key) {
    static const std::pair<const char*, const char*> kRoots[] = {{"HKLM", "HKEY_LOCAL_MACHINE"},
                                                                 {"HKCU", "HKEY_CURRENT_USER"},
                                                                 {"HKCR", "HKEY_CLASSES_ROOT"},
                                                                 {"HKU", "HKEY_USERS"}};
    const std::size_t cut = key.find('\\');
    const std::string root = key.substr(0, cut);
    for (const auto& [shortName, longName] : kRoots) {
        if (root == shortName) return longName + (cut == std::string::npos ? std::string() : key.substr(cut));
    }
    return key;
}

std::string regQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string hexBytes(const std::string& bytes) {
    std::string out;
    char pair[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i > 0) out.push_back(',');
        out += pair;
    }
    return out;
}

// One value's data as reg.exe export writes it, from the hive's form (see the prelude).
std::string regExportData(const Json& value) {
    if (value.is_string()) return regQuoted(value.get<std::string>());
    if (value.is_boolean()) return value.get<bool>() ? "dword:00000001" : "dword:00000000";
    if (value.is_number_integer()) {
        const long long n = value.is_number_unsigned()
                                ? static_cast<long long>(value.get<unsigned long long>())
                                : value.get<long long>();
        char text[32];
        if (n >= -2147483648LL && n <= 0xFFFFFFFFLL) {
            std::snprintf(text, sizeof text, "dword:%08x",
                          static_cast<unsigned>(static_cast<std::uint32_t>(n)));
            return text;
        }
        std::string bytes;
        for (int i = 0; i < 8; ++i)
            bytes.push_back(char((static_cast<unsigned long long>(n) >> (8 * i)) & 0xFF));
        return "hex(b):" + hexBytes(bytes);
    }
    if (value.is_array()) {
        std::string bytes;
        for (const Json& item : value) {
            bytes += utf16le(item.is_string() ? item.get<std::string>() : item.dump());
            bytes += std::string(2, '\0');
        }
        bytes += std::string(2, '\0');
        return "hex(7):" + hexBytes(bytes);
    }
    if (value.is_object() && value.contains("binary") && value["binary"].is_array()) {
        std::string bytes;
        for (const Json& b : value["binary"]) bytes.push_back(char(b.is_number_integer() ? b.get<int>() : 0));
        return "hex:" + hexBytes(bytes);
    }
    if (value.is_null()) return "hex(0):";
    return regQuoted(value.dump());
}

// Sub-key folders of a key folder, in the order regedit lists them (by name, without case).
std::vector<fs::path> subKeys(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.is_directory()) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
        return lower(a.filename().string()) < lower(b.filename().string());
    });
    return out;
}

// The key's section and values, then its sub-keys', as reg.exe export writes them (UTF-8 here).
void exportKey(const fs::path& folder, const std::string& hiveKey, const std::string& shownKey,
               const Json& values, std::string& out) {
    out += "[" + fullKeyName(shownKey) + "]\r\n";
    const std::string k = lower(hiveKey);
    if (values.contains(k) && values[k].is_object()) {
        for (auto it = values[k].begin(); it != values[k].end(); ++it) {
            out += (it.key().empty() ? std::string("@") : regQuoted(it.key())) + "=" +
                   regExportData(it.value()) + "\r\n";
        }
    }
    out += "\r\n";
    for (const fs::path& sub : subKeys(folder)) {
        const std::string name = sub.filename().string();
        exportKey(sub, hiveKey + "\\" + name, shownKey + "\\" + name, values, out);
    }
}

// A file path as the "*path" rules match it: full, with "/".
std::string rulePath(const std::string& path) {
    std::string full = path;
    std::replace(full.begin(), full.end(), '\\', '/');
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(full), ec);
    return ec ? full : absolute.lexically_normal().string();
}

// The "*path" rule that refuses a change of this file, if any.
const Json* pathRefusal(const Json& rules, const std::string& path) {
    const std::string full = rulePath(path);
    const Json* found = nullptr;
    for (const Json& rule : rules) {
        if (rule.value("command", "") != "*path") continue;
        try {
            if (std::regex_search(full, std::regex(rule.value("path", ""), std::regex::icase))) found = &rule;
        } catch (const std::regex_error&) {
        }
    }
    return found;
}

bool readFile(const std::string& path, std::string* bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream text;
    text << file.rdbuf();
    *bytes = text.str();
    return true;
}

// reg.exe export KEY FILE [/y]: the key and its sub-keys into FILE.
Answer regExport(const std::string& hive, const std::vector<std::string>& args, const Json& rules,
                 const Json** refusal) {
    if (args.size() < 3)
        return Answer{{}, {"ERROR: Invalid syntax.", "Type \"REG EXPORT /?\" for usage."}, 1};
    const std::string key = regKey(args[1]);
    if (key.empty() || key.find('\\') == std::string::npos)
        return Answer{{}, {"ERROR: Invalid key name.", "Type \"REG EXPORT /?\" for usage."}, 1};
    bool overwrite = false;
    for (std::size_t i = 3; i < args.size(); ++i) overwrite = overwrite || lower(args[i]) == "/y";
    const std::optional<fs::path> folder = existingKeyFolder(hive, key);
    if (!folder) return Answer{{}, {kMissing}, 1};
    std::error_code ec;
    if (fs::exists(*folder / ".denied", ec)) return Answer{{}, {kDenied}, 1};
    const std::string file = args[2];
    // Without /y reg.exe asks before it overwrites; no one answers here, which is a no.
    if (!overwrite && fs::exists(file, ec)) return Answer{{}, {"ERROR: The file exists already."}, 1};
    if ((*refusal = pathRefusal(rules, file))) return Answer{{}, {kDenied}, 1};
    std::string text = std::string(kRegFileHeader) + "\r\n\r\n";
    exportKey(*folder, key, key, readValues(hive), text);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return Answer{
            {}, {"ERROR: Unable to write to the file. There may be a disk or file system error."}, 1};
    out << "\xFF\xFE" << utf16le(text);
    out.close();
    return Answer{{kDone}, {}, 0};
}

// One change a .reg file asks for.
struct RegChange {
    enum class Kind { Key, RemoveKey, Value, RemoveValue } kind;
    std::string key;  // the hive's form
    std::string name;
    Json data;
};

std::optional<std::string> parseQuoted(const std::string& line, std::size_t* at) {
    if (*at >= line.size() || line[*at] != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = *at + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            out.push_back(line[++i]);
        } else if (line[i] == '"') {
            *at = i + 1;
            return out;
        } else {
            out.push_back(line[i]);
        }
    }
    return std::nullopt;
}

std::optional<std::string> parseHexBytes(const std::string& text) {
    std::string bytes;
    std::stringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
        part.erase(std::remove_if(part.begin(), part.end(),
                                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                   part.end());
        if (part.empty()) continue;
        if (part.size() > 2) return std::nullopt;
        try {
            std::size_t used = 0;
            const int b = std::stoi(part, &used, 16);
            if (used != part.size()) return std::nullopt;
            bytes.push_back(char(b));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return bytes;
}

// A value's data in a .reg file, in the hive's form; none for data that is not one of reg's forms.
std::optional<Json> parseRegData(const std::string& data) {
    if (!data.empty() && data[0] == '"') {
        std::size_t at = 0;
        const std::optional<std::string> text = parseQuoted(data, &at);
        if (!text || data.find_first_not_of(" \t", at) != std::string::npos) return std::nullopt;
        return Json(*text);
    }
    const std::string d = lower(data);
    if (d.rfind("dword:", 0) == 0) {
        const std::string digits = d.substr(6);
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdef") != std::string::npos)
            return std::nullopt;
        // As the registry provider reads a DWORD back: a signed 32-bit number.
        return Json(static_cast<long long>(static_cast<std::int32_t>(std::stoull(digits, nullptr, 16))));
    }
    if (d.rfind("hex", 0) != 0) return std::nullopt;
    const std::size_t colon = d.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string type = d.substr(3, colon - 3);
    const std::optional<std::string> bytes = parseHexBytes(d.substr(colon + 1));
    if (!bytes) return std::nullopt;
    if (type == "(b)") {
        if (bytes->size() != 8) return std::nullopt;
        unsigned long long n = 0;
        for (int i = 7; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>((*bytes)[i]);
        return Json(static_cast<long long>(n));
    }
    if (type == "(7)" || type == "(2)") {
        const std::string text = fromUtf16le(*bytes);
        if (type == "(2)") return Json(text.substr(0, text.find('\0')));
        Json list = Json::array();
        std::size_t from = 0;
        while (from < text.size()) {
            const std::size_t end = text.find('\0', from);
            const std::string item =
                text.substr(from, end == std::string::npos ? std::string::npos : end - from);
            if (item.empty()) break;
            list.push_back(item);
            if (end == std::string::npos) break;
            from = end + 1;
        }
        return list;
    }
    Json list = Json::array();
    for (const char b : *bytes) list.push_back(static_cast<unsigned char>(b));
    return Json{{"binary", list}};
}

// reg.exe import FILE: the changes the file asks for, all or (refused or not a registry script) none.
Answer regImport(const std::string& hive, const std::vector<std::string>& args, const Json& rules,
                 const Json** refusal) {
    if (args.size() < 2)
        return Answer{{}, {"ERROR: Invalid syntax.", "Type \"REG IMPORT /?\" for usage."}, 1};
    const Answer notScript{{},
                           {"ERROR: The specified file is not a registry script. You can only import binary "
                            "registry files from within the registry editor."},
                           1};
    std::string bytes;
    if (!readFile(args[1], &bytes))
        return Answer{{}, {"ERROR: Error opening the file. There may be a disk or file system error."}, 1};
    std::string text;
    if (bytes.rfind("\xFF\xFE", 0) == 0)
        text = fromUtf16le(bytes.substr(2));
    else
        text = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
    std::vector<std::string> lines;
    {
        std::stringstream in(text);
        std::string pending;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!pending.empty()) {
                const std::size_t start = line.find_first_not_of(" \t");
                line = pending + (start == std::string::npos ? std::string() : line.substr(start));
                pending.clear();
            }
            // A hex value goes on over the lines that end in a backslash.
            const std::size_t equals = line.find("=hex");
            if (equals != std::string::npos && !line.empty() && line.back() == '\\') {
                line.pop_back();
                pending = line;
                continue;
            }
            lines.push_back(line);
        }
        if (!pending.empty()) lines.push_back(pending);
    }
    std::size_t first = 0;
    while (first < lines.size() && lines[first].find_first_not_of(" \t") == std::string::npos) ++first;
    if (first == lines.size() || (lines[first] != kRegFileHeader && lines[first] != "REGEDIT4"))
        return notScript;

    std::vector<RegChange> changes;
    std::string section;
    bool removed = false;
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';') continue;
        if (line[start] == '[') {
            const std::size_t end = line.rfind(']');
            if (end == std::string::npos || end <= start) return notScript;
            std::string name = line.substr(start + 1, end - start - 1);
            removed = !name.empty() && name[0] == '-';
            if (removed) name.erase(0, 1);
            section = regKey(name);
            if (section.empty() || section.find('\\') == std::string::npos)
                return Answer{{}, {"ERROR: Error accessing the registry."}, 1};
            changes.push_back({removed ? RegChange::Kind::RemoveKey : RegChange::Kind::Key, section, {}, {}});
            continue;
        }
        if (section.empty() || removed) continue;
        std::size_t at = start;
        std::string name;
        if (line[at] == '@') {
            ++at;
        } else {
            const std::optional<std::string> quoted = parseQuoted(line, &at);
            if (!quoted) continue;
            name = *quoted;
        }
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos || line[at] != '=') continue;
        const std::string data = line.substr(line.find_first_not_of(" \t", at + 1) == std::string::npos
                                                 ? line.size()
                                                 : line.find_first_not_of(" \t", at + 1));
        if (data == "-") {
            changes.push_back({RegChange::Kind::RemoveValue, section, name, {}});
            continue;
        }
        const std::optional<Json> value = parseRegData(data);
        if (!value) return Answer{{}, {"ERROR: Error accessing the registry."}, 1};
        changes.push_back({RegChange::Kind::Value, section, name, *value});
    }

    // Windows refuses the whole file here when it refuses any of it: nothing is written then.
    for (const RegChange& c : changes) {
        const char* kind = c.kind == RegChange::Kind::RemoveKey ? "remove"
                           : c.kind == RegChange::Kind::Key     ? "create"
                                                                : "value";
        if (c.kind == RegChange::Kind::Key) {
            for (std::string k = c.key; k.find('\\') != std::string::npos && !existingKeyFolder(hive, k);
                 k = parentOf(k)) {
                if ((*refusal = registryRefusal(rules, "create", k, {})))
                    return Answer{{}, {"ERROR: Error accessing the registry."}, 1};
            }
            continue;
        }
        if (c.kind == RegChange::Kind::RemoveKey && !existingKeyFolder(hive, c.key)) continue;
        if ((*refusal = registryRefusal(rules, kind, c.key, c.name)))
            return Answer{{}, {"ERROR: Error accessing the registry."}, 1};
    }
    Json values = readValues(hive);
    for (const RegChange& c : changes) {
        const std::string k = lower(c.key);
        std::error_code ec;
        switch (c.kind) {
            case RegChange::Kind::Key:
                if (!existingKeyFolder(hive, c.key)) fs::create_directories(keyFolder(hive, c.key), ec);
                break;
            case RegChange::Kind::RemoveKey:
                if (const std::optional<fs::path> folder = existingKeyFolder(hive, c.key))
                    fs::remove_all(*folder, ec);
                for (auto it = values.begin(); it != values.end();) {
                    if (it.key() == k || it.key().rfind(k + "\\", 0) == 0)
                        it = values.erase(it);
                    else
                        ++it;
                }
                break;
            case RegChange::Kind::Value:
            case RegChange::Kind::RemoveValue: {
                Json& keyValues = values[k];
                if (!keyValues.is_object()) keyValues = Json::object();
                if (const std::optional<std::string> old = storedName(keyValues, c.name))
                    keyValues.erase(*old);
                if (c.kind == RegChange::Kind::Value) keyValues[c.name] = c.data;
                break;
            }
        }
    }
    writeValues(hive, values);
    // reg.exe import says it succeeded on standard error.
    return Answer{{}, {kDone}, 0};
}

// reg.exe add, delete, export and import on the hive; none for what this stand-in leaves to the table
// (query, ...). `refusal` receives the rule that refused the call.
std::optional<Answer> runReg(const std::vector<std::string>& args, const Json& rules, const Json** refusal) {
    const char* hiveFolder = std::getenv("VANTREL_PS_HIVE");
    if (!hiveFolder) return std::nullopt;
    const std::string hive = hiveFolder;
    const std::string verb = args.empty() ? std::string() : lower(args[0]);
    if (verb == "export") return regExport(hive, args, rules, refusal);
    if (verb == "import") return regImport(hive, args, rules, refusal);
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

// How many recorded calls the rule answered.
int ruleUses(int index) {
    const char* log = std::getenv("VANTREL_PS_CALLS");
    if (!log || index < 0) return 0;
    std::ifstream file(log);
    const std::regex answered("\"rule\":" + std::to_string(index) + "[,}]");
    int uses = 0;
    for (std::string line; std::getline(file, line);) {
        if (std::regex_search(line, answered)) ++uses;
    }
    return uses;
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
        const int times = r.value("times", 0);
        if (times > 0 && ruleUses(r.value("index", -1)) >= times) continue;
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
