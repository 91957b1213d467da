#include "terminal_start.h"

#include "accessibility.h"
#include "close_on_signal.h"
#include "main_window.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int RunTerminal(int argc, char* argv[], const std::function<void(TForm1&)>& whenShown) {
    QApplication app(argc, argv);
    // The desktop file names the program to the desktop, so that its taskbar button
    // finds the menu entry and the icon; the icon is built in for when none is installed.
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_ID));
    app.setWindowIcon(
        QIcon::fromTheme(QStringLiteral(APP_ID), QIcon(QStringLiteral(":/" APP_ID ".svg"))));
    InstallAccessibility();

    // A top-level window of its own has its own taskbar button.
    TForm1 Form1;
    CloseOnEndSignals(Form1);
    Form1.show();
    if (whenShown)
        QTimer::singleShot(0, &Form1, [&] { whenShown(Form1); });
    return app.exec();
}
