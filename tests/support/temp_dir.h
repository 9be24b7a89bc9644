// A temporary folder for one test: made fresh under $TMPDIR (else /tmp) and
// removed with everything in it at the end of scope, without a shell.
#ifndef ZUN_TESTS_SUPPORT_TEMP_DIR_H
#define ZUN_TESTS_SUPPORT_TEMP_DIR_H

#include <string>

namespace testsupport {

class TempDir {
public:
    explicit TempDir(const char *prefix = "zun_test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &root() const { return root_; }
    std::string path(const std::string &name) const { return root_ + "/" + name; }
    // Writes content to name in the folder (replacing it); returns its path.
    std::string write(const std::string &name, const std::string &content) const;

private:
    std::string root_;
};

}  // namespace testsupport

#endif
