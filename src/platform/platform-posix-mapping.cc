// POSIX twin of platform.h, continued: a mapped input, and the signal that
// tells of a page of it the system cannot give. Reading a page of a file
// that was cut short below it, or whose disk failed, raises SIGBUS; while
// a file is mapped, a handler of its own puts zero pages in the place of
// the rest of the mapping and notes it, so that the reading goes on and the
// caller reports a failed read. Everything the handler calls is a system
// call; what it reads is atomic.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/platform.h"

// Systems without it take the pages in as the turn first reads them.
#if !defined(MAP_POPULATE)
#define MAP_POPULATE 0
#endif

namespace kestrix {
namespace {

std::atomic<uintptr_t> mappingStart{0};
std::atomic<uintptr_t> mappingEnd{0};
std::atomic<uintptr_t> pageSize{4096};
std::atomic<bool> pagesLost{false};
struct sigaction busBefore {};

void replaceLostPages(int signalNumber, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t start = mappingStart.load();
  const uintptr_t end = mappingEnd.load();
  // A fault of the kernel's (a positive code), inside the mapping.
  if (info->si_code > 0 && at >= start && at < end) {
    const uintptr_t page = at & ~(pageSize.load() - 1);
    void* zeros =
        ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      pagesLost.store(true);
      errno = savedErrno;
      return;
    }
  }
  // Anything else is handled as before the mapping: a fault comes again
  // once this returns, and a signal that a process sent is sent again,
  // held back until this returns.
  ::sigaction(signalNumber, &busBefore, nullptr);
  if (info->si_code <= 0) (void)::raise(signalNumber);
  errno = savedErrno;
}

}  // namespace

bool mapFile(int fd, int64_t offset, int64_t count, MappedFile& mapped) {
  mapped = MappedFile{};
  const auto page = static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
  const int64_t start = offset / page * page;
  const int64_t length = (offset + count - start + page - 1) / page * page;
  if (count <= 0) {
    errno = EINVAL;
    return false;
  }
  // Populated at once: taking the pages in one call costs less than taking
  // them fault by fault during the turn (docs/performance.md).
  void* base = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, start);
  if (base == MAP_FAILED) return false;
  pageSize.store(static_cast<uintptr_t>(page));
  pagesLost.store(false);
  mappingStart.store(reinterpret_cast<uintptr_t>(base));
  mappingEnd.store(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(length));
  struct sigaction catching {};
  catching.sa_sigaction = replaceLostPages;
  catching.sa_flags = SA_SIGINFO;
  sigemptyset(&catching.sa_mask);
  if (::sigaction(SIGBUS, &catching, &busBefore) != 0) {
    const int error = errno;
    ::munmap(base, static_cast<size_t>(length));
    mappingStart.store(0);
    mappingEnd.store(0);
    errno = error;
    return false;
  }
  mapped.base = base;
  mapped.length = length;
  mapped.bytes = static_cast<const uint8_t*>(base) + (offset - start);
  return true;
}

bool mappedPagesLost() { return pagesLost.load(); }

void unmapFile(MappedFile& mapped) {
  if (mapped.base == nullptr) return;
  ::sigaction(SIGBUS, &busBefore, nullptr);
  mappingStart.store(0);
  mappingEnd.store(0);
  ::munmap(mapped.base, static_cast<size_t>(mapped.length));
  mapped = MappedFile{};
}

}  // namespace kestrix
