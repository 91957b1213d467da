#include "log_menu.h"

#include "error_report.h"
#include "event_log_view.h"
#include "log_save_progress.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// Where the save dialog starts: in the folder of the last save while that is there, else
// in the documents folder, else at home.
QString startFolder(const QString& lastFolder) {
    for (const QString& folder :
         {lastFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)})
        if (!folder.isEmpty() && QDir(folder).exists())
            return folder;
    return QDir::homePath();
}

// The name the save dialog proposes: what was saved and when, in a form every file system
// takes.
QString proposedPath(const QString& lastFolder, const QString& namePrefix, const QString& suffix) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return QDir(startFolder(lastFolder)).filePath(namePrefix + stamp + suffix);
}

} // namespace

QString askForSaveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                       const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filter);
}

LogMenu::LogMenu(EventLogView* log, SaveFileChooser chooseFile)
    : QObject(log)
    , m_log(log)
    , m_chooseFile(std::move(chooseFile))
    , m_menu(log) {
    m_copy = addAction(QStringLiteral("Copy"), &LogMenu::copy, QKeySequence::Copy);
    addAction(QStringLiteral("Copy All"), &LogMenu::copyAll);
    m_menu.addSeparator();
    addAction(QStringLiteral("Save Log As…"), &LogMenu::saveLog, QKeySequence::Save,
              Qt::WindowShortcut);
    addAction(QStringLiteral("Save Readings As CSV…"), &LogMenu::saveReadings);

    m_copy->setEnabled(log->highlighted() >= 0);
    connect(log, &EventLogView::highlightChanged, m_copy,
            [this](qsizetype row) { m_copy->setEnabled(row >= 0); });
    connect(log, &EventLogView::menuRequested, &m_menu,
            [this](QPoint globalPos) { m_menu.popup(globalPos); });
}

QAction* LogMenu::addAction(const QString& text, void (LogMenu::*handler)(),
                            const QKeySequence& shortcut, Qt::ShortcutContext context) {
    QAction* action = m_menu.addAction(text);
    action->setShortcut(shortcut);
    action->setShortcutContext(context);
    // On the log too, so that its shortcut works while the menu is closed.
    m_log->addAction(action);
    connect(action, &QAction::triggered, this, [this, handler] {
        runReportingErrors(m_log->window(), [this, handler] { (this->*handler)(); });
    });
    return action;
}

void LogMenu::copy() {
    if (m_log->highlighted() >= 0)
        QGuiApplication::clipboard()->setText(
            clipboardText(m_log->entries(), m_log->highlighted(), 1));
}

void LogMenu::copyAll() {
    const EventLogEntries entries = m_log->snapshot();
    std::optional<QString> text;
    const bool copied =
        runWithProgress(m_log->window(), QStringLiteral("Copying the log…"), entries.size(),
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
    const QString suffix =
        format == LogFileFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".txt");
    const QString path = m_chooseFile(m_log->window(), caption,
                                      proposedPath(m_lastFolder, namePrefix, suffix), filter);
    if (path.isEmpty())
        return;
    m_lastFolder = QFileInfo(path).absolutePath();
    const LogFileSaved saved = saveWithProgress(m_log->window(), path, entries, format);
    if (saved.outcome == LogFileSaved::Failed)
        throw std::runtime_error(QStringLiteral("Could not save %1: %2")
                                     .arg(QDir::toNativeSeparators(path), saved.reason)
                                     .toStdString());
}
