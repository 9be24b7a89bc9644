#include "plugin/options.h"

#include <strings.h>

#include "util/mem.h"

namespace dsweep {

namespace {

bool named(const char *arg, const char *shortName, const char *longName) {
    return strcasecmp(arg, shortName) == 0 || strcasecmp(arg, longName) == 0;
}

void clearCollectionOptions(CommandOptions *out) {
    for (int i = 0; i < out->collectionCount; ++i) zun_free(out->collectionOptions[i]);
    out->collectionCount = 0;
}

}  // namespace

bool scanOptions(const CommandContext &ctx, int argc, char **argv, CommandOptions *out) {
    int count = argc > 0 ? argc : 0;
    out->argumentCount = count;
    out->passwordArgs = static_cast<unsigned char *>(zun_calloc(count > 0 ? count : 1, 1));
    out->collectionOptions = static_cast<char **>(zun_calloc(count > 0 ? count : 1, sizeof(char *)));
    if (!out->passwordArgs || !out->collectionOptions) return false;

    for (int i = 2; i < count && argv[i]; ++i) {
        const char *arg = argv[i];
        bool hasValue = i + 1 < count && argv[i + 1] != nullptr;
        const char *value = hasValue ? argv[i + 1] : nullptr;
        if (named(arg, "-s", "--server")) {
            if (!hasValue) continue;
            out->server = value;
            DS_TRACE(ctx, "server :%s\n", value);
            ++i;
        } else if (named(arg, "-u", "--userid")) {
            if (!hasValue) continue;
            out->userName = value;
            out->userGiven = true;
            DS_TRACE(ctx, "username :%s\n", value);
            ++i;
        } else if (named(arg, "-p", "--password")) {
            if (!hasValue) continue;
            out->password = value;
            out->passwordGiven = true;
            out->passwordArgs[i + 1] = 1;
            DS_TRACE(ctx, "password :****\n");
            ++i;
        } else if (named(arg, "-d", "--directory")) {
            if (!hasValue) continue;
            out->directory = value;
            DS_TRACE(ctx, "directory :%s\n", value);
            ++i;
        } else if (named(arg, "-c", "--vantohome")) {
            if (!hasValue) continue;
            out->installDir = value;
            DS_TRACE(ctx, "vantohome :%s\n", value);
            ++i;
        } else if (named(arg, "-o", "--options")) {
            // A repeated "-o" replaces the earlier list: the last one wins,
            // as with every other option.
            clearCollectionOptions(out);
            while (i + 1 < count && argv[i + 1] && argv[i + 1][0] != '-') {
                char *copy = zun_strdup(argv[i + 1]);
                if (!copy) return false;
                out->collectionOptions[out->collectionCount] = copy;
                DS_TRACE_DETAIL(ctx, "The options that are provided with diagsweep are Option[%d] : %s",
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
    zun_free(options->passwordArgs);
    options->collectionOptions = nullptr;
    options->passwordArgs = nullptr;
}

bool isRemote(const CommandOptions &options) {
    return options.server != nullptr && strcasecmp(options.server, "localhost") != 0;
}

}  // namespace dsweep
