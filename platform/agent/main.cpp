// agent_sim: plays the monitoring agent for a provider program.  See the
// README for the options and the script format.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/agent/options.h"
#include "platform/agent/report.h"
#include "platform/agent/script.h"
#include "platform/agent/session.h"

using namespace agentsim;

namespace {

// Appends to text, which the caller passes in empty. fread returns 0 both at the end and on a
// failure, so ferror after the loop tells the two apart. Standard input is read to its end but
// left open, since it was not opened here.
bool readAll(const std::string &path, std::string &text, std::string &error) {
    FILE *f = path == "-" ? stdin : fopen(path.c_str(), "re");
    if (f == nullptr) {
        error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    bool ok = !ferror(f);
    if (f != stdin) fclose(f);
    if (!ok) error = "cannot read " + path;
    return ok;
}

int usage(const std::string &error) {
    fprintf(stderr, "agent_sim: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) return usage(error);
    if (options.help) {
        fputs(kUsage, stdout);
        return kExitOk;
    }
    std::string text;
    std::vector<ScriptCommand> script;
    // The whole script is read and parsed before the session exists, so a bad script ends with the
    // usage exit code and the session never runs. The || keeps parseScript away from text that
    // could not be read.
    if (!readAll(options.script, text, error) || !parseScript(text, script, error)) return usage(error);

    OutputMode mode = options.json ? (options.raw ? OutputMode::JsonRaw : OutputMode::Json)
                                   : (options.raw ? OutputMode::Raw : OutputMode::Human);
    Reporter reporter(mode, stdout);
    Session session(options, reporter);
    return session.run(script);
}
