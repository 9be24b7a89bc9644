// skeleton.cpp: the start of a data provider in C++.  Copy it, rename the
// group, fill in collect() and build it:
//
//   c++ -std=c++11 -o myprov skeleton.cpp $(pkg-config --cflags --libs zun-cp)
//   agent_sim --conformance -- ./myprov
//
// It registers one attribute group, answers each data request with the
// rows collect() gives, refuses task requests, and ends when the agent
// shuts it down or the connection ends.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zun/cp.h"

namespace {

const char kGroupName[] = "MyGroup";
const int kGroupVersion = 1;

using Row = std::vector<std::string>;

// The rows of one answer.  TODO: your data.
std::vector<Row> collect() { return {{"example", "42"}}; }

// A request record, freed however the scope is left.
using Request = std::unique_ptr<cp_Request, void (*)(cp_Request *)>;

// Adds the rows and sends them; an error code of your own (above 0) would go
// out with cp_SendError instead.
int answerData(const cp_Request &req) {
    for (const Row &row : collect()) {
        std::vector<const char *> values;
        for (const std::string &value : row) values.push_back(value.c_str());
        int rc = cp_SetAttributeValues(values.data(), static_cast<int>(values.size()), req.requestID);
        if (rc != CP_OK) return cp_SendError(1, req.requestID);
    }
    return cp_SendData(req.requestID);
}

}  // namespace

int main() {
    int rc = cp_OpenConnection();  // the port comes from CP_PORT
    if (rc != CP_OK) {
        std::fprintf(stderr, "%s: cannot reach the agent (%d)\n", kGroupName, rc);
        cp_CloseConnection();
        return 1;
    }
    // The handle is any pointer of ours; every request for the group hands
    // it back.
    cp_RegisterAttrGroup(kGroupName, kGroupVersion, kGroupName);
    cp_RegistrationComplete();

    for (bool done = false; !done;) {
        cp_Request *raw = nullptr;
        rc = cp_WaitForRequest(&raw);  // a record to free, whatever rc
        Request req(raw, cp_FreeRequest);
        if (rc != CP_OK || !req || req->type == CP_SHUTDOWN) {
            done = true;
        } else if (req->type == CP_COLLECTDATA) {
            if (answerData(*req) != CP_OK) std::fprintf(stderr, "%s: answer not sent\n", kGroupName);
        } else if (req->type == CP_TASKREQUEST) {
            cp_SendTaskRC(1, req->requestID);  // TODO: tasks, if you offer any
        }  // started, stopped: no answer
    }
    cp_CloseConnection();
    return 0;
}
