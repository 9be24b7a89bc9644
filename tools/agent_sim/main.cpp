// agent_sim: plays the monitoring agent for a provider program.  See the
// README for the options and the script format.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/agent_sim/conformance.h"
#include "tools/agent_sim/options.h"
#include "tools/agent_sim/report.h"
#include "tools/agent_sim/script.h"
#include "tools/agent_sim/session.h"

using namespace agentsim;

namespace {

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

// A mistake in a script or a file is not a mistake on the command line.
int inputError(const std::string &error) {
    fprintf(stderr, "agent_sim: %s\n", error.c_str());
    return kExitUsage;
}

// The width tables fit: asked for, the terminal's, COLUMNS, or none.
int tableWidth(const Options &options) {
    if (options.wide) return 0;
    if (options.width > 0) return options.width;
    winsize ws;
    if (isatty(1) && ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    const char *columns = getenv("COLUMNS");
    int n = columns != nullptr ? atoi(columns) : 0;
    return n >= kNarrowestTable ? n : 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) return usage(error);
    if (options.help) {
        printf("%s%s%s", kUsage, kHelp, kScriptHelp);
        return kExitOk;
    }
    if (options.conformance) return runConformance(options, stdout);

    TableStyle style;
    style.width = tableWidth(options);
    if (!options.columns.empty() && !readColumns(options.columns, style.columns, error)) return inputError(error);
    OutputMode mode = options.json ? (options.raw ? OutputMode::JsonRaw : OutputMode::Json)
                                   : (options.raw ? OutputMode::Raw : OutputMode::Human);
    Reporter reporter(mode, stdout, style);
    Session session(options, reporter);
    if (options.interactive || (options.script == "-" && isatty(0))) {
        int fd = options.script == "-" ? 0 : open(options.script.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return inputError("cannot read " + options.script + ": " + strerror(errno));
        return session.runInteractive(fd);
    }

    std::string text;
    std::vector<ScriptCommand> script;
    if (!readAll(options.script, text, error) || !parseScript(text, script, error)) return inputError(error);
    return session.run(script);
}
