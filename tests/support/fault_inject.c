// A fault injector for the command-line tests, loaded with LD_PRELOAD: it makes chosen file
// calls of the program fail with a chosen errno, the way a failing disk or a full one would.
//
// CORVANE_FAULTS holds rules separated by ';', each "CALL:PATTERN:NTH:ERRNO":
//   CALL     open, read, write, fsync, close, rename, mkdir, stat (the calls below, by family)
//   PATTERN  a substring of the path; one ending in '$' must end the path ("s.ini$" matches
//            "d/s.ini" but not "d/s.ini.lock"); read/write/fsync/close match the path the file
//            was opened with (descriptors and streams opened by the program itself are tracked)
//   NTH      which matching call fails: 1 the first, 2 the second, ...; 0 every one
//   ERRNO    the errno number to fail with (5 is EIO, 28 is ENOSPC)
// Standard output and standard error match the pattern "<stdout>" and "<stderr>".
// Linux and glibc only; programs under AddressSanitizer need ASAN_OPTIONS=verify_asan_link_order=0.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum { kMaxRules = 16, kMaxFds = 4096, kPathMax = 4096 };

struct Rule {
  char call[16];
  char pattern[256];
  long nth;
  int err;
  long seen;
};

static struct Rule rules[kMaxRules];
static int rule_count = -1;
static char* fd_paths[kMaxFds];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static void LoadRules(void) {
  if (rule_count >= 0) return;
  rule_count = 0;
  const char* spec = getenv("CORVANE_FAULTS");
  if (spec == NULL) return;
  char buf[4096];
  snprintf(buf, sizeof buf, "%s", spec);
  char* save = NULL;
  for (char* item = strtok_r(buf, ";", &save); item != NULL && rule_count < kMaxRules;
       item = strtok_r(NULL, ";", &save)) {
    struct Rule* r = &rules[rule_count];
    char* f[4] = {0};
    char* s2 = NULL;
    int n = 0;
    for (char* p = strtok_r(item, ":", &s2); p != NULL && n < 4; p = strtok_r(NULL, ":", &s2))
      f[n++] = p;
    if (n != 4) continue;
    snprintf(r->call, sizeof r->call, "%s", f[0]);
    snprintf(r->pattern, sizeof r->pattern, "%s", f[1]);
    r->nth = strtol(f[2], NULL, 10);
    r->err = (int)strtol(f[3], NULL, 10);
    r->seen = 0;
    ++rule_count;
  }
}

// True when `path` holds `pattern`, at its end for a pattern ending in '$'.
static int Matches(const char* path, const char* pattern) {
  const size_t n = strlen(pattern);
  if (n == 0 || pattern[n - 1] != '$') return strstr(path, pattern) != NULL;
  const size_t len = strlen(path);
  return len >= n - 1 && memcmp(path + len - (n - 1), pattern, n - 1) == 0;
}

// The errno the call should fail with, or 0 to let it through.
static int Fault(const char* call, const char* path) {
  if (path == NULL) return 0;
  pthread_mutex_lock(&lock);
  LoadRules();
  int err = 0;
  for (int i = 0; i < rule_count && err == 0; ++i) {
    struct Rule* r = &rules[i];
    if (strcmp(r->call, call) != 0 || !Matches(path, r->pattern)) continue;
    ++r->seen;
    if (r->nth == 0 || r->seen == r->nth) err = r->err;
  }
  pthread_mutex_unlock(&lock);
  return err;
}

static const char* FdPath(int fd) {
  if (fd == 1) return "<stdout>";
  if (fd == 2) return "<stderr>";
  if (fd < 0 || fd >= kMaxFds) return NULL;
  return fd_paths[fd];
}

static void Track(int fd, const char* path) {
  if (fd < 0 || fd >= kMaxFds || path == NULL) return;
  pthread_mutex_lock(&lock);
  free(fd_paths[fd]);
  fd_paths[fd] = strdup(path);
  pthread_mutex_unlock(&lock);
}

static void Untrack(int fd) {
  if (fd < 3 || fd >= kMaxFds) return;
  pthread_mutex_lock(&lock);
  free(fd_paths[fd]);
  fd_paths[fd] = NULL;
  pthread_mutex_unlock(&lock);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))
#define FAIL_WITH(err, value) \
  do {                        \
    errno = (err);            \
    return (value);           \
  } while (0)

static mode_t ModeArg(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  const int err = Fault("open", path);
  if (err) FAIL_WITH(err, -1);
  const int fd = NEXT(open)(path, flags, mode);
  Track(fd, path);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  const int err = Fault("open", path);
  if (err) FAIL_WITH(err, -1);
  const int fd = NEXT(open64)(path, flags, mode);
  Track(fd, path);
  return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  const int err = Fault("open", path);
  if (err) FAIL_WITH(err, -1);
  const int fd = NEXT(openat)(dirfd, path, flags, mode);
  Track(fd, path);
  return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeArg(flags, ap);
  va_end(ap);
  const int err = Fault("open", path);
  if (err) FAIL_WITH(err, -1);
  const int fd = NEXT(openat64)(dirfd, path, flags, mode);
  Track(fd, path);
  return fd;
}

FILE* fopen(const char* path, const char* mode) {
  const int err = Fault("open", path);
  if (err) FAIL_WITH(err, NULL);
  FILE* f = NEXT(fopen)(path, mode);
  if (f != NULL) Track(fileno(f), path);
  return f;
}

FILE* fopen64(const char* path, const char* mode) {
  const int err = Fault("open", path);
  if (err) FAIL_WITH(err, NULL);
  FILE* f = NEXT(fopen64)(path, mode);
  if (f != NULL) Track(fileno(f), path);
  return f;
}

ssize_t read(int fd, void* buf, size_t n) {
  const int err = Fault("read", FdPath(fd));
  if (err) FAIL_WITH(err, -1);
  return NEXT(read)(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t off) {
  const int err = Fault("read", FdPath(fd));
  if (err) FAIL_WITH(err, -1);
  return NEXT(pread)(fd, buf, n, off);
}

ssize_t pread64(int fd, void* buf, size_t n, off64_t off) {
  const int err = Fault("read", FdPath(fd));
  if (err) FAIL_WITH(err, -1);
  return NEXT(pread64)(fd, buf, n, off);
}

size_t fread(void* buf, size_t size, size_t n, FILE* f) {
  const int err = Fault("read", FdPath(fileno(f)));
  if (err) {
    errno = err;
    return 0;
  }
  return NEXT(fread)(buf, size, n, f);
}

ssize_t write(int fd, const void* buf, size_t n) {
  const int err = Fault("write", FdPath(fd));
  if (err) FAIL_WITH(err, -1);
  return NEXT(write)(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  const int err = Fault("write", FdPath(fd));
  if (err) FAIL_WITH(err, -1);
  return NEXT(pwrite)(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off) {
  const int err = Fault("write", FdPath(fd));
  if (err) FAIL_WITH(err, -1);
  return NEXT(pwrite64)(fd, buf, n, off);
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
  const int err = Fault("write", FdPath(fileno(f)));
  if (err) {
    errno = err;
    return 0;
  }
  return NEXT(fwrite)(buf, size, n, f);
}

int fsync(int fd) {
  const int err = Fault("fsync", FdPath(fd));
  if (err) FAIL_WITH(err, -1);
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  const int err = Fault("fsync", FdPath(fd));
  if (err) FAIL_WITH(err, -1);
  return NEXT(fdatasync)(fd);
}

int close(int fd) {
  const int err = Fault("close", FdPath(fd));
  const int rc = NEXT(close)(fd);
  Untrack(fd);
  if (err) FAIL_WITH(err, -1);
  return rc;
}

int fclose(FILE* f) {
  const int fd = fileno(f);
  const int err = Fault("close", FdPath(fd));
  const int rc = NEXT(fclose)(f);
  Untrack(fd);
  if (err) FAIL_WITH(err, EOF);
  return rc;
}

int rename(const char* from, const char* to) {
  const int err = Fault("rename", to);
  if (err) FAIL_WITH(err, -1);
  return NEXT(rename)(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
  const int err = Fault("rename", to);
  if (err) FAIL_WITH(err, -1);
  return NEXT(renameat)(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
  const int err = Fault("rename", to);
  if (err) FAIL_WITH(err, -1);
  return NEXT(renameat2)(fromfd, from, tofd, to, flags);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
  const int err = Fault("rename", to);
  if (err) FAIL_WITH(err, -1);
  return NEXT(linkat)(fromfd, from, tofd, to, flags);
}

int mkdir(const char* path, mode_t mode) {
  const int err = Fault("mkdir", path);
  if (err) FAIL_WITH(err, -1);
  return NEXT(mkdir)(path, mode);
}

int stat(const char* path, struct stat* st) {
  const int err = Fault("stat", path);
  if (err) FAIL_WITH(err, -1);
  return NEXT(stat)(path, st);
}
