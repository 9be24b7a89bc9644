#include "plugin/options.h"

#include <strings.h>

#include "util/mem.h"

namespace dsweep {

namespace {

bool named(const char *arg, const char *shortName, const char *longName) {
    return strcasecmp(arg, shortName) == 0 || strcasecmp(arg, longName) == 0;
}

// The options that take one value.
struct ValueOption {
    const char *shortName;
    const char *longName;
    const char *CommandOptions::*value;
    bool CommandOptions::*given;  // null when the option has no mark
    const char *trace;            // a constant format; "%s" is the value, a secret has none
    bool secret;
};

const ValueOption kValueOptions[] = {
    {"-s", "--server", &CommandOptions::server, nullptr, "server :%s\n", false},
    {"-u", "--userid", &CommandOptions::userName, &CommandOptions::userGiven, "username :%s\n", false},
    {"-p", "--password", &CommandOptions::password, &CommandOptions::passwordGiven, "password :****\n", true},
    {"-d", "--directory", &CommandOptions::directory, nullptr, "directory :%s\n", false},
    {"-c", "--vantohome", &CommandOptions::installDir, nullptr, "vantohome :%s\n", false},
};

const ValueOption *valueOption(const char *arg) {
    for (const ValueOption &option : kValueOptions)
        if (named(arg, option.shortName, option.longName)) return &option;
    return nullptr;
}

void clearCollectionOptions(CommandOptions *out) {
    for (int i = 0; i < out->collectionCount; ++i) zun_free(out->collectionOptions[i]);
    out->collectionCount = 0;
}

}  // namespace

bool isPasswordOption(const char *arg) { return named(arg, "-p", "--password"); }

bool isPromptedOption(const char *arg) { return isPasswordOption(arg) || named(arg, "-u", "--userid"); }

namespace {

// True when the scan takes argv[i] as the value of the option before it.
// Words of a "-o" list never begin with "-", so only a value option can take
// an option's name as its value.
bool takenAsValue(char **argv, int i) {
    return i > 2 && valueOption(argv[i - 1]) != nullptr && !takenAsValue(argv, i - 1);
}

}  // namespace

bool isValuelessOption(int argc, char **argv, int i) {
    bool last = i + 1 >= argc || argv[i + 1] == nullptr;
    return last && (valueOption(argv[i]) != nullptr || named(argv[i], "-o", "--options")) &&
           !takenAsValue(argv, i);
}

bool scanOptions(const CommandContext &ctx, int argc, char **argv, CommandOptions *out) {
    TRACE_UNDER(ctx.trace);
    int count = argc > 0 ? argc : 0;
    out->collectionOptions = static_cast<char **>(zun_calloc(count > 0 ? count : 1, sizeof(char *)));
    if (!out->collectionOptions) return false;

    for (int i = 2; i < count && argv[i]; ++i) {
        const char *arg = argv[i];
        if (isValuelessOption(count, argv, i)) continue;  // not given
        if (const ValueOption *option = valueOption(arg)) {
            const char *value = argv[i + 1];
            out->*option->value = value;
            if (option->given) out->*option->given = true;
            if (option->secret) {
                TRACE_MSG("%s", option->trace);  // the value itself is never traced
            } else {
                TRACE_MSG(option->trace, value);
            }
            ++i;
        } else if (named(arg, "-o", "--options")) {
            // A repeated "-o" replaces the earlier list: the last one wins,
            // as with every other option (but not one given last, above).
            clearCollectionOptions(out);
            while (i + 1 < count && argv[i + 1] && argv[i + 1][0] != '-') {
                char *copy = zun_strdup(argv[i + 1]);
                if (!copy) return false;
                out->collectionOptions[out->collectionCount] = copy;
                TRACE_DETAIL_MSG("The options that are provided with diagsweep are Option[%d] : %s",
                                out->collectionCount, copy);
                ++out->collectionCount;
                ++i;
            }
        }
    }
    return true;
}

void releaseOptions(CommandOptions *options) {
    if (!options) return;
    if (options->collectionOptions) clearCollectionOptions(options);
    zun_free(options->collectionOptions);
    options->collectionOptions = nullptr;
}

bool isRemote(const CommandOptions &options) {
    return options.server != nullptr && strcasecmp(options.server, "localhost") != 0;
}

}  // namespace dsweep
