// Threads started at a process's start that should run beside the thread
// that starts them. The scheduler tends to put a new thread on its
// creator's CPU and to move it only later, so start-up work handed to a
// thread would share that CPU with the work it was meant to overlap.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <thread>
#include <utility>

namespace plugin::thread {

// Keeps `thread` off the CPU the caller runs on, when another is allowed.
inline void KeepOffCallersCpu(pthread_t thread) {
  int cpu = sched_getcpu();
  cpu_set_t allowed;
  if (cpu < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(cpu, &allowed) ||
      CPU_COUNT(&allowed) < 2) {
    return;
  }
  CPU_CLR(cpu, &allowed);
  pthread_setaffinity_np(thread, sizeof allowed, &allowed);
}

// A thread running `work`, kept off the caller's CPU.
template <class Work>
std::thread StartAwayFromCaller(Work&& work) {
  std::thread started(std::forward<Work>(work));
  KeepOffCallersCpu(started.native_handle());
  return started;
}

}  // namespace plugin::thread
