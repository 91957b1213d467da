/*
 * Builds the plot's context menu and carries out its commands on what the plot window holds. Each
 * command in the menu runs through runReportingErrors, so a handler throws on failure and shows
 * nothing itself. A save settles what it will write before it asks for a file name, since the plot
 * may go on changing meanwhile; only where there is no log are the entries read afterwards.
 */
#include "plot/plot_menu.h"

#include "log/event_log.h"
#include "log/log_file_save.h"
#include "plot/plot_view.h"
#include "plot/plot_window.h"
#include "window/error_report.h"
#include "window/log_save_progress.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>

PlotMenu::PlotMenu(PlotWindow* window, const EventLog* log, SpanReader readSpan,
                   SaveFileChooser chooseFile)
    : QObject(window)
    , m_window(window)
    , m_log(log)
    , m_readSpan(std::move(readSpan))
    , m_chooseFile(std::move(chooseFile))
    , m_menu(window) {
    QList<QAction*> ofReadings;
    const auto add = [this, &ofReadings](const QString& text, void (PlotMenu::*handler)()) {
        ofReadings.append(addCommand(text, [this, handler] { (this->*handler)(); }));
    };
    add(QStringLiteral("Copy Statistics"), &PlotMenu::copyStatistics);
    m_menu.addSeparator();
    add(QStringLiteral("Save Span As CSV…"), &PlotMenu::saveSpan);
    add(QStringLiteral("Save Picture As…"), &PlotMenu::savePicture);
    // Nothing to copy or save until the log has been read; commands added later are of
    // no readings.
    connect(&m_menu, &QMenu::aboutToShow, this, [this, ofReadings] {
        for (QAction* action : ofReadings)
            action->setEnabled(m_window->readings());
    });
    connect(window->view(), &PlotView::menuRequested, &m_menu,
            [this](QPoint globalPos) { m_menu.popup(globalPos); });
}

QAction* PlotMenu::addCommand(const QString& text, const std::function<void()>& handler) {
    QAction* action = m_menu.addAction(text);
    connect(action, &QAction::triggered, this,
            [this, handler] { runReportingErrors(m_window, handler); });
    return action;
}

void PlotMenu::copyStatistics() {
    const PlotReadings* readings = m_window->readings();
    // The menu disables the command then, but the method is public and can be called without the
    // menu.
    if (!readings)
        return;
    QGuiApplication::clipboard()->setText(
        statisticsTable(m_window->statistics(), m_window->wording(), readings->clockSetBack()));
}

void PlotMenu::saveSpan() {
    const PlotReadings* readings = m_window->readings();
    if (!readings)
        return;
    const auto [shownFrom, shownTo] = m_window->view()->statisticsTimes();
    // Rounded inwards, since readings stand at whole milliseconds: 10.2 to 14.9 becomes 11 to 14.
    // A span between two milliseconds, 10.2 to 10.8, becomes 11 to 10, for which entriesBetween()
    // gives an empty range.
    const auto from = qint64(std::ceil(shownFrom));
    const auto to = qint64(std::floor(shownTo));
    // The log's entries there are now, and of them those whose readings are in the span.
    std::optional<SpanEntries> spanEntries;
    if (m_log) {
        spanEntries = SpanEntries{m_log->snapshot()};
        std::tie(spanEntries->first, spanEntries->end) =
            readings->entriesBetween(spanEntries->entries, from, to);
    }
    // Kept from before the dialog like the entries, since a newer reading may change the shown
    // unit.
    const QByteArray unit = readings->unit();
    const QString path =
        m_chooseFile(m_window, QStringLiteral("Save Span As CSV"),
                     proposedSavePath(QStringLiteral("hx711-span-"), QStringLiteral(".csv")),
                     QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    // Reads the entries back only when no log gave them, and leaves without writing when that read
    // was cancelled.
    if (!spanEntries && !(spanEntries = m_readSpan(m_window, from, to)))
        return;
    // An entry within the span may also hold readings of another unit, or a number such as 1e999
    // that no double holds; the filter keeps the rows to what the shown series holds.
    const LogSpan span{spanEntries->first, spanEntries->end, [unit](const Reading& reading) {
                           return !std::isnan(plottedValue(reading)) && reading.unit == unit;
                       }};
    throwIfFailed(saveWithProgress(m_window, path, spanEntries->entries, LogFileFormat::Csv, span),
                  path);
}

void PlotMenu::savePicture() {
    // Drawn before the dialog opens, so that the picture is of the plot as it was when the command
    // was chosen.
    const QPixmap picture = m_window->view()->grab();
    const QString path =
        m_chooseFile(m_window, QStringLiteral("Save Picture As"),
                     proposedSavePath(QStringLiteral("hx711-plot-"), QStringLiteral(".png")),
                     QStringLiteral("PNG pictures (*.png);;All files (*)"));
    if (path.isEmpty())
        return;
    // saveAtomically takes a flag to cancel by; nothing here sets it, so the save runs to its end.
    const std::atomic<bool> never{false};
    throwIfFailed(
        saveAtomically(
            path, [&picture](QIODevice& file) { return picture.save(&file, "PNG"); }, never),
        path);
}
