/* Passes one text where the interface takes an array of texts: the header
 * must still refuse it, whatever it does to accept const arrays. */
#include "zun/cp.h"

int main(void) {
    char value[] = "root";
    return cp_SetAttributeValues(value, 1, "id");
}
