/*
 * Keeps the modules that plug-ins register and searches their command tables by name. Only
 * pointers are kept, so a module must stay loaded while its commands are looked up or run. If two
 * modules offer the same name, the one registered first wins.
 */
#include "tools/cli_host/module_registry.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr int kMaxModules = 16;
const HostModule *modules[kMaxModules];
int moduleCount = 0;

}  // namespace

extern "C" int registerHostModule(const HostModule *module, int flags) {
    if (!module || flags != 0 || module->commandCount < 0 || (module->commandCount > 0 && !module->commands))
        return 1;
    if (moduleCount == kMaxModules) {
        fprintf(stderr, "cli_host: too many modules; %.255s not registered\n", module->name);
        return 1;
    }
    modules[moduleCount++] = module;
    return 0;
}

namespace host {

const HostCommand *findCommand(const char *name) {
    for (int m = 0; m < moduleCount; ++m)
        for (int c = 0; c < modules[m]->commandCount; ++c) {
            const HostCommand &command = modules[m]->commands[c];
            // strncmp looks no further than the field's width, so the length test is what rejects
            // a longer name with the same beginning.
            if (strncmp(command.name, name, sizeof command.name) == 0 &&
                strlen(name) < sizeof command.name)
                return &command;
        }
    return nullptr;
}

}  // namespace host
