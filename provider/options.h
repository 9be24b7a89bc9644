// gm_neb_client's own options: --help and --version.  The agent starts the
// provider without arguments; any other command line is ignored and the
// provider serves as usual.
#ifndef GM_PROVIDER_OPTIONS_H
#define GM_PROVIDER_OPTIONS_H

#include <stdio.h>

// The text --help prints; docs/man/gm_neb_client.8 says the same.
extern const char gm_help_text[];

// Handles --help or --version as the only argument: prints to out and
// returns the exit status (0, or 1 when out cannot be written).  Returns -1
// when the provider is to serve.
int gm_options(int argc, char **argv, FILE *out);

#endif
