// A record of what the host was asked to do, for tests: when CLI_HOST_CALL_LOG
// names a file, each displayMsg call and the command's return are appended
// to it, one line each; so is the flag when a command ends the process.
#ifndef ZUN_HOST_CALL_LOG_H
#define ZUN_HOST_CALL_LOG_H

#include <string>

namespace host {

void logCall(const std::string &line);

}  // namespace host

#endif
