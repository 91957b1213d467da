#pragma once

#include <functional>

class TForm1;

// Starts the terminal: the application, its one window and the event loop, in the order
// a desktop program needs them. whenShown, if given, runs with the window once it is on
// screen. Returns when the window has closed.
int runTerminal(int argc, char* argv[], const std::function<void(TForm1&)>& whenShown = {});
