#pragma once

#include "log/recordings_folder.h"

#include <QString>

class ConnectionRecorder;
class TForm1;

// Records every connection of the terminal's window, each to a file of its own in folder,
// and gives the log's menu the commands for it: "Record Connections", checked at first
// and remembered between runs; "Open Recordings Folder", in the system's file manager;
// and, while a recording runs, its file's name. A recording that can't be made or stops on
// a failure is told in an error box, once, and the menu shows it stopped; the window goes
// on as before, and the next connect tries again. Returns the recorder, which the window
// owns.
ConnectionRecorder* addRecordingCommands(TForm1& window,
                                         const QString& folder = recordingsFolder());
