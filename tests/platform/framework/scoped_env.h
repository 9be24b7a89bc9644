// Sets or unsets environment variables for one test and puts back what was
// there before.
#ifndef ZUN_TESTS_PLATFORM_FRAMEWORK_SCOPED_ENV_H
#define ZUN_TESTS_PLATFORM_FRAMEWORK_SCOPED_ENV_H

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

// Changes environment variables through set(), which first records whether the variable existed
// and what it held; the destructor replays those records.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv() {
        // Newest first, so a name set twice ends at its first value: A=1 set to 2 and then 3 goes
        // back to 2, then 1.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second.first)
                setenv(it->first.c_str(), it->second.second.c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    // Null unsets.
    void set(const char *name, const char *value) {
        const char *old = getenv(name);
        // The flag tells an unset variable from an empty one.
        saved_.push_back({name, {old != nullptr, old ? old : ""}});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

#endif
