// A library preloaded (LD_PRELOAD) into Wine's own Linux processes, to look
// at Wine's rare start failure and to cause it on purpose. Wine maps a page
// of data it shares with every Windows program (the shared user data) at the
// fixed address 0x7ffe0000 when a process starts; when something else of the
// process is already there, the start ends with exit status 1 and
// "failed to map the shared user data: c0000018" (docs/windows.md).
//
//   TUVOLO_USD_REPORT=<file>   at exit, a process in which the C heap covers
//                              that page appends its /proc/self/maps line of
//                              the heap and its command line to <file>
//   TUVOLO_USD_TAKE=<name>     a process that Wine starts for a program whose
//                              path ends in <name> (its second argument)
//                              maps a page at that address itself, before
//                              Wine starts, so that Wine's start fails
//   TUVOLO_USD_TAKE_ONCE=<file> with TUVOLO_USD_TAKE: only while <file>
//                              exists, and the process that takes the page
//                              deletes it, so that only the first start fails
//
// Built by the scripts that use it with the host's C compiler:
//   cc -shared -fPIC -o wine_usd_probe.so wine_usd_probe.c
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static const unsigned long shared_user_data = 0x7ffe0000UL;

// The process's command line, its arguments separated by NULs (as_text:
// by blanks).
static size_t command_line(char* text, size_t size, int as_text) {
  const int fd = open("/proc/self/cmdline", O_RDONLY);
  if (fd < 0) return 0;
  ssize_t length = read(fd, text, size - 1);
  close(fd);
  if (length < 0) length = 0;
  for (ssize_t i = 0; as_text && i < length; ++i) {
    if (text[i] == '\0') text[i] = ' ';
  }
  text[length] = '\0';
  return (size_t)length;
}

__attribute__((constructor)) static void take_shared_user_data(void) {
  const char* wanted = getenv("TUVOLO_USD_TAKE");
  if (wanted == NULL || *wanted == '\0') return;
  // Started from the shell, Wine's loader first executes itself once more
  // (with WINELOADERNOEXEC set), and only that process maps the page.
  if (getenv("WINELOADERNOEXEC") == NULL) return;
  char text[4096];
  const size_t length = command_line(text, sizeof text, 0);
  const size_t first = strnlen(text, length);
  if (first + 1 >= length) return;  // no second argument
  const char* program = text + first + 1;
  const size_t program_length = strlen(program);
  const size_t wanted_length = strlen(wanted);
  if (program_length < wanted_length || strcmp(program + program_length - wanted_length, wanted) != 0) return;
  const char* once = getenv("TUVOLO_USD_TAKE_ONCE");
  if (once != NULL && *once != '\0' && unlink(once) != 0) return;
  mmap((void*)shared_user_data, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
}

__attribute__((destructor)) static void report_heap_over_shared_user_data(void) {
  const char* report = getenv("TUVOLO_USD_REPORT");
  if (report == NULL || *report == '\0') return;
  FILE* maps = fopen("/proc/self/maps", "r");
  if (maps == NULL) return;
  char line[512];
  while (fgets(line, sizeof line, maps) != NULL) {
    unsigned long begin = 0;
    unsigned long end = 0;
    if (sscanf(line, "%lx-%lx", &begin, &end) != 2) continue;
    if (strstr(line, "[heap]") == NULL || begin > shared_user_data || end <= shared_user_data) continue;
    char text[4096];
    command_line(text, sizeof text, 1);
    FILE* out = fopen(report, "a");
    if (out != NULL) {
      fprintf(out, "pid %d: %s  command line: %s\n", (int)getpid(), strtok(line, "\n"), text);
      fclose(out);
    }
  }
  fclose(maps);
}
