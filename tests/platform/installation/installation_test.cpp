// The stand-in installation as the provider, the plug-in and a person use
// it: its collection commands, the data they write, trying the plug-in on
// it, and the help texts of the tools around it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Builds a new installation for each Installation test and drives it through the shell, judging
// commands by their exit status, their mixed output and the files they leave. Calls go from wrap()
// to shell(), which returns this struct; files come back through readFile() and rowsOf() as rows
// of fields. The cache directory links the two, as wrap() passes it to the command and cacheFile()
// names files in it. The help test runs the tools without an installation.
struct Ran {
    int status = -1;
    std::string out;  // standard output and standard error together
};

// Runs a shell command line; the words in it are quoted by the caller.
Ran shell(const std::string &command) {
    Ran r;
    // The redirection binds to the last command of a pipeline only: in "a | b" the error output of
    // a is not caught.
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    // A shell ended by a signal gives -1, the same as a failed popen, so neither can pass for a
    // real exit status.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Closes the quotes around each single quote, adds an escaped one and opens them again: it's
// becomes 'it'\''s'.
std::string quote(const std::string &word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file.
std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Splits at every semicolon and keeps empty fields: "a;;b" gives three and "a;" gives two. An
// empty line still counts as a row, with one empty field.
std::vector<std::vector<std::string>> rowsOf(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        size_t start = 0, semi;
        while ((semi = line.find(';', start)) != std::string::npos) {
            fields.push_back(line.substr(start, semi - start));
            start = semi + 1;
        }
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running on a half-built installation.
        ASSERT_EQ(0, shell(quote(SOURCE_ROOT "/platform/installation/make_install.sh") + " " + quote(home_)).status);
    }

    // The wrapper run as the provider runs it, with the cache in the
    // installation and the given extra environment.
    Ran wrap(const std::string &env, const std::string &words) {
        // env and words are left unquoted so that the shell splits them into several assignments
        // and arguments. The caller quotes whatever needs it.
        return shell("env GM_CACHE_DIR=" + quote(cache_) + " " + env + " " +
                     quote(home_ + "/li6263/rc/bin/unix_wrap") + " " + words);
    }
    std::string cacheFile(const std::string &name) const { return cache_ + "/" + name; }

    // The order matters: home_ is built from temp_ and cache_ from home_, and members are
    // initialised in the order they are declared.
    testsupport::TempDir temp_{"installation_test"};
    std::string home_ = temp_.path("inst");
    std::string cache_ = home_ + "/cache";
};

const std::string kFamily = "5a000001-1c2d-4e5f-8a9b-0c1d2e3f4a5b";
const std::string kReplica2 = "7b000002-6c7d-4e8f-9a0b-1c2d3e4f5a6b";

}  // namespace

TEST_F(Installation, CommandsFailOnAWriteErrorAndLeaveNoCutShortCache) {
    // The number in the words returns in the file name: "get_one_epoch 4" writes epochdp4.log. The
    // environments vary the kind of cache content, so that a failed write is tried with each.
    struct Case {
        const char *words;
        const char *file;
        const char *env;
    } cases[] = {
        {"get_epoch 1", "epoch1.log", ""},
        {"get_epoch 2", "epoch2.log", "GM_STANDIN_CACHE=huge GM_STANDIN_ROWS=50"},
        {"get_epoch 3", "epoch3.log", "GM_STANDIN_CACHE=malformed"},
        {"get_one_epoch 4 fam rep", "epochdp4.log", "GM_STANDIN_CACHE=long"},
        {"list_one_pkt 5", "pktref5.log", ""},
        {"get_epoch 6", "epoch6.log", "GM_STANDIN_CACHE=file GM_STANDIN_CACHE_FILE=/etc/passwd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        // A full disk, as the cache file sees it.
        ASSERT_EQ(0, symlink("/dev/full", cacheFile(c.file).c_str()));
        Ran r = wrap(c.env, c.words);
        EXPECT_EQ(74, r.status) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("cannot write the cache file " + cacheFile(c.file))) << r.out;
        struct stat st;
        // lstat looks at the link itself, where stat would follow it to /dev/full. Once the link
        // is gone, the next run can create a plain file under that name.
        EXPECT_NE(0, lstat(cacheFile(c.file).c_str(), &st)) << "what was written stays behind";
        // With room to write, the same command succeeds.
        r = wrap(c.env, c.words);
        // The command and environment are the same as before, so the earlier failure came from the
        // full device alone.
        EXPECT_EQ(0, r.status) << r.out;
        EXPECT_FALSE(readFile(cacheFile(c.file)).empty());
    }
}

TEST_F(Installation, RowsFollowTheFiltersAndWriteEachUuidOneWay) {
    ASSERT_EQ(0, wrap("", "get_epoch 1").status);
    // These rows are the reference for the rest of the test. Here field 7 is the family, 8 the
    // replica's UUID and 10 its storage; in the get_one_epoch rows the family is field 6 and the
    // UUID field 7.
    auto all = rowsOf(readFile(cacheFile("epoch1.log")));
    ASSERT_EQ(3u, all.size());

    // A REPUUID names one replica: its one row, as get_epoch knows it.
    Ran r = wrap("", "get_one_epoch 2 " + kFamily + " " + kReplica2);
    ASSERT_EQ(0, r.status) << r.out;
    auto one = rowsOf(readFile(cacheFile("epochdp2.log")));
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ((std::vector<std::string>{all[1][0], all[1][1], all[1][2], "up", "repl", "1", kFamily, kReplica2,
                                        "2026-12-22T01:02:00Z"}),
              one[0]);
    EXPECT_EQ(kFamily, all[1][7]);
    EXPECT_EQ(kReplica2, all[1][8]);

    // Without one, every replica of the family with its own UUID.
    ASSERT_EQ(0, wrap("", "get_one_epoch 3 " + kFamily + " unknown").status);
    auto family = rowsOf(readFile(cacheFile("epochdp3.log")));
    // The rows come in the order of get_epoch, which lets the loop compare them index by index.
    ASSERT_EQ(3u, family.size());
    for (size_t i = 0; i < family.size(); ++i) {
        EXPECT_EQ(all[i][0], family[i][0]);
        EXPECT_EQ(all[i][8], family[i][7]);
    }

    // A CONCAT pair: packets from the first replica to the second only.
    std::ofstream(cacheFile("pktref4.log")) << "rep_london_01:rep_boston_02";
    // The file serves both ways: it holds the pair before the command and the packet rows after
    // it. The temporary stream above closes at the end of its statement, so the pair is fully
    // written by now.
    ASSERT_EQ(0, wrap("", "list_one_pkt 4").status);
    auto packets = rowsOf(readFile(cacheFile("pktref4.log")));
    ASSERT_EQ(3u, packets.size());
    for (const auto &p : packets) {
        ASSERT_EQ(12u, p.size());
        EXPECT_EQ("rep_london_01:rep_boston_02", p[0]);
        // The directory belongs to the source, london, and the file name carries the destination,
        // boston.
        EXPECT_NE(std::string::npos, p[1].find("/srv/replicas/london/packets/sync_boston_")) << p[1];
        EXPECT_EQ("rep_boston_02", p[4]);
        EXPECT_EQ(all[0][7], p[7]);   // the family
        EXPECT_EQ(all[0][8], p[8]);   // source
        EXPECT_EQ(all[1][8], p[9]);   // destination
        EXPECT_EQ(all[0][10], p[10]);  // the source's storage
    }
}

TEST_F(Installation, ThePluginCanBeTriedLocallyAndRemotely) {
    std::string out = temp_.path("out");
    ASSERT_EQ(0, mkdir(out.c_str(), 0700));
    // Both runs share this prefix; the remote one adds -s with a server name.
    std::string host = "env VANTOHOME=" + quote(home_) + " PRYX_BASE=" + quote(home_ + "/base") + " " +
                       quote(CLI_HOST_PATH) + " -l " + quote(DIAGSWEEP_PATH) + " diagsweep";

    // With empty input, a prompt would meet end of file instead of waiting for a person.
    Ran local = shell(host + " -o all logs -d " + quote(out) + " </dev/null");
    EXPECT_EQ(0, local.status) << local.out;
    for (const char *word : {"word [-all]", "word [-logs]", "word [-noprompt]"})
        EXPECT_NE(std::string::npos, local.out.find(word)) << local.out;
    EXPECT_NE(std::string::npos, local.out.find("word [" + out + "]")) << local.out;
    EXPECT_NE(std::string::npos, readFile(out + "/diagsweep-local.txt").find("options: -all -logs"));

    // The user and the password are asked for, one line each.
    Ran remote = shell("printf 'alice\\nsecret\\n' | " + host + " -s far -o all -d " + quote(out));
    EXPECT_EQ(0, remote.status) << remote.out;
    EXPECT_NE(std::string::npos, remote.out.find("5 jars on CLASSPATH")) << remote.out;
    EXPECT_NE(std::string::npos, remote.out.find("server [far] user [alice] password [****]")) << remote.out;
    // Standard error is in this text too, so the check covers both streams.
    EXPECT_EQ(std::string::npos, remote.out.find("secret")) << remote.out;
    EXPECT_EQ("collected from far for alice: -o all\n", readFile(out + "/diagsweep-remote.txt"));
}

TEST(ToolHelp, EachToolSaysWhatItDoes) {
    struct Case {
        std::string command;
        std::vector<std::string> parts;
    } cases[] = {
        {quote(AGENT_SIM_PATH) + " --help",
         {"--conformance", "--columns FILE", "--interactive", "--wide", "expect-exit STATUS", "wait", "Exit status"}},
        {quote(CLI_HOST_PATH) + " --help", {"usage: cli_host -l PLUGIN", "-e NAME", "CLI_HOST_MESSAGES"}},
        {"bash " + quote(SOURCE_ROOT "/scripts/demo.sh") + " --help", {"usage: ", "agent_sim", "build/demo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        Ran r = shell(c.command);
        EXPECT_EQ(0, r.status) << r.out;
        // Only fragments are looked for, so the wording around them can change freely.
        for (const std::string &p : c.parts) EXPECT_NE(std::string::npos, r.out.find(p)) << r.out;
    }
}
