/*
 * Puts the way a process ended into words: endText chooses between exit and signal, and takes the
 * signal's name from signalName's table.
 */
#include "tools/agent_sim/provider_end.h"

#include <csignal>

namespace agentsim {

std::string signalName(int signal) {
    // Matched through the platform's own macros, as some signal numbers differ between systems.
    static const struct {
        int number;
        const char *name;
    } kNames[] = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
                  {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
                  {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
                  {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
                  {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"}};
    for (const auto &n : kNames)
        if (n.number == signal) return n.name;
    return "signal " + std::to_string(signal);
}

std::string endText(const ProviderEnd &end) {
    // Only signal tells the cases apart: status is 139 both for exit code 139 and for SIGSEGV (128
    // + 11).
    if (end.signal == 0) return "exited with status " + std::to_string(end.status);
    return "killed by " + signalName(end.signal) + (end.coreDumped ? " (core dumped)" : "");
}

}  // namespace agentsim
