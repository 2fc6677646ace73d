/*
 * Counts calls running on threads of their own, under a lock that is never destroyed, so the
 * program's end can wait up to two seconds for them and otherwise leave without tearing the
 * statics down.
 */
#include "platform/ownthread.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace brevora::platform {

namespace {

struct Running {
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};

/// Never destroyed: a thread may end after the statics are gone.
Running& running()
{
    static auto* shared = new Running;
    return *shared;
}

}  // namespace

void ownThreadStarted()
{
    Running& r = running();
    const std::lock_guard locked(r.lock);
    ++r.count;
}

void ownThreadEnded()
{
    Running& r = running();
    const std::lock_guard locked(r.lock);
    if (--r.count == 0)
        r.ended.notify_all();
}

bool settleOwnThreads(std::chrono::milliseconds limit)
{
    Running& r = running();
    std::unique_lock locked(r.lock);
    return r.ended.wait_for(locked, limit, [&r] { return r.count == 0; });
}

int finishProcess(int code)
{
    if (settleOwnThreads(std::chrono::seconds(2)))
        return code;
    std::fflush(nullptr);
    // _Exit runs no atexit handlers or static destructors and does not flush stdio streams, hence
    // the fflush of every stream just before.
    std::_Exit(code);
}

}  // namespace brevora::platform
