// Arbitrary argument vectors through the diagsweep command's option scan and
// its local and remote command building, with a host whose checks all pass.
// The built command is read back with the shell-word model and must hold
// exactly the intended words, worked out here from the option rules:
// - from argument 2 on, option names ignoring case; a value option takes the
//   next argument, whatever it is; given last (no value) it counts as not
//   given; the last value wins;
// - "-o" takes every following argument up to one that begins with "-" and
//   replaces an earlier list, except given last, when it leaves it alone;
// - remote (a server other than "localhost") passes every argument on, but a
//   value-less "-u"/"-p" given last is not passed (its prompted pair
//   follows); a user name and password
//   that were not given are asked for;
// - local runs the installation's script (the "-c" value or VANTOHOME) with
//   "-" + each collection option, "-noprompt" and the output directory.
// The traced copy is the same line, except that the word after every
// "-p"/"--password" and the prompted password show as "****".  A line that
// does not fit is refused only when it could not have fitted.
//
// Input: byte 0 is flags (bit 0: the user name prompt gets no answer, bit 1:
// the password prompt gets none); the rest, split at NUL bytes, is VANTOHOME
// and then the arguments after the host's own two.  With FUZZ_DEBUG set, a
// mismatch prints the built lines and the intended words.
#include <setjmp.h>
#include <stdio.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/shell_words.h"
#include "platform/framework/framework_control.h"
#include "plugin/failure.h"
#include "plugin/host_interface.h"
#include "plugin/local_command.h"
#include "plugin/options.h"
#include "plugin/remote_command.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

const char kPromptedUser[] = "prompted user";
const char kPromptedPassword[] = "Pr0mpted $ecret 'x\"";
const char kJarBase[] = "/opt/pryx/jars";

bool noUserAnswer = false;
bool noPasswordAnswer = false;
jmp_buf refused;
bool refusedTooLong = false;

bool inputHasPassword = false;  // then it may be traced as something else

void checkTrace(const FW_TraceRecord *record, void *) {
    if (!inputHasPassword && record->text && strstr(record->text, kPromptedPassword)) fail();
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is(const std::string &arg, const char *shortName, const char *longName) {
    auto same = [&arg](const char *name) {
        if (arg.size() != strlen(name)) return false;
        for (size_t i = 0; i < arg.size(); ++i)
            if (fold(arg[i]) != name[i]) return false;
        return true;
    };
    return same(shortName) || same(longName);
}

bool isValueOption(const std::string &a) {
    return is(a, "-s", "--server") || is(a, "-u", "--userid") || is(a, "-p", "--password") ||
           is(a, "-d", "--directory") || is(a, "-c", "--vantohome");
}

bool isPasswordOption(const std::string &a) { return is(a, "-p", "--password"); }

struct Intended {
    const std::string *server = nullptr, *directory = nullptr, *installDir = nullptr;
    bool userGiven = false, passwordGiven = false;
    bool lastLeftOut = false;  // a "-u" or "-p" given last, whose prompted pair follows
    std::vector<std::string> collection;
};

Intended scan(const std::vector<std::string> &args) {
    Intended r;
    size_t n = args.size();
    for (size_t i = 0; i < n;) {
        const std::string &a = args[i];
        if (isValueOption(a)) {
            if (i + 1 >= n) {  // given last: not given
                r.lastLeftOut = is(a, "-u", "--userid") || isPasswordOption(a);
                break;
            }
            const std::string *value = &args[i + 1];
            if (is(a, "-s", "--server")) r.server = value;
            if (is(a, "-u", "--userid")) r.userGiven = true;
            if (isPasswordOption(a)) r.passwordGiven = true;
            if (is(a, "-d", "--directory")) r.directory = value;
            if (is(a, "-c", "--vantohome")) r.installDir = value;
            i += 2;
        } else if (is(a, "-o", "--options")) {
            if (i + 1 >= n) break;  // given last: not given
            r.collection.clear();
            for (++i; i < n && (args[i].empty() || args[i][0] != '-'); ++i)
                r.collection.push_back(args[i]);
        } else {
            ++i;
        }
    }
    return r;
}

bool isLocalhost(const std::string &s) {
    return s.size() == 9 && is(s, "localhost", "localhost");
}

// The most a word can grow by quoting: each byte to four ("'" as '\''), and
// two quotes around it.
size_t worstCase(const std::vector<std::string> &words) {
    size_t total = 0;
    for (const std::string &w : words) total += 4 * w.size() + 3;
    return total;
}

// dsweep's failure exits become a jump back here: the line was refused.
// Other failures cannot happen with this host.
}  // namespace

namespace dsweep {
const char kMessageFile[] = "wexdiagsweepErr.xml";
void failCommand(const CommandContext &, const char *, const char *, const char *) { fail(); }
void failTooLong(const CommandContext &, const char *, unsigned) {
    refusedTooLong = true;
    longjmp(refused, 1);
}
void failNoMemory(const CommandContext &) { fail(); }
}  // namespace dsweep

// The host: the script and the jars are files, every other path a
// directory; no Java home; fixed answers to the prompts.
namespace {
std::vector<std::string> files;
bool isFile(const std::string &path) {
    for (const std::string &f : files)
        if (f == path) return true;
    return false;
}
}  // namespace
extern "C" void displayMsg(const char *, char **, const char *, int, int, int) {}
extern "C" int fso_test(const char *path) { return isFile(path) ? 1 : 0; }
extern "C" int getJavaHome(const HostString *, HostString *javaHome) {
    if (javaHome->size) javaHome->text[0] = '\0';
    return 0;
}
extern "C" char *getUserName(int, int) { return noUserAnswer ? nullptr : strdup(kPromptedUser); }
extern "C" char *getPassword(int) { return noPasswordAnswer ? nullptr : strdup(kPromptedPassword); }
extern "C" int registerHostModule(const HostModule *, int) { return 0; }

namespace {

void build(const std::string &home, std::vector<std::string> &args) {
    TRACE_FUNCTION("fuzz_diagsweep_command");
    std::vector<char *> argv = {const_cast<char *>("host"), const_cast<char *>("diagsweep")};
    for (std::string &a : args) argv.push_back(&a[0]);
    int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    Intended want = scan(args);
    bool remote = want.server && !isLocalhost(*want.server);
    const std::string &dir = want.installDir ? *want.installDir : home;
    files = {dir + "/bin/diagsweep"};
    for (const char *jar : {"plume.jar", "farhand.jar", "tunnelry.jar", "netporter.jar", "RemoteDiagSweepCLI.jar"})
        files.push_back(std::string(kJarBase) + "/" + jar);
    if (isFile(home) || isFile(dir)) return;  // a directory that is a file: not this host
    // The words intended, and their traced copy; in remote mode a "-u" or
    // "-p" given last counts as not given and is left out, while any other
    // last word is passed on.
    std::vector<std::string> words, shown;
    auto remoteLine = [&](size_t passed, std::vector<std::string> *line, std::vector<std::string> *copy) {
        *line = {"java", "com.zarn.merova.neb.diagsweep.DiagSweep"};
        *copy = *line;
        for (size_t i = 0; i < passed; ++i) {
            line->push_back(args[i]);
            copy->push_back(i > 0 && isPasswordOption(args[i - 1]) ? "****" : args[i]);
        }
        if (!want.userGiven) {
            for (const char *w : {"-u", noUserAnswer ? "" : kPromptedUser}) {
                line->push_back(w);
                copy->push_back(w);
            }
        }
        if (!want.passwordGiven) {
            line->push_back("-p");
            line->push_back(noPasswordAnswer ? "" : kPromptedPassword);
            copy->push_back("-p");
            copy->push_back("****");
        }
    };
    if (remote) {
        size_t n = args.size();
        remoteLine(want.lastLeftOut ? n - 1 : n, &words, &shown);
    } else {
        words.push_back(dir + "/bin/diagsweep");
        for (const std::string &o : want.collection) words.push_back("-" + o);
        words.push_back("-noprompt");
        if (want.directory) words.push_back(*want.directory);
        shown = words;
    }

    dsweep::CommandContext ctx = {TRACE_HANDLE(), nullptr, nullptr};
    // Static: they must keep what the builders did when a refusal jumps back.
    static dsweep::CommandOptions options;
    options = dsweep::CommandOptions();
    dsweep::CommandLine *cmd = new dsweep::CommandLine();
    refusedTooLong = false;
    if (setjmp(refused) == 0) {
        if (args.empty()) {
            dsweep::buildDefaultCommand(ctx, home.c_str(), *cmd);
        } else {
            ctx.options = &options;
            if (!dsweep::scanOptions(ctx, argc, argv.data(), &options)) fail();
            if (dsweep::isRemote(options) != remote) fail();
            char jarArea[dsweep::kShortArea];
            dsweep::BoundedText jarBase(jarArea, sizeof jarArea);
            jarBase.append(kJarBase);
            if (remote)
                dsweep::buildRemoteCommand(ctx, home.c_str(), &jarBase, argc, argv.data(), options, *cmd);
            else
                dsweep::buildLocalCommand(ctx, home.c_str(), options, *cmd);
        }
    }
    dsweep::releaseOptions(&options);
    if (refusedTooLong) {
        // Refused although even the widest quoting would have fitted.
        if (worstCase(words) + 64 < dsweep::kLineArea) fail();
    } else {
        std::vector<std::string> got, gotShown;
        bool assignment = false, shownAssignment = false;
        if (!fuzzshell::splitWords(cmd->command(), &got, &assignment)) fail();
        if (!fuzzshell::splitWords(cmd->shown(), &gotShown, &shownAssignment, "*")) fail();
        if (got != words || gotShown != shown) {
            if (getenv("FUZZ_DEBUG")) {
                fprintf(stderr, "command: %s\nshown: %s\n", cmd->command(), cmd->shown());
                for (auto &w : words) fprintf(stderr, "want [%s]\n", w.c_str());
                for (auto &w : shown) fprintf(stderr, "wantshown [%s]\n", w.c_str());
            }
            fail();
        }
        if (!remote && assignment) fail();  // the script word would only set a variable
    }
    delete cmd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool tracing = [] {
        FW_SetTraceSink(checkTrace, nullptr);
        FW_SetLevels("all");
        return true;
    }();
    (void)tracing;
    if (size < 1) return 0;
    noUserAnswer = data[0] & 1;
    noPasswordAnswer = data[0] & 2;
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\0') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }
    pieces.push_back(piece);
    inputHasPassword = memmem(data, size, kPromptedPassword, strlen(kPromptedPassword)) != nullptr;
    std::string home = pieces[0].empty() ? "/opt/vanto" : pieces[0];
    std::vector<std::string> args(pieces.begin() + 1, pieces.end());
    build(home, args);
    return 0;
}
