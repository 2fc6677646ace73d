#pragma once

#include <QFuture>
#include <QPromise>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace brevora {

namespace platform {

/// Counted around every call on a thread of its own.
void ownThreadStarted();
void ownThreadEnded();

/// Waits until no call runs on a thread of its own, or the time is up; true
/// when none runs.
bool settleOwnThreads(std::chrono::milliseconds limit);

/// What a program returns from main once its windows and store are gone: a
/// call still running on its own thread (a volume that stopped answering)
/// would run on among the statics being torn down, so then the process
/// leaves at once, its output flushed, without tearing them down.
int finishProcess(int code);

}  // namespace platform

/// Runs a call that may never come back (a volume that stopped answering) on
/// a thread of its own, which nobody waits for; the result comes through the
/// future. The shared pool is kept for the scan and the run, which a call
/// stuck there would starve, and the program's exit never waits for it long.
template <class T, class Work>
QFuture<T> runOnOwnThread(Work work)
{
    struct Job {
        QPromise<T> promise;
        Work work;
    };
    auto job = std::make_unique<Job>(Job{QPromise<T>(), std::move(work)});
    QFuture<T> future = job->promise.future();
    job->promise.start();
    platform::ownThreadStarted();
    // The thread holds only the job, gone before the count drops, so nothing
    // of the call outlives what waits for the count.
    std::thread([job = job.release()] {
        job->promise.addResult(job->work());
        job->promise.finish();
        delete job;
        platform::ownThreadEnded();
    }).detach();
    return future;
}

}  // namespace brevora
