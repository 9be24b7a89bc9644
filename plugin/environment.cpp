/*
 * Builds each variable as one "NAME=value" text in a bounded stack area, traces the value and
 * hands only that part to setenv. Nothing is set until the whole text has fitted: a text that is
 * too long, or a jar that is not found, ends the process before that variable changes.
 */
#include "plugin/environment.h"

#include <stdlib.h>
#include <string.h>

#include "plugin/bounded_text.h"
#include "plugin/failure.h"
#include "plugin/host_interface.h"
#include "plugin/message_ids.h"

namespace dsweep {

namespace {

const char *const kJars[] = {"plume.jar", "farhand.jar", "tunnelry.jar", "netporter.jar",
                             "RemoteDiagSweepCLI.jar"};

// The value part of an assignment text "name=value".
const char *valueOf(const char *name, const BoundedText &assignment) {
    // Skips the name and the equals sign: for PATH, 4 + 1 gives offset 5, where the value begins.
    // The text must start with exactly this name.
    return assignment.text() + strlen(name) + 1;
}

void setFromAssignment(const char *name, const BoundedText &assignment) {
    // The 1 makes setenv replace a value that is already there.
    setenv(name, valueOf(name, assignment), 1);
}

// Appends javaHome + subdir + ":" when that is an existing directory.
void appendIfDirectory(const CommandContext &ctx, BoundedText &path, const char *javaHome,
                       const char *subdir) {
    char area[kShortArea];
    BoundedText dir(area, sizeof area);
    if (!dir.append(javaHome) || !dir.append(subdir))
        failTooLong(ctx, "Java home directory to check", kShortArea);
    // A directory that does not exist adds nothing, not even a colon.
    if (fso_test(dir.text()) != FSO_DIRECTORY) return;
    if (!path.append(dir.text()) || !path.appendChar(':')) failTooLong(ctx, "PATH assignment", kLineArea);
}

}  // namespace

void setClassPath(const CommandContext &ctx, const char *jarDir) {
    TRACE_UNDER(ctx.trace);
    char area[kLineArea];
    BoundedText classPath(area, sizeof area);
    if (!classPath.append("CLASSPATH=") || !classPath.append(jarDir) || !classPath.appendChar(':'))
        failTooLong(ctx, "CLASSPATH assignment", kLineArea);
    // With jarDir "/j/" the value grows as "/j/:/j/plume.jar:/j/farhand.jar:" and so on, in the
    // order of kJars.
    for (const char *jar : kJars) {
        char jarArea[kShortArea];
        BoundedText jarPath(jarArea, sizeof jarArea);
        if (!jarPath.append(jarDir) || !jarPath.append(jar)) failTooLong(ctx, "jar file path", kShortArea);
        if (fso_test(jarPath.text()) != FSO_REGULAR_FILE) {
            TRACE_MSG("Could not locate jar file \"%s\".\n", jarPath.text());
            failCommand(ctx, msgid::kJarMissing, jarPath.text());
        }
        if (!classPath.append(jarPath.text()) || !classPath.appendChar(':'))
            failTooLong(ctx, "CLASSPATH assignment", kLineArea);
    }
    TRACE_MSG("Using the following CLASSPATH: \"%s\"\n", valueOf("CLASSPATH", classPath));
    setFromAssignment("CLASSPATH", classPath);
}

void prependJavaHomeToPath(const CommandContext &ctx, const char *javaHome) {
    TRACE_UNDER(ctx.trace);
    if (!javaHome || !*javaHome) return;
    const char *oldPath = getenv("PATH");
    // An unset PATH stays unset, and the command goes on.
    if (!oldPath) {
        TRACE_MSG("Could not retrieve the PATH variable from the environment.\n");
        return;
    }
    TRACE_MSG("Prepending the detected JavaHome location, \"%s\", to the PATH environment variable.\n",
             javaHome);
    char area[kLineArea];
    BoundedText path(area, sizeof area);
    path.append("PATH=");
    // The order here is the search order: jre/bin comes before bin, and both come before the old
    // entries.
    appendIfDirectory(ctx, path, javaHome, "/jre/bin");
    appendIfDirectory(ctx, path, javaHome, "/bin");
    // oldPath points into the environment, so its text is copied here before setenv replaces PATH.
    if (!path.append(oldPath)) failTooLong(ctx, "PATH assignment", kLineArea);
    TRACE_MSG("Updated PATH: %s\n", valueOf("PATH", path));
    setFromAssignment("PATH", path);
}

}  // namespace dsweep
