// The catalogued messages the diagsweep command shows, by what they say.
// An id is the message number and severity letter (E error, I information),
// "@S", and "@<number of parameters>@" when the message has parameters; the
// host gets it unchanged.
#ifndef ZUN_PLUGIN_MESSAGE_IDS_H
#define ZUN_PLUGIN_MESSAGE_IDS_H

namespace dsweep {
namespace msgid {

constexpr char kVantoHomeMissing[] = "102E@S@1@";       // "VANTOHOME"
constexpr char kVantoHomeNotFound[] = "103E@S@2@";      // "VANTOHOME", its value
constexpr char kVantoHomeNotDirectory[] = "104E@S@2@";  // "VANTOHOME", its value
constexpr char kJarDirectoryMissing[] = "105E@S@1@";    // the jar directory
constexpr char kJarMissing[] = "106E@S@1@";             // the jar's path
constexpr char kLocalCollection[] = "113I@S";           // shown before every local collection
constexpr char kScriptMissing[] = "115E@S@1@";          // the directory or the script's path
constexpr char kInstallDirInvalid[] = "117E@S@1@";      // the installation directory

}  // namespace msgid
}  // namespace dsweep

#endif
