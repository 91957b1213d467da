#pragma once

#include "log/event_log_entries.h"
#include "window/save_file_chooser.h"

#include <QMenu>
#include <QObject>

#include <functional>
#include <optional>

class EventLog;
class PlotWindow;
class QWidget;

// The entries that hold a span of readings: first to end - 1 of entries.
struct SpanEntries {
    EventLogEntries entries;
    qsizetype first = 0;
    qsizetype end = 0;
};

// Reads the entries whose readings lie from `from` to `to` (plot times, both included)
// where they are kept, a long read's progress over window; none when it was cancelled.
// What it can't read, it throws for the error report.
using SpanReader =
    std::function<std::optional<SpanEntries>(QWidget* window, qint64 from, qint64 to)>;

// The plot's context menu: "Copy Statistics" of the selected or shown readings, "Save Span
// As CSV…" (those readings, as rows of the log's CSV) and "Save Picture As…" (the plot as
// PNG). The saves are all or nothing and report a failure in the error box.
class PlotMenu : public QObject {
    Q_OBJECT
public:
    // The span's entries are those of the log the plot follows as it is when the save is
    // chosen; with no log (readings that are all there, a recording's), readSpan reads them
    // back once a file has been chosen.
    PlotMenu(PlotWindow* window, const EventLog* log, SpanReader readSpan,
             SaveFileChooser chooseFile);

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
    SpanReader m_readSpan;
    SaveFileChooser m_chooseFile;
    QMenu m_menu;
};
