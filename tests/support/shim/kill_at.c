/* Preloaded into a program under test: kills it with SIGKILL at the first
 * rename onto, or unlink of, a path that contains a given text, as a power
 * cut at that moment would. Once only: a marker file records that it
 * happened, so that the restarted program goes on.
 *
 *   KOVALO_KILL_AT      "rename:<text>" or "unlink:<text>"
 *   KOVALO_KILL_MARKER  the marker file (made when it kills) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void MaybeDie(const char* op, const char* path) {
  const char* at = getenv("KOVALO_KILL_AT");
  const char* marker = getenv("KOVALO_KILL_MARKER");
  if (at == NULL || marker == NULL || path == NULL) return;
  const size_t op_len = strlen(op);
  if (strncmp(at, op, op_len) != 0 || at[op_len] != ':') return;
  if (strstr(path, at + op_len + 1) == NULL) return;
  const int fd = open(marker, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return; /* killed once already */
  close(fd);
  raise(SIGKILL);
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  MaybeDie("rename", to);
  return real(from, to);
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  MaybeDie("unlink", path);
  return real(path);
}
