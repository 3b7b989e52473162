#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace snapvane::devservice {

// How API answers carry their record: its JSON text as text/plain, or that text as a JSON
// string with application/json; "alternate" switches between both from one answer to the next.
enum class AnswerStyle { alternate, text, jsonString };

bool parseAnswerStyle(const std::string& name, AnswerStyle& style);

struct ServiceOptions {
    static constexpr int defaultPort = 47443;
    static constexpr const char* defaultDemoPassword = "snapvane-demo";
    static constexpr const char* demoUser = "demo@snapvane.test";

    int port = defaultPort; // 0 picks a free port
    std::filesystem::path dataDir;
    std::filesystem::path tlsDir;
    std::string demoPassword = defaultDemoPassword;
    bool demoPasswordFromFlag = false;
    AnswerStyle answerStyle = AnswerStyle::alternate;

    // Fills the options from the arguments after the program name; on a usage error returns
    // false and sets `error`. `help` is set for --help.
    static bool parse(const std::vector<std::string>& args, ServiceOptions& out, std::string& error,
                      bool& help);
    static std::string usage();
};

} // namespace snapvane::devservice
