#pragma once

#include "log/log_export.h"

#include <QMenu>
#include <QObject>

#include <functional>

class EventLogView;
class QAction;

// Asks the user where to save: the caption, the proposed path and the file-type filter
// in; the chosen path out, empty when the user gave up.
using SaveFileChooser = std::function<QString(QWidget* parent, const QString& caption,
                                              const QString& proposedPath, const QString& filter)>;

// The platform's own save dialog.
QString askForSaveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                       const QString& filter);

// The chooser, each of whose dialogs starts in the folder of the last save made through
// it while that folder is there. Nothing is kept between runs.
SaveFileChooser startingInLastFolder(SaveFileChooser chooseFile);

// Where a save dialog starts when nothing was saved yet, and the name it proposes: the name prefix,
// the time now in a form every file system takes, and the suffix.
QString proposedSavePath(const QString& namePrefix, const QString& suffix);

// The log's context menu, opened by a right click or the Menu key: "Copy" the highlighted
// entry (Ctrl+C while the log has the focus), "Copy All", "Save Log As…" (Ctrl+S in the
// window) and "Save Readings As CSV…". None of them changes the log, its highlight or its
// view. A save or Copy All takes the entries there were when the user chose it, on a
// worker, with a progress dialog when it takes longer than a moment.
class LogMenu : public QObject {
    Q_OBJECT
public:
    LogMenu(EventLogView* log, SaveFileChooser chooseFile);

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

    EventLogView* m_log;
    SaveFileChooser m_chooseFile;
    QMenu m_menu;
    QAction* m_copy;
    // Where the user saved last in this run; nothing is kept between runs.
    QString m_lastFolder;
};
