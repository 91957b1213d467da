#include "app/terminal_start.h"

#include "window/accessibility.h"
#ifndef _WIN32
#include "app/close_on_signal.h"
#endif
#include "app/plot_command.h"
#include "app/publish_commands.h"
#include "app/recording_commands.h"
#include "app/recording_open_command.h"
#include "plot/plot_accessibility.h"
#include "window/main_window.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int runTerminal(int argc, char* argv[], const std::function<void(TForm1&)>& whenShown) {
    QApplication app(argc, argv);
    // The desktop file names the program to the desktop, so that its taskbar button
    // finds the menu entry and the icon; the icon is built in for when none is installed.
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_ID));
#ifndef _WIN32
    // On Windows the windows take the icon of the program's resources instead.
    app.setWindowIcon(
        QIcon::fromTheme(QStringLiteral(APP_ID), QIcon(QStringLiteral(":/" APP_ID ".svg"))));
#endif
    installAccessibility();
    installPlotAccessibility();

    // A top-level window of its own has its own taskbar button.
    TForm1 Form1;
    addPlotCommand(Form1);
    addRecordingCommands(Form1);
    addRecordingOpenCommand(Form1);
    addPublishCommands(Form1);
#ifndef _WIN32
    // Windows ends a program through its window (WM_CLOSE) or its session, both of which
    // end the event loop, after which the window and its link close as usual.
    closeOnEndSignals(Form1);
#endif
    Form1.show();
    if (whenShown)
        QTimer::singleShot(0, &Form1, [&] { whenShown(Form1); });
    return app.exec();
}
