// The escaped pieces of the provider's messages.  Escaping of everything we
// write into an attribute value happens in substituteEntities, and nowhere
// else.
#ifndef ZUN_PROVIDER_CLIENT_PROTOCOL_H
#define ZUN_PROVIDER_CLIENT_PROTOCOL_H

#include <stddef.h>

#include "util/zstring.h"

namespace cplib {

// *escaped = null when text needs no escaping (use text as it is), else a
// new escaped copy that the caller frees; null too when allocation failed
// (traced "malloc failed").
void substituteEntities(const char *text, char **escaped);

// Appends text escaped (null appends nothing).  False when escaping needed
// memory that could not be had; nothing is appended then.
bool appendEscaped(ZUN::String &message, const char *text);

// Bytes the entities add in place of text's special characters.
size_t entityGrowth(const char *text);

// One row: <in><al>(<a v="VALUE"/>)*</al></in>, appended piece by piece.
// False when a value could not be escaped for want of memory: the message
// is then left as it was, since a value is never written raw.  Rows of the
// answers and events go through appendRow (row_builder.h), which falls
// back on this.
bool buildInstanceXMLSegment(ZUN::String &message, const char *const *values, int count);

// outputCount pieces <output value="V" [inst="I"]/>; false as above.
bool buildActionXMLSegment(ZUN::String &message, const char *const *outputs, int outputCount,
                           const char *const *instances, int instanceCount);

}  // namespace cplib

#endif
