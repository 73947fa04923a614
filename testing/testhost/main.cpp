// The test host: loads Corvalink.fmx64 through the stand-in host library and runs a session
// of host messages and function calls, read line by line from a file or standard input.
//
//   init VERSION APPTYPE | idle LEVEL | shutdown | prefs | string ID SIZE | functions
//   session ID | call NAME [PARAM ...] | live | log | clearlog | evaluate EXPR VALUE | say TEXT
//   locale NAME (the C library's locale of the process, as a host may set it)
//
// Fields are separated by tabs when the line has one, else by blanks. With --machine every
// answer is one line "@ <answer>", results escaped, for a driving program.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/standin/standin_control.h"
#include "testing/testhost/plugin_host.h"
#include "testing/text_codec.h"

namespace {

bool machine = false;

using testing_text::Escape;

// Between tabs every field counts, empty ones and a last empty one included.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    const char sep = line.find('\t') != std::string::npos ? '\t' : ' ';
    size_t start = 0;
    for (size_t end = line.find(sep); ; end = line.find(sep, start)) {
        const std::string field = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (sep == '\t' || !field.empty()) out.push_back(field);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

void Answer(const std::string& text) {
    std::cout << (machine ? "@ " : "") << text << std::endl;
}

int ToInt(const std::string& s) { return std::stoi(s); }

// A text as a FileMaker calculation shows it: CR as a pilcrow, the log's own escapes undone.
std::string AsUserSees(const std::string& escaped) {
    std::string out;
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char next = i + 1 < escaped.size() ? escaped[i + 1] : '\0';
        if (escaped[i] == '\\' && (next == 'r' || next == '\\')) {
            out += next == 'r' ? "\xC2\xB6" : "\\";
            ++i;
        } else {
            out.push_back(escaped[i]);
        }
    }
    return out;
}

// The script starts the log gained from line `from` on, as a user would read them.
void PrintScriptStarts(size_t from) {
    const auto lines = testhost::StandinLog();
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].rfind("script ", 0) != 0) continue;
        // "script <file>|<script>|<control>|<parameter>"
        std::vector<std::string> f;
        std::istringstream in(lines[i].substr(7));
        std::string part;
        while (std::getline(in, part, '|')) f.push_back(part);
        f.resize(4);
        Answer("  starts script \"" + f[1] + "\" in file \"" + f[0] + "\" with parameter \"" + AsUserSees(f[3]) + "\"");
    }
}

// Prints the functions now registered, with their prototypes, from the registration log.
void PrintFunctions() {
    std::vector<std::string> current;
    for (const auto& line : testhost::StandinLog()) {
        if (line.rfind("register ", 0) == 0) {
            current.push_back(line.substr(9));
        } else if (line.rfind("unregister ", 0) == 0) {
            const std::string id = line.substr(11, line.find(' ', 11) - 11);
            std::erase_if(current, [&](const std::string& r) { return r.rfind(id + " ", 0) == 0; });
        }
    }
    std::string all;
    for (const auto& r : current) {
        // "<id> <plugin> <name>|<prototype>|<min>|<max>|<flags>"
        const auto f = r.find(' ');
        const auto g = r.find(' ', f + 1);
        std::string rest = r.substr(g + 1);
        std::vector<std::string> parts;
        std::istringstream in(rest);
        std::string part;
        while (std::getline(in, part, '|')) parts.push_back(part);
        if (parts.size() < 5) continue;
        std::string prototype = parts[1];
        if (!machine) {
            std::string plain;
            for (size_t i = 0; i < prototype.size(); ++i) {
                if (prototype[i] == '\\' && i + 1 < prototype.size() && prototype[i + 1] == 'n') {
                    plain += "\n      ";
                    ++i;
                } else {
                    plain.push_back(prototype[i]);
                }
            }
            prototype = plain;
        }
        Answer("function " + r.substr(0, f) + " " + parts[0] + " [" + parts[2] + ".." + parts[3] + "] " + parts[4] +
               ": " + prototype);
    }
    if (machine) Answer("end");
}

}  // namespace

int main(int argc, char** argv) {
    const char* scriptFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--machine")
            machine = true;
        else
            scriptFile = argv[i];
    }
    testhost::PluginHost host;
    if (!host.loaded()) {
        std::cerr << "cannot load Corvalink.fmx64 (error " << GetLastError() << ")\n";
        return 2;
    }
    std::ifstream file;
    if (scriptFile != nullptr) {
        file.open(scriptFile);
        if (!file) {
            std::cerr << "cannot open " << scriptFile << "\n";
            return 2;
        }
    }
    std::istream& in = scriptFile != nullptr ? static_cast<std::istream&>(file) : std::cin;
    uint64_t session = 1;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto f = Fields(line);
        if (f.empty() || f[0][0] == '#') continue;
        const std::string& cmd = f[0];
        try {
            if (cmd == "init") {
                const int64_t r = host.Init(static_cast<int16_t>(ToInt(f.at(1))), static_cast<uint8_t>(ToInt(f.at(2))));
                Answer(machine ? "init " + f[1] + " -> " + std::to_string(r)
                               : "(init message, API version " + f[1] + ": the plug-in answers " + std::to_string(r) + ")");
            } else if (cmd == "idle") {
                const size_t logged = testhost::StandinLog().size();
                host.Idle(static_cast<uint8_t>(ToInt(f.at(1))));
                if (machine) {
                    Answer("idle");
                } else {
                    Answer("(idle message, level " + f[1] + ")");
                    PrintScriptStarts(logged);
                }
            } else if (cmd == "shutdown") {
                host.Shutdown();
                Answer(machine ? "shutdown" : "(shutdown message)");
            } else if (cmd == "prefs") {
                host.Preferences();
                Answer("prefs");
            } else if (cmd == "string") {
                const auto size = static_cast<uint32_t>(ToInt(f.at(2)));
                std::u16string s = host.GetString(static_cast<uint8_t>(ToInt(f.at(1))), size, 0, u'\0');
                Answer("string " + f[1] + " = " + Escape(testhost::ToUtf8(std::u16string(s.c_str()))));
            } else if (cmd == "functions") {
                PrintFunctions();
            } else if (cmd == "session") {
                session = std::stoull(f.at(1));
                Answer("session " + f[1]);
            } else if (cmd == "call") {
                std::vector<std::string> params(f.begin() + 2, f.end());
                std::string result;
                if (!host.Call(f.at(1), params, result, session)) {
                    Answer("error: " + f[1] + " is not registered");
                } else if (machine) {
                    Answer("= " + Escape(result));
                } else {
                    std::string shown = f[1] + " (";
                    for (size_t i = 0; i < params.size(); ++i) shown += (i ? " ; \"" : " \"") + params[i] + "\"";
                    Answer(shown + (params.empty() ? ") = \"" : " ) = \"") + AsUserSees(Escape(result)) + "\"");
                }
            } else if (cmd == "live") {
                Answer("live " + std::to_string(Standin_LiveObjects()));
            } else if (cmd == "log") {
                for (const auto& l : testhost::StandinLog()) Answer("log " + l);
                if (machine) Answer("end");
            } else if (cmd == "clearlog") {
                Standin_ClearLog();
                Answer("clearlog");
            } else if (cmd == "evaluate") {
                auto e = testhost::FromUtf8(f.at(1));
                auto v = testhost::FromUtf8(f.size() > 2 ? f[2] : "");
                Standin_SetEvaluateAnswer(reinterpret_cast<const uint16_t*>(e.c_str()),
                                          reinterpret_cast<const uint16_t*>(v.c_str()));
                Answer(machine ? "evaluate" : "(the host answers " + f[1] + " with \"" + (f.size() > 2 ? f[2] : "") + "\")");
            } else if (cmd == "locale") {
                // Answers the decimal point now in force, so a test sees that the switch took.
                const char* set = std::setlocale(LC_ALL, f.at(1).c_str());
                Answer("locale " + f[1] + " -> " + (set ? std::string(std::localeconv()->decimal_point) : "refused"));
            } else if (cmd == "say") {
                std::string text;
                for (size_t i = 1; i < f.size(); ++i) text += (i > 1 ? " " : "") + f[i];
                Answer(text);
            } else {
                Answer("error: unknown command " + cmd);
            }
        } catch (const std::exception& e) {
            Answer(std::string("error: ") + e.what());
        }
    }
    return 0;
}
