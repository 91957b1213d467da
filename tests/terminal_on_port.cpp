// Test helper: the terminal, connected to the port named by its first argument. With
// "close" as its second argument it closes its window half a second into the
// connection; with "wait" it says "connected" and waits to be told to end; with "send" it
// says "connected", and once a line comes on its standard input says "sending" and sends
// the longest command the box takes; with "save" it saves to the file named by its third
// argument, a save that goes on until it is stopped, says "saving" once its progress
// dialog shows, and once a line comes on its standard input has the window system ask the
// window to close, as its close button does; with "echo" it writes every entry as it
// enters the log, as "Save Log As…" writes it, and says nothing else. As the program ends
// it says how many entries the log held when closing began and at the end.

#include "app/terminal_start.h"
#include "log/log_export.h"
#include "log/log_file_save.h"
#include "tests/support/form_controls.h"
#include "window/event_log_view.h"
#include "window/log_save_progress.h"
#include "window/main_window.h"
#include "window/port_box.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <cstdio>

#include <unistd.h>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Notes the log's length when the window's close begins, however it was asked to close.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(TForm1& window)
        : QObject(&window)
        , m_window(window) {
        window.installEventFilter(this);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            std::printf("entries %lld %lld\n", static_cast<long long>(m_atClose),
                        static_cast<long long>(m_window.eventLog().size()));
            std::fflush(stdout);
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close && m_atClose < 0)
            m_atClose = m_window.eventLog().size();
        return false;
    }

private:
    TForm1& m_window;
    qsizetype m_atClose = -1;
};

// Saves to path, writing until the save is stopped, as a save of a huge log does.
void saveUntilStopped(TForm1& window, const QString& path) {
    QTimer::singleShot(0, &window, [&window, path] {
        auto* shown = new QTimer(&window);
        shown->callOnTimeout(&window, [&window, shown] {
            const auto* progress = window.findChild<QProgressDialog*>();
            if (progress && progress->isVisible()) {
                shown->stop();
                say("saving");
            }
        });
        shown->start(20);
        runWithProgress(&window, QStringLiteral("Saving"), 1,
                        [&](std::atomic<qsizetype>&, const std::atomic<bool>& cancelled) {
                            const auto write = [&](QIODevice& file) {
                                while (!cancelled && file.write("Weight: 1 g\n") > 0)
                                    QThread::msleep(1);
                                return true;
                            };
                            return saveAtomically(path, write, cancelled).outcome ==
                                   LogFileSaved::Saved;
                        });
    });
    auto* told = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
    QObject::connect(told, &QSocketNotifier::activated, &window, [told, &window] {
        told->setEnabled(false);
        QWindowSystemInterface::handleCloseEvent(window.windowHandle());
    });
}

// Writes each entry to standard output as it enters the log, as a log file holds it.
class EntryEcho : public QObject {
public:
    explicit EntryEcho(EventLog& log)
        : QObject(&log) {
        connect(&log, &EventLog::appended, this, [this, &log](qsizetype index) {
            m_lines.resize(0);
            appendLogLines(m_lines, m_times, log.utf8(index, m_scratch), log.receivedAt(index));
            std::fwrite(m_lines.constData(), 1, size_t(m_lines.size()), stdout);
            std::fflush(stdout);
        });
    }

private:
    LocalTimeText m_times;
    QByteArray m_lines;
    QByteArray m_scratch;
};

} // namespace

int main(int argc, char* argv[]) {
    const QString port = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const QString savePath = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    return runTerminal(argc, argv, [port, mode, savePath](TForm1& window) {
        if (mode == "echo")
            new EntryEcho(window.eventLog());
        else
            new CloseWatch(window);
        ui(window).cbPort->setEditText(port);
        window.btnConnectClick();
        if (mode == "echo")
            return;
        if (mode == "wait") {
            say("connected");
            return;
        }
        if (mode == "save") {
            saveUntilStopped(window, savePath);
            return;
        }
        if (mode == "send") {
            say("connected");
            auto* told = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
            QObject::connect(told, &QSocketNotifier::activated, &window, [told, &window] {
                told->setEnabled(false);
                ui(window).Edit1->setText(QString(ui(window).Edit1->maxLength(), u'x'));
                say("sending");
                ui(window).btnSend->click();
            });
            return;
        }
        QTimer::singleShot(500, &window, [&window] {
            say("closing");
            window.close();
        });
    });
}
