#include "terminal_start.h"

#include "accessibility.h"
#include "main_window.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int RunTerminal(int argc, char* argv[], const std::function<void()>& whenShown) {
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/hx711-terminal.svg")));
    InstallAccessibility();

    // A top-level window of its own has its own taskbar button.
    TForm1 Form1;
    Form1.show();
    if (whenShown)
        QTimer::singleShot(0, &Form1, whenShown);
    return app.exec();
}
