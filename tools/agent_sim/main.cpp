// agent_sim: plays the monitoring agent for a provider program, runs the
// conformance check against one, or taps a real agent's connection to one.
// The manual page (agent_sim.1) has the options and the script language.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/agent_sim/conformance.h"
#include "tools/agent_sim/interactive.h"
#include "tools/agent_sim/options.h"
#include "tools/agent_sim/recorder.h"
#include "tools/agent_sim/report.h"
#include "tools/agent_sim/script.h"
#include "tools/agent_sim/session.h"
#include "tools/agent_sim/tap.h"
#include "util/build_id.h"

ZUN_DEFINE_BUILD_INFO()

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

int version() {
    printf("agent_sim %s\n", ZUN_VERSION);
    for (const char *const *entry = zun_build_info(); *entry != nullptr; ++entry) printf("%s\n", *entry);
    return kExitOk;
}

// A script, typed or read whole, played in one session.
int runSession(const Options &options, Recorder &recorder) {
    std::string error;
    TableStyle style;
    style.width = tableWidth(options);
    if (!options.columns.empty() && !readColumns(options.columns, style.columns, error)) return inputError(error);
    std::unique_ptr<Reporter> reporter = makeReporter(options.json, options.raw, stdout, style);
    Session session(options, *reporter);
    session.record(&recorder);
    int status;
    if (options.interactive || (options.script == "-" && isatty(0))) {
        int fd = options.script == "-" ? 0 : open(options.script.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return inputError("cannot read " + options.script + ": " + strerror(errno));
        status = runInteractive(session, *reporter, fd);
    } else {
        std::string text;
        std::vector<ScriptCommand> script;
        if (!readAll(options.script, text, error) || !parseScript(text, script, error)) return inputError(error);
        status = session.run(script);
    }
    recorder.close(session.checker());
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) return usage(error);
    if (options.version) return version();
    if (options.help) {
        printf("%s%s%s", kUsage, kHelp, scriptHelp().c_str());
        return kExitOk;
    }
    Recorder recorder;
    if (!options.record.empty() && !recorder.open(options.record, error)) return inputError(error);
    if (options.tap) return runTap(options, recorder);
    if (options.conformance) {
        std::unique_ptr<Reporter> reporter = makeReporter(options.json, false, stdout);
        return runConformance(options, *reporter, recorder);
    }
    return runSession(options, recorder);
}
