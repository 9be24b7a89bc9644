// threaded_provider.cpp: a C++ provider that answers from a worker thread.
//
// The main thread waits for requests and hands each data and task request
// to a worker; the worker builds and sends the answers, so a slow
// collection never keeps the next request waiting on the socket.  This is
// what announcing the provider multithreaded allows: one thread waits,
// others answer outstanding requests.  The rules it keeps:
//   - the "CP_MULTITHREADED=" property at the open;
//   - one thread adds and sends the rows of a group (here: the worker);
//   - open, registration and close on the main thread, the close only
//     after the worker is done.
//
// Groups: "Queues" (name, depth) and "Workers" (name, state); the task
// "depth NAME" answers with one queue's depth.
//
//   c++ -std=c++11 -pthread -o threaded_provider threaded_provider.cpp
//       $(pkg-config --cflags --libs zun-cp)        (on one line)
//   printf 'data Queues\ntask - depth mail\nshutdown\n' | agent_sim -- ./threaded_provider
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zun/cp.h"

namespace {

struct Group {
    const char *name;
    std::vector<std::vector<std::string>> rows;
};

Group queues = {"Queues", {{"mail", "12"}, {"print", "0"}, {"backup", "3"}}};
Group workers = {"Workers", {{"w1", "idle"}, {"w2", "busy"}}};

// What the worker needs of a request; the record itself is freed at once.
struct Job {
    int type;
    std::string id;
    const Group *group;  // data requests
    std::string task;    // task requests
};

class Worker {
public:
    Worker() : thread_(&Worker::run, this) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        thread_.join();  // every queued job is answered first
    }
    void add(Job job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }

private:
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return done_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            int rc = job.type == CP_COLLECTDATA ? answerData(job) : answerTask(job);
            if (rc != CP_OK) std::fprintf(stderr, "threaded_provider: answer to %s: %d\n", job.id.c_str(), rc);
        }
    }

    static int answerData(const Job &job) {
        for (const auto &row : job.group->rows) {
            std::vector<const char *> values;
            for (const auto &value : row) values.push_back(value.c_str());
            int rc = cp_SetAttributeValues(values.data(), static_cast<int>(values.size()), job.id.c_str());
            if (rc != CP_OK) return cp_SendError(1, job.id.c_str());
        }
        return cp_SendData(job.id.c_str());
    }

    static int answerTask(const Job &job) {
        const std::string prefix = "depth ";
        if (job.task.compare(0, prefix.size(), prefix) == 0) {
            for (const auto &row : queues.rows) {
                if (row[0] != job.task.substr(prefix.size())) continue;
                const std::string line = row[0] + " holds " + row[1];
                const char *outputs[] = {line.c_str()};
                const char *instances[] = {row[0].c_str()};
                return cp_SendTaskRCWithOutput(0, job.id.c_str(), instances, 1, outputs, 1);
            }
        }
        return cp_SendTaskRC(1, job.id.c_str());
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

int main() {
    const char *properties[] = {"CP_MULTITHREADED=1"};
    int rc = cp_OpenConnectionWithProperties(properties, 1);
    if (rc != CP_OK) {
        std::fprintf(stderr, "threaded_provider: cannot reach the agent (%d)\n", rc);
        cp_CloseConnection();
        return 1;
    }
    cp_RegisterAttrGroup(queues.name, 1, &queues);
    cp_RegisterAttrGroup(workers.name, 1, &workers);
    cp_RegistrationComplete();
    {
        Worker worker;
        for (;;) {
            cp_Request *req = nullptr;
            rc = cp_WaitForRequest(&req);
            int type = rc == CP_OK && req ? req->type : CP_SHUTDOWN;
            if (type == CP_COLLECTDATA)
                worker.add({type, req->requestID, static_cast<const Group *>(req->handle), ""});
            else if (type == CP_TASKREQUEST)
                worker.add({type, req->requestID, nullptr, req->taskRequest ? req->taskRequest : ""});
            cp_FreeRequest(req);
            if (type == CP_SHUTDOWN) break;
        }
    }  // the worker has answered everything and ended
    cp_CloseConnection();
    return 0;
}
