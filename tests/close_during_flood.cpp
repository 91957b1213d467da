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

namespace {

TForm1* theWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm1*>(widget))
            return form;
    return nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    const QString port = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    return RunTerminal(argc, argv, [port] {
        TForm1* form = theWindow();
        form->cbPort->setEditText(port);
        form->btnConnectClick();
        QTimer::singleShot(500, form, [form] {
            const qsizetype atClose = form->lbEvents->count();
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, [form, atClose] {
                std::printf("entries %lld %lld\n", (long long)atClose, (long long)form->lbEvents->count());
                std::fflush(stdout);
            });
            std::printf("closing\n");
            std::fflush(stdout);
            form->close();
        });
    });
}
