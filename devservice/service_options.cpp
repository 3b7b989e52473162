/*
 * Turns command-line arguments into ServiceOptions. parse() walks the arguments once, checking and
 * storing each value as it goes, so a repeated option overrides the earlier one and an error can
 * leave the options partly filled. Folder defaults are worked out only after the loop, because the
 * TLS folder depends on the final data folder.
 */
#include "service_options.h"

#include <cstdlib>

namespace snapvane::devservice {

// An unknown name returns false and leaves style unchanged.
bool parseAnswerStyle(const std::string& name, AnswerStyle& style) {
    if (name == "alternate")
        style = AnswerStyle::alternate;
    else if (name == "text")
        style = AnswerStyle::text;
    else if (name == "jsonstring")
        style = AnswerStyle::jsonString;
    else
        return false;
    return true;
}

namespace {

// An environment variable that is set but empty counts as unset, so the search moves on to the
// next candidate.
std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "snapvane-devservice";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/snapvane-devservice";
    return std::filesystem::current_path() / "snapvane-devservice-data";
}

} // namespace

std::string ServiceOptions::usage() {
    return "usage: snapvane-devservice [--port N] [--data-dir DIR] [--tls-dir DIR]\n"
           "                           [--demo-password PW] [--answer-style "
           "alternate|text|jsonstring]\n"
           "  --port N             port on 127.0.0.1 (default 47443; 0 picks a free one)\n"
           "  --data-dir DIR       database, photos and admin secret (default "
           "$XDG_DATA_HOME/snapvane-devservice)\n"
           "  --tls-dir DIR        local CA and server certificate (default <data-dir>/tls)\n"
           "  --demo-password PW   password of demo@snapvane.test (default snapvane-demo)\n"
           "  --answer-style S     how API answers carry their JSON (default alternate)\n";
}

bool ServiceOptions::parse(const std::vector<std::string>& args, ServiceOptions& out,
                           std::string& error, bool& help) {
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help ends parsing at once: later arguments are not checked and the folder defaults below
        // are not filled in.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        std::string value;
        std::string name = arg;
        // Splits at the first '=', so "--demo-password=a=b" gives the value "a=b". Without '=',
        // the next argument is taken as the value, whatever it looks like.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = "missing value for " + arg;
            return false;
        }
        if (name == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            // strtol() stops at the first character it cannot use, so "80x" fails the end check.
            // Empty text would pass that check as 0 and needs its own test; a number too large for
            // long is clamped and fails the range test.
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
                error = "--port needs a number 0..65535";
                return false;
            }
            out.port = static_cast<int>(port);
        } else if (name == "--data-dir") {
            out.dataDir = value;
        } else if (name == "--tls-dir") {
            out.tlsDir = value;
        } else if (name == "--demo-password") {
            if (value.empty()) {
                error = "--demo-password must not be empty";
                return false;
            }
            out.demoPassword = value;
            out.demoPasswordFromFlag = true;
        } else if (name == "--answer-style") {
            if (!parseAnswerStyle(value, out.answerStyle)) {
                error = "--answer-style is alternate, text or jsonstring";
                return false;
            }
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    if (out.dataDir.empty())
        out.dataDir = defaultDataDir();
    // Made absolute now, so a later change of the working directory does not move the folders.
    out.dataDir = std::filesystem::absolute(out.dataDir);
    if (out.tlsDir.empty())
        out.tlsDir = out.dataDir / "tls";
    out.tlsDir = std::filesystem::absolute(out.tlsDir);
    return true;
}

} // namespace snapvane::devservice
