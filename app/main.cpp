// The terminal's entry.

#include "app/terminal_start.h"

int main(int argc, char* argv[]) {
    return runTerminal(argc, argv);
}
