// What a verb may do to the session it is played in (the verb table's
// players are written against this, the session implements it).
#ifndef ZUN_AGENT_PLAYER_H
#define ZUN_AGENT_PLAYER_H

#include <string>

#include "tools/agent_sim/script.h"

namespace agentsim {

class Checker;

class Player {
public:
    virtual ~Player() = default;
    virtual Checker &checker() = 0;
    // Sends bytes for command; false (with a violation) when the connection
    // is gone.
    virtual bool send(const ScriptCommand &command, const std::string &bytes) = 0;
    // Reads and checks until the request of that id is answered.
    virtual void awaitAnswer(const std::string &id, const std::string &what) = 0;
    // Reads and checks until every request sent has its answer.
    virtual void awaitAll(const ScriptCommand &command) = 0;
    virtual void awaitExit(int status) = 0;
    // Reads and checks for ms milliseconds.
    virtual void idle(int ms) = 0;
    virtual void closeConnection() = 0;
    // Reads and checks what is there already.
    virtual void drain() = 0;

    // Request ids: the next automatic one, and the request-started id of a
    // group (a new one, the latest, or the latest taken away by a stop).
    virtual std::string nextId() = 0;
    virtual std::string newStartId(const std::string &group) = 0;
    virtual std::string latestStartId(const std::string &group) = 0;
    virtual std::string takeStartId(const std::string &group) = 0;
    // An interactive session shows what an unregistered group got.
    virtual void unregisteredAsked(const std::string &id, const std::string &group) = 0;
};

}  // namespace agentsim

#endif
