// The terminal's entry: the application, its one window, the event loop.

#include "accessibility.h"
#include "main_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/hx711-terminal.svg")));
    InstallAccessibility();

    // A top-level window of its own has its own taskbar button.
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
