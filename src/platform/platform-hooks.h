// Faults of the thread layer on demand, in test builds of the POSIX twin
// (built with KESTRIX_PLATFORM_HOOKS) and in the in-memory twin: so that the
// paths a run takes when the system refuses a thread, or when a read fails
// on a thread other than the run's, can be walked on purpose.
#pragma once

#include <cstdint>

namespace kestrix::hooks {

struct ThreadFaults {
  // Refuse the n-th thread asked for and every one after it (counting from
  // 1); 0 refuses none.
  int refuseFrom = 0;
  // Every read on a thread other than the one that set the faults fails
  // with this error number; 0 fails none.
  int failReadsOffThread = 0;
};

// Sets the faults and starts counting afresh; the calling thread is the
// run's.
void setThreadFaults(const ThreadFaults& faults);
// Threads started, bytes read by every thread, and writes made on a
// thread other than the run's, since the faults were last set.
int threadsStarted();
int64_t bytesRead();
int writesOffThread();

}  // namespace kestrix::hooks
