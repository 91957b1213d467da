// window-snapshot: starts the terminal, connects it to the port named by the first
// argument, and after a few readings saves a picture of the window to the file named by
// the second argument. With "menu" as the third, it first highlights a reading by typing
// and opens the log's context menu, and the picture takes in the menu too. The README's
// screenshots are made with it.

#include "event_log_view.h"
#include "main_window.h"
#include "port_box.h"
#include "terminal_start.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Long enough for the simulator to print a handful of readings.
constexpr int kReadingsMs = 1500;
// Long enough for the menu to be drawn.
constexpr int kMenuMs = 300;

// The window with its open menu, as the screen shows them.
QPixmap windowWithMenu(TForm1& window) {
    QRect area = window.geometry();
    if (QWidget* menu = QApplication::activePopupWidget())
        area |= menu->geometry();
    return window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

void openLogMenu(TForm1& window) {
    EventLogView* log = window.lbEvents;
    log->setFocus();
    // Typed in one go, as a quick typist's keys come within the search pause.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("Weight"));
    QApplication::sendEvent(log, &typed);
    const QPoint at(120, 3 * log->rowHeight());
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, log->viewport()->mapToGlobal(at));
    QApplication::sendEvent(log->viewport(), &event);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window-snapshot PORT FILE.png [menu]\n");
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const bool withMenu = argc > 3 && QByteArray(argv[3]) == "menu";
    return runTerminal(argc, argv, [port, file, withMenu](TForm1& window) {
        window.cbPort->setEditText(port);
        window.btnConnectClick();
        QTimer::singleShot(kReadingsMs, &window, [&window, file, withMenu] {
            if (!withMenu) {
                QApplication::exit(window.grab().save(file) ? 0 : 1);
                return;
            }
            openLogMenu(window);
            QTimer::singleShot(kMenuMs, &window, [&window, file] {
                QApplication::exit(windowWithMenu(window).save(file) ? 0 : 1);
            });
        });
    });
}
