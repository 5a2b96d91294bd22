// A mirror of one folder as a plain FUSE passthrough, with libfuse's
// default options: its files show the folder's bytes, lengths and times,
// under inode numbers that libfuse makes up, as sshfs without -o use_ino
// and many other mirrors do. For the tests, and, with --direct-io (its
// files opened for direct I/O, past the page cache, so that every read and
// write is a round trip to this process), for the benchmark of a slow file
// system. A file whose name starts with "flush-fails" takes every write,
// but its flush (the close of a descriptor) fails with EIO, as NFS, SMB
// and FUSE file systems report a write that did not reach the disk.
//
//     kestrix-mirror-fuse [--direct-io] FOLDER MOUNTPOINT [FUSE OPTIONS]
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string folder;
bool directIo = false;

std::string under(const char* path) { return folder + path; }

int failure() { return -errno; }

int getAttributes(const char* path, struct stat* status, fuse_file_info* /*file*/) {
  return ::lstat(under(path).c_str(), status) == 0 ? 0 : failure();
}

int readFolder(const char* path, void* entries, fuse_fill_dir_t fill, off_t /*offset*/, fuse_file_info* /*file*/,
               fuse_readdir_flags /*flags*/) {
  DIR* listing = ::opendir(under(path).c_str());
  if (listing == nullptr) return failure();
  while (const dirent* entry = ::readdir(listing)) fill(entries, entry->d_name, nullptr, 0, fuse_fill_dir_flags{});
  ::closedir(listing);
  return 0;
}

int openFile(const char* path, fuse_file_info* file) {
  const int fd = ::open(under(path).c_str(), file->flags);
  if (fd < 0) return failure();
  file->fh = static_cast<uint64_t>(fd);
  file->direct_io = directIo ? 1 : 0;
  return 0;
}

int createFile(const char* path, mode_t mode, fuse_file_info* file) {
  const int fd = ::open(under(path).c_str(), file->flags | O_CREAT, mode);
  if (fd < 0) return failure();
  file->fh = static_cast<uint64_t>(fd);
  file->direct_io = directIo ? 1 : 0;
  return 0;
}

int readFile(const char* /*path*/, char* into, size_t count, off_t offset, fuse_file_info* file) {
  const ssize_t got = ::pread(static_cast<int>(file->fh), into, count, offset);
  return got < 0 ? failure() : static_cast<int>(got);
}

int writeFile(const char* /*path*/, const char* bytes, size_t count, off_t offset, fuse_file_info* file) {
  const ssize_t put = ::pwrite(static_cast<int>(file->fh), bytes, count, offset);
  return put < 0 ? failure() : static_cast<int>(put);
}

int truncateFile(const char* path, off_t length, fuse_file_info* file) {
  const int done =
      file != nullptr ? ::ftruncate(static_cast<int>(file->fh), length) : ::truncate(under(path).c_str(), length);
  return done == 0 ? 0 : failure();
}

int flushFile(const char* path, fuse_file_info* /*file*/) {
  return std::strncmp(path, "/flush-fails", std::strlen("/flush-fails")) == 0 ? -EIO : 0;
}

int releaseFile(const char* /*path*/, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}

int setTimes(const char* path, const struct timespec times[2], fuse_file_info* /*file*/) {
  return ::utimensat(AT_FDCWD, under(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : failure();
}

int setMode(const char* path, mode_t mode, fuse_file_info* /*file*/) {
  return ::chmod(under(path).c_str(), mode) == 0 ? 0 : failure();
}

int removeFile(const char* path) { return ::unlink(under(path).c_str()) == 0 ? 0 : failure(); }

int systemStatus(const char* path, struct statvfs* status) {
  return ::statvfs(under(path).c_str(), status) == 0 ? 0 : failure();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--direct-io") {
    directIo = true;
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--direct-io] FOLDER MOUNTPOINT [FUSE OPTIONS]\n", argv[0]);
    return 2;
  }
  char* real = ::realpath(argv[1], nullptr);
  if (real == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  folder = real;
  std::free(real);
  fuse_operations operations{};
  operations.getattr = getAttributes;
  operations.readdir = readFolder;
  operations.open = openFile;
  operations.create = createFile;
  operations.read = readFile;
  operations.write = writeFile;
  operations.truncate = truncateFile;
  operations.flush = flushFile;
  operations.release = releaseFile;
  operations.utimens = setTimes;
  operations.chmod = setMode;
  operations.unlink = removeFile;
  operations.statfs = systemStatus;
  std::vector<char*> fuseArguments{argv[0]};
  for (int i = 2; i < argc; ++i) fuseArguments.push_back(argv[i]);
  return fuse_main(static_cast<int>(fuseArguments.size()), fuseArguments.data(), &operations, nullptr);
}
