// The diagsweep command's option scan: from argument 2 on, names compared
// ignoring case; an option that takes a value takes the next argument, and
// one without a value (the last argument) counts as not given.
#ifndef ZUN_PLUGIN_OPTIONS_H
#define ZUN_PLUGIN_OPTIONS_H

#include "plugin/command_context.h"

namespace dsweep {

struct CommandOptions {
    const char *server = nullptr;  // texts point into the argument vector
    const char *userName = nullptr;
    bool userGiven = false;
    const char *password = nullptr;
    bool passwordGiven = false;
    const char *directory = nullptr;
    const char *installDir = nullptr;
    char **collectionOptions = nullptr;  // heap copies, in order
    int collectionCount = 0;
};

// Reads the options, tracing each as it is found.  False when memory ran
// out; whatever was gathered is still released by releaseOptions.
bool scanOptions(const CommandContext &ctx, int argc, char **argv, CommandOptions *out);

void releaseOptions(CommandOptions *options);

// "-p" or "--password", in any case.
bool isPasswordOption(const char *arg);

// "-u", "--userid", "-p" or "--password", in any case: the options whose
// value is asked for when they are not given.
bool isPromptedOption(const char *arg);

// True when argv[i] is an option that takes a value (or "-o"), is the last
// argument and is not itself the value of the option before it: it counts
// as not given, so it does not change what was gathered.
bool isValuelessOption(int argc, char **argv, int i);

// True when the options ask for collection from a server other than this
// machine ("localhost", in any case, still means here).
bool isRemote(const CommandOptions &options);

}  // namespace dsweep

#endif
