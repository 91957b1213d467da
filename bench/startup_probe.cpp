// Starts the terminal as its program does and leaves as soon as the window is shown,
// saying so on standard output.

#include "app/terminal_start.h"

#include <cstdio>

#include <unistd.h>

int main(int argc, char* argv[]) {
    return runTerminal(argc, argv, [](TForm1&) {
        std::puts("shown");
        std::fflush(stdout);
        ::_exit(0);
    });
}
