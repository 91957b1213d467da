#pragma once

#include "log/log_export.h"
#include "window/save_file_chooser.h"

#include <QMenu>
#include <QObject>

#include <functional>

class EventLog;
class EventLogView;
class QAction;

// The log's context menu, opened by a right click or the Menu key: "Copy" the highlighted
// entry (Ctrl+C while the log has the focus), "Copy All", "Save Log As…" (Ctrl+S in the
// window) and "Save Readings As CSV…". None of them changes the log, its highlight or its
// view. A save or Copy All takes the entries there were when the user chose it, on a
// worker, with a progress dialog when it takes longer than a moment.
class LogMenu : public QObject {
    Q_OBJECT
public:
    // The menu of view, which shows log.
    LogMenu(const EventLog* log, EventLogView* view, SaveFileChooser chooseFile);

    QMenu* menu() { return &m_menu; }
    // The menu's save dialogs, for other saves of the terminal to start where its last went.
    const SaveFileChooser& chooseFile() const { return m_chooseFile; }

    // Adds a command at the end of the menu, with a shortcut on the log (on its whole
    // window, given Qt::WindowShortcut); a failure of the handler goes to the error report.
    QAction* addCommand(const QString& text, const std::function<void()>& handler,
                        const QKeySequence& shortcut = {},
                        Qt::ShortcutContext context = Qt::WidgetShortcut);

    void copy();
    void copyAll();
    void saveLog();
    void saveReadings();

private:
    QAction* addAction(const QString& text, void (LogMenu::*handler)(),
                       const QKeySequence& shortcut = {},
                       Qt::ShortcutContext context = Qt::WidgetShortcut);
    void save(LogFileFormat format, const QString& caption, const QString& namePrefix,
              const QString& filter);

    const EventLog* m_log;
    EventLogView* m_view;
    SaveFileChooser m_chooseFile;
    QMenu m_menu;
    QAction* m_copy;
};
