#include "window/log_menu.h"

#include "window/error_report.h"
#include "window/event_log_view.h"
#include "window/log_save_progress.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <memory>

QString proposedSavePath(const QString& namePrefix, const QString& suffix) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return QDir(folder).filePath(namePrefix + stamp + suffix);
}

QString askForSaveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                       const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filter);
}

SaveFileChooser startingInLastFolder(SaveFileChooser chooseFile) {
    auto lastFolder = std::make_shared<QString>();
    return [chooseFile = std::move(chooseFile), lastFolder](QWidget* parent, const QString& caption,
                                                            const QString& proposedPath,
                                                            const QString& filter) {
        QString proposed = proposedPath;
        if (!lastFolder->isEmpty() && QDir(*lastFolder).exists())
            proposed = QDir(*lastFolder).filePath(QFileInfo(proposedPath).fileName());
        const QString path = chooseFile(parent, caption, proposed, filter);
        if (!path.isEmpty())
            *lastFolder = QFileInfo(path).absolutePath();
        return path;
    };
}

LogMenu::LogMenu(EventLogView* log, SaveFileChooser chooseFile)
    : QObject(log)
    , m_log(log)
    , m_chooseFile(startingInLastFolder(std::move(chooseFile)))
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
    return addCommand(
        text, [this, handler] { (this->*handler)(); }, shortcut, context);
}

QAction* LogMenu::addCommand(const QString& text, const std::function<void()>& handler,
                             const QKeySequence& shortcut, Qt::ShortcutContext context) {
    QAction* action = m_menu.addAction(text);
    action->setShortcut(shortcut);
    action->setShortcutContext(context);
    // On the log too, so that its shortcut works while the menu is closed.
    m_log->addAction(action);
    connect(action, &QAction::triggered, this,
            [this, handler] { runReportingErrors(m_log->window(), handler); });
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
    const QString path =
        m_chooseFile(m_log->window(), caption, proposedSavePath(namePrefix, suffix), filter);
    if (path.isEmpty())
        return;
    throwIfFailed(saveWithProgress(m_log->window(), path, entries, format), path);
}
