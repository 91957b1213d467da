// Preloaded into Wine while the Windows tests run, and only then: a pseudo-terminal has
// no modem lines, so the kernel refuses the modem-line requests that Wine's serial code
// makes (setting DTR, and reading the lines while it waits for a port event), and Wine
// then fails EscapeCommFunction and aborts WaitCommEvent. Here a pseudo-terminal answers
// them as a port whose lines are all low until set; every other request is the kernel's.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// Pseudo-terminal slaves have the Unix98 majors 136 to 143.
static int isPseudoTerminal(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= 136 &&
           major(info.st_rdev) <= 143;
}

// One set of lines for the whole process is enough: a test opens one port at a time.
static int g_lines;

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);

    static int (*kernel)(int, unsigned long, void*);
    if (!kernel)
        kernel = (int (*)(int, unsigned long, void*))dlsym(RTLD_NEXT, "ioctl");
    const int result = kernel(fd, request, argument);
    if (result == 0 || (errno != ENOTTY && errno != EINVAL) || !isPseudoTerminal(fd))
        return result;

    int* lines = argument;
    switch (request) {
    case TIOCMGET:
        *lines = g_lines;
        return 0;
    case TIOCMSET:
        g_lines = *lines;
        return 0;
    case TIOCMBIS:
        g_lines |= *lines;
        return 0;
    case TIOCMBIC:
        g_lines &= ~*lines;
        return 0;
    default:
        return result;
    }
}
