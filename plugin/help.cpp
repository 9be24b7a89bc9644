/*
 * Holds the help text and the test that decides whether to print it. The command entry asks
 * isHelpRequest before it checks the installation, so help works even when VANTOHOME is unset.
 */
#include "plugin/help.h"

#include <strings.h>

namespace dsweep {

// The pieces join into one string, so each line carries its own newline. The entry prints it with
// fputs, not as a format.
const char kHelpText[] =
    "Usage: diagsweep [OPTION]...\n"
    "\n"
    "Collects diagnostic data from the installation that VANTOHOME names:\n"
    "locally, with the installation's bin/diagsweep script, or from a server,\n"
    "with the remote collection client.  Option names are read in any case.\n"
    "\n"
    "Options:\n"
    "  -s, --server NAME      collect from the server NAME with the remote client\n"
    "                         (localhost collects here)\n"
    "  -u, --userid NAME      the user name for the remote client\n"
    "  -p, --password TEXT    the password for the remote client\n"
    "  -d, --directory DIR    the output directory\n"
    "  -c, --vantohome DIR    the installation for local collection\n"
    "  -o, --options WORD...  collection options: every following argument up to\n"
    "                         the next one that begins with -\n"
    "  --help                 print this text and run nothing (as the only argument)\n"
    "\n"
    "Environment:\n"
    "  VANTOHOME                      the installation directory (required)\n"
    "  PRYX_BASE                      the base directory of the host: remote\n"
    "                                 collection takes the client's jars from\n"
    "                                 PRYX_BASE/jars\n"
    "  AGENT_TRACE, AGENT_TRACE_FILE  tracing, see zun-trace(7)\n"
    "\n"
    "The remote client is asked for the user name and password that the options\n"
    "do not give.  A failed check shows its message and ends the host with\n"
    "status 8; otherwise the status is the collection command's.\n";

bool isHelpRequest(int argc, char **argv) {
    // Arguments 0 and 1 are the host's, so a single option makes argc 3: "--HELP" at index 2 gives
    // true, while "--help -s" makes argc 4 and gives false.
    return argc == 3 && argv && argv[2] && strcasecmp(argv[2], "--help") == 0;
}

}  // namespace dsweep
