/* Build identification: each deliverable exports one entry,
 *
 *     const char *const *zun_build_info(void);
 *
 * returning a null-terminated table of "key=value" texts: compiler, options,
 * build date and build platform.  The values come from the build
 * (ZUN_BUILD_* definitions); a deliverable defines the entry once with
 * ZUN_DEFINE_BUILD_INFO().  Header only, so that the plug-in carries it
 * without linking anything of the system. */
#ifndef ZUN_UTIL_BUILD_ID_H
#define ZUN_UTIL_BUILD_ID_H

#ifndef ZUN_BUILD_COMPILER
#define ZUN_BUILD_COMPILER "unknown"
#endif
#ifndef ZUN_BUILD_OPTIONS
#define ZUN_BUILD_OPTIONS "unknown"
#endif
#ifndef ZUN_BUILD_DATE
#define ZUN_BUILD_DATE "unknown"
#endif
#ifndef ZUN_BUILD_PLATFORM
#define ZUN_BUILD_PLATFORM "unknown"
#endif

#define ZUN_DEFINE_BUILD_INFO()                                                   \
    extern "C" __attribute__((visibility("default"))) const char *const *          \
    zun_build_info(void) {                                                        \
        static const char *const table[] = {                                      \
            "compiler=" ZUN_BUILD_COMPILER, "options=" ZUN_BUILD_OPTIONS,         \
            "date=" ZUN_BUILD_DATE, "platform=" ZUN_BUILD_PLATFORM, nullptr};     \
        return table;                                                             \
    }

#endif
