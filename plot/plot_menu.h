#pragma once

#include "window/log_menu.h"

#include <QMenu>
#include <QObject>

class EventLogView;
class PlotWindow;

// The plot's context menu: "Copy Statistics" of the selected or shown readings, "Save Span
// As CSV…" (those readings, as rows of the log's CSV) and "Save Picture As…" (the plot as
// PNG). The saves are all or nothing and report a failure in the error box.
class PlotMenu : public QObject {
    Q_OBJECT
public:
    PlotMenu(PlotWindow* window, EventLogView* log, SaveFileChooser chooseFile);

    QMenu* menu() { return &m_menu; }

    void copyStatistics();
    void saveSpan();
    void savePicture();

private:
    PlotWindow* m_window;
    EventLogView* m_log;
    SaveFileChooser m_chooseFile;
    QMenu m_menu;
};
