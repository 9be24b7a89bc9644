// Building configuration property names and filtering subnode keys.
//
// Every returned text comes from zun_malloc and is released with free; null
// only when memory runs out.
#ifndef ZUN_CONFIG_CONFIG_NAMES_H
#define ZUN_CONFIG_CONFIG_NAMES_H

#include <initializer_list>

namespace zconfig {

// The parts joined with "_"; a null part adds nothing but keeps its
// separator, so a missing product code gives a name beginning with "_".
char *configJoinName(std::initializer_list<const char *> parts);

// The decimal text of an index.
char *configIndexText(int index);

// The last part of the names of a type's default properties.
constexpr char kConfigDefaultPart[] = "DEFAULT";

// The last part of an instance's property names: the index in decimal for
// 1 and more, "DEFAULT" (the type's defaults) for 0 and less.
char *configInstancePart(int index);

// NAME followed by "_ZUN_TRACE": the variable whose value is traced in
// place of NAME's.
char *configMaskName(const char *name);

// A copy keeping only ASCII letters, digits, "_", "-" and "."; null for null.
char *validCharFilter(const char *text);

}  // namespace zconfig

#endif
