// The diagsweep command's help: "--help" (in any case) as its only argument
// prints the text and runs nothing.  In remote collection "--help" among
// other arguments is passed on to the client as every other argument is.
#ifndef ZUN_PLUGIN_HELP_H
#define ZUN_PLUGIN_HELP_H

namespace dsweep {

// The text; docs/man/diagsweep.8 says the same.
extern const char kHelpText[];

// True when the arguments from index 2 on are exactly one "--help".
bool isHelpRequest(int argc, char **argv);

}  // namespace dsweep

#endif
