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
    const uintptr_t within = at & (pageSize.load() - 1);
    char* page = static_cast<char*>(info->si_addr) - within;
    void* zeros = ::mmap(page, end - (at - within), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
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

namespace {

// Where the system can, a mapping starts on a boundary of 2 MiB in the file
// and in memory and asks for huge pages: the pages that populating it
// reads in are then 2 MiB each, each mapped by one entry, which makes
// taking them in, reading them and letting them go several times cheaper
// (docs/performance.md). Elsewhere it costs nothing.
constexpr int64_t kHugePage = int64_t{2} * 1024 * 1024;

int64_t roundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

// Every page taken in now, rather than fault by fault during the turn; a
// page the system cannot give is met here as in the turn.
void populate(void* base, int64_t length, int64_t page) {
#if defined(MADV_POPULATE_READ)
  if (::madvise(base, static_cast<size_t>(length), MADV_POPULATE_READ) == 0) return;
#endif
  const auto* bytes = static_cast<const volatile uint8_t*>(base);
  for (int64_t at = 0; at < length; at += page) (void)bytes[at];
}

}  // namespace

bool mapFile(int fd, int64_t offset, int64_t count, MappedFile& mapped) {
  mapped = MappedFile{};
  if (count <= 0) {
    errno = EINVAL;
    return false;
  }
  const auto page = static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
  const int64_t start = offset / kHugePage * kHugePage;
  const int64_t length = roundUp(offset + count - start, page);
  // Room for the mapping on a boundary of 2 MiB, and no more.
  const int64_t reserved = length + kHugePage;
  void* room =
      ::mmap(nullptr, static_cast<size_t>(reserved), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  const auto address = static_cast<int64_t>(reinterpret_cast<uintptr_t>(room));
  void* aligned = static_cast<char*>(room) + (roundUp(address, kHugePage) - address);
  void* base = ::mmap(aligned, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, start);
  struct sigaction catching {};
  catching.sa_sigaction = replaceLostPages;
  catching.sa_flags = SA_SIGINFO;
  sigemptyset(&catching.sa_mask);
  if (base == MAP_FAILED || ::sigaction(SIGBUS, &catching, &busBefore) != 0) {
    const int error = errno;
    ::munmap(room, static_cast<size_t>(reserved));
    errno = error;
    return false;
  }
  pageSize.store(static_cast<uintptr_t>(page));
  pagesLost.store(false);
  mappingStart.store(reinterpret_cast<uintptr_t>(base));
  mappingEnd.store(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(length));
#if defined(MADV_HUGEPAGE)
  (void)::madvise(base, static_cast<size_t>(length), MADV_HUGEPAGE);
#endif
  populate(base, length, page);
  mapped.base = room;
  mapped.length = reserved;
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
