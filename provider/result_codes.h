// The collection step's result codes: 0 sends the rows given, any other
// value goes to the agent as the data error's code.
#ifndef GM_PROVIDER_RESULT_CODES_H
#define GM_PROVIDER_RESULT_CODES_H

enum GmResultCode {
    GM_RC_SEND_ROWS = 0,                 // the rows (possibly none) make the answer
    GM_RC_CACHE_MISSING = 1,             // Epoch or Epoch_All: no cache to read after the command
    GM_RC_EPOCH_ALL_FAILED = 2,          // Epoch_All: a row or the status row refused
    GM_RC_EPOCH_FAILED = 3,              // Epoch: command failed or a row refused
    GM_RC_PACKET_REFERENCES_FAILED = 4,  // Packet_References: cache not writable, command
                                         // failed, or a row refused
    GM_RC_NOT_FORMED = 5,                // cache file name or command did not fit; status
                                         // row asked of a group without one
    GM_RC_INVALID_INPUT = 6,             // requestID with "/", FAMUUID too short, CONCAT empty
};

#endif
