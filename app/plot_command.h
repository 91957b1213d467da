#pragma once

#include "window/save_file_chooser.h"

class PlotWindow;
class TForm1;

// Gives the terminal's log menu "Plot Weight…", also Ctrl+Shift+L anywhere in the window
// (the shortcut of the Arduino IDE's plotter), which opens the window "Weight plot" over
// the log's readings beside the terminal's window, or raises it when it is open. Its
// saves start where the log's saves went last, and the other way round.
void addPlotCommand(TForm1& window);

// The terminal window's live plot, none while it is closed: not a recording's window.
PlotWindow* livePlotWindow(const TForm1& window);

// Opens the plot window of the terminal's window, whose saves ask chooseFile where to go,
// or raises the one that is open.
PlotWindow* showPlotWindow(TForm1& window, const SaveFileChooser& chooseFile);
