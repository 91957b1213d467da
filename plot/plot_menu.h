#pragma once

#include "window/save_file_chooser.h"

#include <QMenu>
#include <QObject>

#include <functional>

class EventLog;
class PlotWindow;

// The plot's context menu: "Copy Statistics" of the selected or shown readings, "Save Span
// As CSV…" (those readings, as rows of the log's CSV) and "Save Picture As…" (the plot as
// PNG). The saves are all or nothing and report a failure in the error box.
class PlotMenu : public QObject {
    Q_OBJECT
public:
    PlotMenu(PlotWindow* window, const EventLog* log, SaveFileChooser chooseFile);

    QMenu* menu() { return &m_menu; }

    // Adds a command at the end of the menu; a failure of the handler goes to the error
    // report.
    QAction* addCommand(const QString& text, const std::function<void()>& handler);

    void copyStatistics();
    void saveSpan();
    void savePicture();

private:
    PlotWindow* m_window;
    const EventLog* m_log;
    SaveFileChooser m_chooseFile;
    QMenu m_menu;
};
