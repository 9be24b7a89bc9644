/* The plug-in's exported entries, with C linkage; nothing else of the
 * library is visible to the host. */
#ifndef ZUN_PLUGIN_EXPORTS_H
#define ZUN_PLUGIN_EXPORTS_H

#define DIAGSWEEP_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* The command: status of the shell that ran the collection. */
DIAGSWEEP_EXPORT int diagsweep(int argc, char **argv, char **text, void *reserved1,
                               void *reserved2, void *reserved3, char *flag);

/* Registers the module with the host. */
DIAGSWEEP_EXPORT int cnt1entd(void);

/* Show a catalogued message with zero, one or two parameters. */
DIAGSWEEP_EXPORT void displayNoParamMsg(const char *messageId, const char *messageFile);
DIAGSWEEP_EXPORT void displayOneParamMsg(const char *param, const char *messageId,
                                         const char *messageFile);
DIAGSWEEP_EXPORT void displayTwoParamMsg(const char *param1, const char *param2,
                                         const char *messageId, const char *messageFile);

#ifdef __cplusplus
}
#endif

#endif
