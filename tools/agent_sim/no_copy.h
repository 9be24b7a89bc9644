// A base for what owns a descriptor or a process: it is never copied, so
// that only one object ever closes or ends what it holds.
#ifndef ZUN_AGENT_NO_COPY_H
#define ZUN_AGENT_NO_COPY_H

namespace agentsim {

class NoCopy {
public:
    NoCopy(const NoCopy &) = delete;
    NoCopy &operator=(const NoCopy &) = delete;

protected:
    NoCopy() = default;
    ~NoCopy() = default;
};

}  // namespace agentsim

#endif
