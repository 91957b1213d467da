/*
 * Looks the live plot up by its object name among the window's direct children each time, rather
 * than keeping a pointer, so a plot that is gone is simply not found and a new one is made.
 */
#include "app/plot_command.h"

#include "app/recording_open_command.h"
#include "app/window_beside.h"
#include "plot/plot_window.h"
#include "window/log_menu.h"
#include "window/main_window.h"

#include <QAction>

void addPlotCommand(TForm1& window) {
    window.logMenu().menu()->addSeparator();
    window.logMenu().addCommand(
        QStringLiteral("Plot Weight…"),
        [&window] { showPlotWindow(window, window.logMenu().chooseFile()); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), Qt::WindowShortcut);
}

PlotWindow* livePlotWindow(const TForm1& window) {
    return window.findChild<PlotWindow*>(QStringLiteral("plotWindow"), Qt::FindDirectChildrenOnly);
}

PlotWindow* showPlotWindow(TForm1& window, const SaveFileChooser& chooseFile) {
    auto* plot = livePlotWindow(window);
    if (!plot) {
        // The window as parent makes the plot its direct child, which livePlotWindow needs to find
        // it again.
        plot = new PlotWindow(&window.eventLog(), chooseFile, &window);
        addRecordingOpenCommand(window, *plot);
        // Beside the terminal, so that its log and buttons stay in sight.
        placeBeside(*plot, window);
    }
    bringForward(*plot);
    return plot;
}
