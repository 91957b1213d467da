#pragma once

#include "window/save_file_chooser.h"

#include <QStringList>

class PlotWindow;
class QWidget;
class TForm1;

// Gives the terminal's log menu "Open Recording…": the platform's open dialog, in the
// recordings folder, where several files may be chosen; they open in a plot window of
// their own (openRecordings). chooseFiles asks which files.
void addRecordingOpenCommand(TForm1& window, OpenFilesChooser chooseFiles = askForOpenFiles);

// Gives the plot window's menu the same command, once the terminal's window has it.
void addRecordingOpenCommand(TForm1& window, PlotWindow& plot);

// Reads the recordings at paths on worker threads, its progress over from, and shows them
// in a plot window of their own: the terminal's window owns it and closes it, but it
// follows no log, and "Clear  Log" leaves it. It is titled after the first file and how
// many more there are, tells the lines not understood, and shows the whole history.
// Returns it; none when the read was cancelled. A file that can't be read throws, for the
// error report.
PlotWindow* openRecordings(TForm1& window, QWidget* from, const QStringList& paths);
