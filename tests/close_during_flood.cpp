// Test helper: the terminal, connected to the port named by its argument, closes its
// window half a second into the connection. It says when it closes and, as the program
// ends, how many entries the log held at the close and at the end.

#include "event_log_view.h"
#include "main_window.h"
#include "port_box.h"
#include "terminal_start.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    const QString port = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    return RunTerminal(argc, argv, [port](TForm1& window) {
        window.cbPort->setEditText(port);
        window.btnConnectClick();
        QTimer::singleShot(500, &window, [&window] {
            const qsizetype atClose = window.lbEvents->count();
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [&window, atClose] {
                std::printf("entries %lld %lld\n", (long long)atClose,
                            (long long)window.lbEvents->count());
                std::fflush(stdout);
            });
            std::printf("closing\n");
            std::fflush(stdout);
            window.close();
        });
    });
}
