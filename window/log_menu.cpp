/*
 * Builds the log view's context menu and carries out its commands, which copy entries to the
 * clipboard or save them to a file. Every command is one action shared by the menu and the view,
 * and its handler runs through runReportingErrors. Copying or saving the whole log works on a
 * snapshot taken when the command starts, while copying the highlighted entry reads the log
 * itself.
 */
#include "window/log_menu.h"

#include "log/event_log.h"
#include "window/error_report.h"
#include "window/event_log_view.h"
#include "window/log_save_progress.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

LogMenu::LogMenu(const EventLog* log, EventLogView* view, SaveFileChooser chooseFile)
    : QObject(view)
    , m_log(log)
    , m_view(view)
    , m_chooseFile(startingInLastFolder(std::move(chooseFile)))
    , m_menu(view) {
    m_copy = addAction(QStringLiteral("Copy"), &LogMenu::copy, QKeySequence::Copy);
    addAction(QStringLiteral("Copy All"), &LogMenu::copyAll);
    m_menu.addSeparator();
    // The window-wide context lets the shortcut work while another control of the window has the
    // focus.
    addAction(QStringLiteral("Save Log As…"), &LogMenu::saveLog, QKeySequence::Save,
              Qt::WindowShortcut);
    addAction(QStringLiteral("Save Readings As CSV…"), &LogMenu::saveReadings);

    // Set once here because the signal tells only of later changes; -1 means that no entry is
    // highlighted.
    m_copy->setEnabled(view->highlighted() >= 0);
    connect(view, &EventLogView::highlightChanged, m_copy,
            [this](qsizetype row) { m_copy->setEnabled(row >= 0); });
    connect(view, &EventLogView::menuRequested, &m_menu,
            [this](QPoint globalPos) { m_menu.popup(globalPos); });
}

QAction* LogMenu::addAction(const QString& text, void (LogMenu::*handler)(),
                            const QKeySequence& shortcut, Qt::ShortcutContext context) {
    return addCommand(
        text, [this, handler] { (this->*handler)(); }, shortcut, context);
}

// The action's lambda keeps its own copy of handler, since the reference may be to a temporary
// that is gone once this returns. The window is looked up at each trigger, not stored.
QAction* LogMenu::addCommand(const QString& text, const std::function<void()>& handler,
                             const QKeySequence& shortcut, Qt::ShortcutContext context) {
    QAction* action = m_menu.addAction(text);
    action->setShortcut(shortcut);
    action->setShortcutContext(context);
    // On the log too, so that its shortcut works while the menu is closed.
    m_view->addAction(action);
    connect(action, &QAction::triggered, this,
            [this, handler] { runReportingErrors(m_view->window(), handler); });
    return action;
}

// Checks the highlight again, as -1 would be taken for an index; with entry 7 highlighted the
// range is (7, 1), that entry alone.
void LogMenu::copy() {
    if (m_view->highlighted() >= 0)
        QGuiApplication::clipboard()->setText(clipboardText(*m_log, m_view->highlighted(), 1));
}

void LogMenu::copyAll() {
    const EventLogEntries entries = m_log->snapshot();
    std::optional<QString> text;
    // The callback only builds the text, and text stays empty if clipboardText gives none. The
    // clipboard is set after the call, because QClipboard belongs to the GUI thread, and is left
    // as it was when copied is false.
    const bool copied =
        runWithProgress(m_view->window(), QStringLiteral("Copying the log…"), entries.size(),
                        [&](std::atomic<qsizetype>& done, const std::atomic<bool>& cancelled) {
                            text = clipboardText(entries, 0, entries.size(), done, cancelled);
                            return text.has_value();
                        });
    if (copied)
        QGuiApplication::clipboard()->setText(*text);
}

void LogMenu::saveLog() {
    save(LogFileFormat::Text, QStringLiteral("Save Log As"), QStringLiteral("hx711-log-"),
         QStringLiteral("Text files (*.txt);;All files (*)"));
}

void LogMenu::saveReadings() {
    save(LogFileFormat::Csv, QStringLiteral("Save Readings As CSV"),
         QStringLiteral("hx711-readings-"), QStringLiteral("CSV files (*.csv);;All files (*)"));
}

void LogMenu::save(LogFileFormat format, const QString& caption, const QString& namePrefix,
                   const QString& filter) {
    // What there is now: entries that arrive while the user picks a file are not saved.
    const EventLogEntries entries = m_log->snapshot();
    // Used only for the proposed name: the format stays the command's own, so readings saved under
    // a name ending in .txt are still written as CSV.
    const QString suffix =
        format == LogFileFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".txt");
    const QString path =
        m_chooseFile(m_view->window(), caption, proposedSavePath(namePrefix, suffix), filter);
    // An empty path means no file was chosen, so the command ends here without an error.
    if (path.isEmpty())
        return;
    throwIfFailed(saveWithProgress(m_view->window(), path, entries, format), path);
}
