/*
 * Makes a uniquely named folder and deletes its whole tree on destruction. root_ stays empty when
 * creation fails, and the destructor then removes nothing.
 */
#include "tests/support/temp_dir.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

namespace testsupport {

namespace {

int removeEntry(const char *path, const struct stat *, int, struct FTW *) {
    if (remove(path) != 0) perror(path);
    return 0;  // go on with the rest
}

}  // namespace

TempDir::TempDir(const char *prefix) {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder " << pattern;
        return;
    }
    root_ = name.data();
}

TempDir::~TempDir() {
    // FTW_DEPTH visits contents before their folder, which must be empty to be removed; FTW_PHYS
    // does not follow symbolic links.
    if (!root_.empty()) nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::write(const std::string &name, const std::string &content) const {
    std::string p = path(name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << p;
    return p;
}

}  // namespace testsupport
