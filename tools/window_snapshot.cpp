// window-snapshot: starts the terminal, connects it to the port named by the first
// argument, and after a few readings saves a picture of the window to the file named by
// the second argument. With "menu" as the third, it first highlights a reading by typing
// and opens the log's context menu, and the picture takes in the menu too. With "plot",
// it lets the readings come for the given seconds, opens the plot window and pictures
// that instead, as it follows the newest reading ("follow"), zoomed out over the whole
// run ("all"), or zoomed out with the run's last third selected and the pointer resting
// in it ("span"); given a CSV file too, it saves the selected or shown readings there and
// prints the statistics line. With "recording" and a recording's file, it connects to no
// port, opens the recording as "Open Recording…" does and pictures its window with a span
// selected.
// The README's screenshots are made with it.

#include "app/plot_command.h"
#include "app/recording_open_command.h"
#include "app/terminal_start.h"
#include "plot/live_text.h"
#include "plot/plot_menu.h"
#include "plot/plot_view.h"
#include "plot/plot_window.h"
#include "tests/support/form_controls.h"
#include "window/event_log_view.h"
#include "window/main_window.h"
#include "window/port_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Long enough for the simulator to print a handful of readings.
constexpr int kReadingsMs = 1500;
// Long enough for the menu, or the plot, to be drawn.
constexpr int kMenuMs = 300;
constexpr int kPlotMs = 500;

struct Picture {
    QString file;
    QString mode;
    QString view;
    int seconds = 0;
    QString csv;
    QString recording;
};

// The window with its open menu, as the screen shows them.
QPixmap windowWithMenu(TForm1& window) {
    QRect area = window.geometry();
    if (QWidget* menu = QApplication::activePopupWidget())
        area |= menu->geometry();
    return window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

void openLogMenu(TForm1& window) {
    EventLogView* log = ui(window).lbEvents;
    log->setFocus();
    // Typed in one go, as a quick typist's keys come within the search pause.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("Weight"));
    QApplication::sendEvent(log, &typed);
    const QPoint at(120, 3 * log->rowHeight());
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, log->viewport()->mapToGlobal(at));
    QApplication::sendEvent(log->viewport(), &event);
}

// The pointer as the user moves it over the plot, with the buttons and keys held.
void sendMouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers keys) {
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, keys);
    QApplication::sendEvent(view, &event);
}

// Shift-drags over what is shown from one fraction of its width to another (the last third
// unless told), then rests the pointer in it.
void selectSpan(PlotView* view, double fromFraction = 0.66, double toFraction = 1) {
    const QRectF area = view->plotArea();
    const double y = area.center().y();
    const QPointF from(area.left() + area.width() * fromFraction, y);
    const QPointF to(area.left() + area.width() * toFraction, y);
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(view, QEvent::MouseMove, to, Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::ShiftModifier);
    sendMouse(view, QEvent::MouseMove, QPointF(area.left() + area.width() * 0.8, y), Qt::NoButton,
              Qt::NoModifier);
}

void picturePlot(TForm1& window, const Picture& picture) {
    PlotWindow* plot = showPlotWindow(window, [picture](QWidget*, const QString&, const QString&,
                                                        const QString&) { return picture.csv; });
    QObject::connect(plot, &PlotWindow::readingsReady, plot, [plot, picture] {
        if (picture.view != QLatin1String("follow"))
            plot->spanButton(4)->click();
        QTimer::singleShot(kPlotMs, plot, [plot, picture] {
            if (picture.view == QLatin1String("span"))
                selectSpan(plot->view());
            QTimer::singleShot(kPlotMs, plot, [plot, picture] {
                if (!picture.csv.isEmpty()) {
                    plot->menu()->saveSpan();
                    std::printf("%s\n", qPrintable(plot->statisticsLine()->text()));
                }
                QApplication::exit(plot->grab().save(picture.file) ? 0 : 1);
            });
        });
    });
}

void pictureRecording(TForm1& window, const Picture& picture) {
    PlotWindow* plot = openRecordings(window, &window, {picture.recording});
    if (!plot) {
        QApplication::exit(1);
        return;
    }
    // Its readings are all there once it opens.
    QTimer::singleShot(kPlotMs, plot, [plot, picture] {
        // Within the second day's load.
        selectSpan(plot->view(), 0.7, 0.92);
        QTimer::singleShot(kPlotMs, plot, [plot, picture] {
            QApplication::exit(plot->grab().save(picture.file) ? 0 : 1);
        });
    });
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3 || (argc > 3 && QByteArray(argv[3]) == "plot" && argc < 6) ||
        (argc > 3 && QByteArray(argv[3]) == "recording" && argc < 5)) {
        std::fprintf(stderr, "usage: window-snapshot PORT FILE.png [menu | plot "
                             "follow|all|span SECONDS [SPAN.csv] | recording FILE.log]\n");
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[1]);
    Picture picture;
    picture.file = QString::fromLocal8Bit(argv[2]);
    picture.mode = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (picture.mode == QLatin1String("plot")) {
        picture.view = QString::fromLocal8Bit(argv[4]);
        picture.seconds = QByteArray(argv[5]).toInt();
        picture.csv = argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString();
    }
    if (picture.mode == QLatin1String("recording"))
        picture.recording = QString::fromLocal8Bit(argv[4]);
    return runTerminal(argc, argv, [port, picture](TForm1& window) {
        if (!picture.recording.isEmpty()) {
            pictureRecording(window, picture);
            return;
        }
        ui(window).cbPort->setEditText(port);
        window.btnConnectClick();
        const int readingsMs = picture.seconds > 0 ? picture.seconds * 1000 : kReadingsMs;
        QTimer::singleShot(readingsMs, &window, [&window, picture] {
            if (picture.mode == QLatin1String("plot")) {
                picturePlot(window, picture);
                return;
            }
            if (picture.mode != QLatin1String("menu")) {
                QApplication::exit(window.grab().save(picture.file) ? 0 : 1);
                return;
            }
            openLogMenu(window);
            QTimer::singleShot(kMenuMs, &window, [&window, picture] {
                QApplication::exit(windowWithMenu(window).save(picture.file) ? 0 : 1);
            });
        });
    });
}
