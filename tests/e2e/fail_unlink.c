/* Preloaded into the agent: deleting a file fails with EBUSY, as on Windows
 * while a scanner or an indexer holds the file open, for as long as the
 * test wants it to.
 *
 *   KOVALO_FAIL_UNLINK        a text: every delete of a path containing it
 *                             fails (unlink, unlinkat, remove);
 *   KOVALO_FAIL_UNLINK_WHILE  a file: only while it exists. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Refused(const char* path) {
  const char* text = getenv("KOVALO_FAIL_UNLINK");
  const char* marker = getenv("KOVALO_FAIL_UNLINK_WHILE");
  if (text == NULL || marker == NULL || path == NULL) return 0;
  if (strstr(path, text) == NULL || access(marker, F_OK) != 0) return 0;
  errno = EBUSY;
  return 1;
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  return Refused(path) ? -1 : real(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  if (real == NULL) real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
  return Refused(path) ? -1 : real(dir, path, flags);
}

int remove(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "remove");
  return Refused(path) ? -1 : real(path);
}
