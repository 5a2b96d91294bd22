// Windows twin of platform-posix-mapping.cc: a mapped input, and the
// in-page error that tells of a page of it the system cannot give (a
// failed read of the disk, a network share or a removable drive gone; a
// local file cannot be cut short while it is mapped, but under Wine
// another program can, which shows as a read access violation). A handler of the
// process's own, while a file is mapped, puts zero pages in the place of the
// mapping and notes it, so that the reading goes on and the caller reports
// a failed read. A thread that meets the mapping while it is being
// replaced waits for the zero pages.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "platform/platform.h"

namespace kestrix {
namespace {

std::atomic<void*> mappingView{nullptr};
std::atomic<uintptr_t> mappingStart{0};
std::atomic<uintptr_t> mappingEnd{0};
std::atomic<bool> pagesLost{false};
std::atomic<int> replacement{0};  // 0 none, 1 under way, 2 done
void* handlerHandle = nullptr;

LONG CALLBACK replaceLostPages(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  const DWORD code = record.ExceptionCode;
  if ((code != EXCEPTION_IN_PAGE_ERROR && code != EXCEPTION_ACCESS_VIOLATION) || record.NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const uintptr_t at = record.ExceptionInformation[1];
  const uintptr_t start = mappingStart.load();
  const uintptr_t end = mappingEnd.load();
  if (at < start || at >= end) return EXCEPTION_CONTINUE_SEARCH;
  // Nothing writes to the mapping: a read that faults inside it is a page
  // the system could not give, as Wine reports a file cut short under it.
  const bool lost = code == EXCEPTION_IN_PAGE_ERROR || record.ExceptionInformation[0] == 0;
  int none = 0;
  if (lost && replacement.compare_exchange_strong(none, 1)) {
    void* view = mappingView.load();
    const bool replaced =
        UnmapViewOfFile(view) != 0 && VirtualAlloc(view, end - start, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) == view;
    pagesLost.store(true);
    replacement.store(replaced ? 2 : 0);
    return replaced ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
  }
  if (replacement.load() == 0) return EXCEPTION_CONTINUE_SEARCH;
  while (replacement.load() == 1) YieldProcessor();
  return replacement.load() == 2 ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool mapFile(int fd, int64_t offset, int64_t count, MappedFile& mapped) {
  mapped = MappedFile{};
  if (count <= 0) {
    errno = EINVAL;
    return false;
  }
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const int64_t granularity = system.dwAllocationGranularity;
  const int64_t start = offset / granularity * granularity;
  const int64_t length = offset + count - start;
  // The runtime hands out a descriptor's handle as an integer.
  auto* file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) {
    errno = ENODEV;
    return false;
  }
  void* base = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(static_cast<uint64_t>(start) >> 32),
                             static_cast<DWORD>(start), static_cast<SIZE_T>(length));
  if (base == nullptr) {
    CloseHandle(mapping);
    errno = ENOMEM;
    return false;
  }
  pagesLost.store(false);
  replacement.store(0);
  mappingStart.store(reinterpret_cast<uintptr_t>(base));
  mappingEnd.store(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(length));
  mappingView.store(base);
  handlerHandle = AddVectoredExceptionHandler(1, replaceLostPages);
  mapped.base = base;
  mapped.length = length;
  mapped.handle = reinterpret_cast<uintptr_t>(mapping);
  mapped.bytes = static_cast<const uint8_t*>(base) + (offset - start);
  return true;
}

bool mappedPagesLost() { return pagesLost.load(); }

void unmapFile(MappedFile& mapped) {
  if (mapped.base == nullptr) return;
  if (handlerHandle != nullptr) RemoveVectoredExceptionHandler(handlerHandle);
  handlerHandle = nullptr;
  mappingView.store(nullptr);
  mappingStart.store(0);
  mappingEnd.store(0);
  if (replacement.load() == 2) {
    VirtualFree(mapped.base, 0, MEM_RELEASE);
  } else {
    UnmapViewOfFile(mapped.base);
  }
  CloseHandle(reinterpret_cast<HANDLE>(mapped.handle));  // NOLINT(performance-no-int-to-ptr)
  mapped = MappedFile{};
}

}  // namespace kestrix
