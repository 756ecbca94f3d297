#pragma once

#include <functional>

class QObject;

namespace platform {

// Runs fn on the main (GUI) thread. Called on the main thread it runs fn at
// once; elsewhere it queues fn, and with wait it blocks until fn has run.
void performOnMainThread(std::function<void()> fn, bool wait = false);

// Starts a worker thread that runs fn and ends with it.
void detachNewThread(std::function<void()> fn);
// Workers started by detachNewThread whose fn has not returned yet. When it
// reads 0, everything they handed to the main thread is already queued
// there (tests wait on it instead of sleeping).
int runningWorkerCount();

// Waits until every worker started by detachNewThread has ended, its thread
// included, or until timeoutMs has passed; true when none is left. Called on
// the main thread (which it blocks), e.g. before the process ends, so that no
// worker still runs while the libraries it uses are torn down.
bool waitForWorkers(int timeoutMs);

// A context object that lives on the main thread, for one-shot timers
// (QTimer::singleShot(ms, platform::mainThreadContext(), fn)).
QObject *mainThreadContext();

} // namespace platform
