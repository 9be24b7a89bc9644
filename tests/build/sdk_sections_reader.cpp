// A reader of a sectioned configuration source outside the library: it
// loads sections through configMap's section interface, reads them back
// with the lookups, reads one instance's environment as a HashMap, and
// removes an instance's properties.  Prints what it read on standard
// output.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zun/config_lookup.h"
#include "zun/config_map.h"
#include "zun/hashmap.h"

namespace {

// A null value becomes (none), because printf's %s needs a real string.
void show(const char *what, const char *value) { printf("%s: %s\n", what, value ? value : "(none)"); }

// For results the caller owns. A null one is fine too: it prints as (none), and free ignores it.
void showCopy(const char *what, char *value) {
    show(what, value);
    free(value);
}

}  // namespace

int main() {
    // The program changes the map only between lock and unlock, here and in the removals near the
    // end; the lookup functions are called after the release.
    configMap.lock();
    configMap.setConfigurationProperty("ZUN_PRODUCT_CODE", "P7");
    // The returned index is how later calls name the instance: properties are set, read and
    // removed by it, not by the section id.
    int east = configMap.addSection("DB", "east-1");
    configMap.setSubnodeProperty("DB", east, "HOST", "alpha", false);
    int west = configMap.addSection("DB", "west 2");
    configMap.setSubnodeProperty("DB", west, "HOST", "beta", false);
    configMap.setSubnodeProperty("DB", west, "PASSWORD", "secret", true);
    int defaults = configMap.addSection("DB", "");
    // No instance sets PORT itself, so the 5000 read for east-1 later can come only from this
    // section.
    configMap.setSubnodeProperty("DB", defaults, "PORT", "5000", false);
    int notSubnode = configMap.addSection("FS", "");
    int invalid = configMap.addSection("DB", "#!");
    printf("sections: %d %d %d %d %d, count %d\n", east, west, defaults, notSubnode, invalid,
           configMap.getHighestSubnodeIndex("DB"));
    // This result and the next are printed but not freed; the four after them are allocations that
    // showCopy releases.
    show("section id 2", configMap.getSectionID("DB", west));
    show("key 2", configMap.getSubnodeKey("P7", "DB", west));
    showCopy("index of west 2", configMap.getSubnodeIndex("P7", "west 2", "DB"));
    showCopy("key variable", configMap.mallocSubnodeKeyVarName("P7", "DB", 2));
    showCopy("section id variable", configMap.mallocSectionIDVarName("P7", "DB", 2));
    showCopy("filtered", validCharFilter("west 2"));
    configMap.unlock();

    show("HOST of west 2", cp_GetSubnodeConfigurationProperty("HOST", "DB", "west 2"));
    showCopy("PORT of east-1", getSubnodeConfigurationProperty("PORT", "DB", "east-1"));
    int count = 0;
    char **keys = getSubnodeKeys("DB", &count);
    for (int i = 0; i < count; ++i) {
        show("key", keys[i]);
        free(keys[i]);
    }
    free(keys);

    HashMap *env = getSubnodeInstanceEnv("west 2", "DB");
    // The map stores untyped data, so the reader must know that the values are texts and cast
    // them.
    show("env HOST", static_cast<const char *>(env->get("HOST")));
    printf("env has USER: %s, size %d\n", env->contains("USER") ? "yes" : "no", env->size());
    std::vector<std::string> entries;
    HashMapIterator it = env->iterator();
    // The iterator starts before the first entry, so next must run before getKey and getData are
    // read.
    while (it.hasNext()) {
        it.next();
        entries.push_back(std::string(it.getKey()) + "=" + static_cast<const char *>(it.getData()));
    }
    // A hash map promises no order, so the entries are sorted to keep the output stable.
    std::sort(entries.begin(), entries.end());
    for (const std::string &entry : entries) printf("env %s\n", entry.c_str());
    freeSubnodeInstanceEnv(env);

    configMap.lock();
    // Shows both ways to remove an instance: by index, which needs the value addSection returned,
    // and by section id.
    configMap.removeSubnodeProperties("DB", west);
    configMap.removeSection("DB", "east-1");
    configMap.unlock();
    show("HOST of west 2 after removal", cp_GetSubnodeConfigurationProperty("HOST", "DB", "west 2"));
    show("HOST of east-1 after removal", cp_GetSubnodeConfigurationProperty("HOST", "DB", "east-1"));
    printf("count after removal: %d\n", configMap.getHighestSubnodeIndex("DB"));
    return 0;
}
