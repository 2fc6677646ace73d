#pragma once

#include <QFuture>
#include <QPromise>

#include <thread>
#include <utility>

namespace brevora {

/// Runs a call that may never come back (a volume that stopped answering) on
/// a thread of its own, which nobody waits for; the result comes through the
/// future. The shared pool is kept for the scan and the run, which a call
/// stuck there would starve, and the program's exit never waits for it.
template <class T, class Work>
QFuture<T> runOnOwnThread(Work work)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    std::thread([promise = std::move(promise), work = std::move(work)]() mutable {
        promise.addResult(work());
        promise.finish();
    }).detach();
    return future;
}

}  // namespace brevora
