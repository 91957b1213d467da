// window-snapshot: starts the terminal, connects it to the port named by the first
// argument, and after a few readings saves a picture of the window to the file named by
// the second argument. The README's screenshot is made with it.

#include "event_log_view.h"
#include "main_window.h"
#include "port_box.h"
#include "terminal_start.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

// Long enough for the simulator to print a handful of readings.
constexpr int kReadingsMs = 1500;

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window-snapshot PORT FILE.png\n");
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    return RunTerminal(argc, argv, [port, file](TForm1& window) {
        window.cbPort->setEditText(port);
        window.btnConnectClick();
        QTimer::singleShot(kReadingsMs, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            QApplication::exit(saved ? 0 : 1);
        });
    });
}
