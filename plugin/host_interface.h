/* What the diagsweep plug-in expects of the command-line host that loads it.
 *
 * The host executable defines these functions with C linkage and exports
 * them; the plug-in's references are resolved against the executable when
 * it is loaded.  The module and command records are the form in which a
 * plug-in registers its commands. */
#ifndef ZUN_PLUGIN_HOST_INTERFACE_H
#define ZUN_PLUGIN_HOST_INTERFACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The host's string: a caller-owned area of size bytes holding a
 * NUL-terminated text. */
typedef struct HostString {
    char *text;
    size_t size;
} HostString;

/* A command: argument count and vector (arguments 0 and 1 are the host's
 * own), a pointer to a text pointer, three arguments the host reserves, and
 * a pointer to a one-character flag.  Returns the command's status. */
typedef int (*HostCommandEntry)(int argc, char **argv, char **text, void *reserved1,
                                void *reserved2, void *reserved3, char *flag);

typedef struct HostCommand {
    char name[36];
    HostCommandEntry entry;
} HostCommand;

typedef struct HostModule {
    char name[256];
    const HostCommand *commands;
    int commandCount;
} HostModule;

/* Registers a module's commands; the records must outlive the module's
 * use.  flags is 0.  Returns 0 on success, nonzero when refused. */
int registerHostModule(const HostModule *module, int flags);

/* Shows the catalogued message id (e.g. "103E@S@2@") of messageFile with
 * count parameter texts (params may be null when count is 0).  The host
 * only reads the texts during the call.  display and wrap are the host's
 * presentation switches; the plug-in passes 1 for both. */
void displayMsg(const char *messageId, char **params, const char *messageFile, int display,
                int count, int wrap);

/* The answers of fso_test; callers treat any value but the first three as
 * FSO_OTHER. */
enum {
    FSO_DIRECTORY = 0,     /* an existing directory */
    FSO_REGULAR_FILE = 1,  /* an existing regular file */
    FSO_NOTHING = 2,       /* nothing exists there */
    FSO_OTHER = 3          /* something else, or not determinable */
};
int fso_test(const char *path);

/* Fills javaHome with the Java home found for the installation directory,
 * or leaves it empty.  Returns the length of the text found (as snprintf
 * does), so a result >= javaHome->size means it did not fit and the area
 * holds an empty text. */
int getJavaHome(const HostString *installDir, HostString *javaHome);

/* Ask the user; the answer is a heap text the caller frees with free(), or
 * null when there is none (end of input, or longer than maxLength).
 * getUserName's flags is 0; the password is read without echo. */
char *getUserName(int maxLength, int flags);
char *getPassword(int maxLength);

#ifdef __cplusplus
}
#endif

#endif
