/*
 * Decides, before any connection is made, whether the process only prints and exits. main returns
 * a result of 0 or more from gm_options as its exit status, while -1 lets it go on to serve.
 * Printing goes to the stream the caller passes.
 */
#include "provider/options.h"

#include <string.h>

#ifndef GM_VERSION
#define GM_VERSION "unknown"
#endif

extern "C" const char *const *zun_build_info(void);

const char gm_help_text[] =
    "Usage: gm_neb_client [--help | --version]\n"
    "\n"
    "The replica monitoring data provider.  The monitoring agent starts it with\n"
    "CP_PORT set; it connects back to the agent, registers the attribute groups\n"
    "Epoch, Epoch_All and Packet_References and answers the agent's requests\n"
    "until it is shut down or the connection ends.  Without an option it takes\n"
    "no arguments.\n"
    "\n"
    "Options:\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and the build identification and exit\n"
    "\n"
    "Environment:\n"
    "  CP_PORT                the agent's port on 127.0.0.1\n"
    "  VANTOHOME              the installation directory, with its wrapper script\n"
    "                         li6263/rc/bin/unix_wrap or lx8266/rc/bin/unix_wrap\n"
    "  GM_CACHE_DIR           the cache directory, in place of\n"
    "                         /var/adm/keldo/cache/global_monitor/\n"
    "  CDP_CPCI_INITIAL_SIZE  the initial size of each answer's buffer, in bytes\n"
    "  AGENT_TRACE            the trace levels\n"
    "  AGENT_TRACE_FILE       the file the trace lines are appended to\n"
    "  AGENT_ENV_FILE         a file of NAME=value lines: the agent's configuration\n"
    "\n"
    "Exit status: 0 after a shutdown or a lost connection, also when the\n"
    "provider cannot serve; 255 without CP_PORT; 254 when the agent cannot be\n"
    "reached; 246 when a request from the agent could not be held in memory.\n";

int gm_options(int argc, char **argv, FILE *out) {
    // Two options together, as in --help --version, make argc 3 and are ignored as well.
    if (argc != 2 || !argv || !argv[1]) return -1;
    if (strcmp(argv[1], "--help") == 0) {
        fputs(gm_help_text, out);
    } else if (strcmp(argv[1], "--version") == 0) {
        // The literals are joined at compile time, so GM_VERSION must itself be a quoted string.
        fputs("gm_neb_client " GM_VERSION "\n", out);
        for (const char *const *line = zun_build_info(); *line; ++line) fprintf(out, "%s\n", *line);
    } else {
        return -1;
    }
    // Text may still sit in the stdio buffer: the flush brings a failed write, such as one to a
    // full disk, to light here, and ferror keeps a failure from an earlier call.
    return fflush(out) == 0 && !ferror(out) ? 0 : 1;
}
