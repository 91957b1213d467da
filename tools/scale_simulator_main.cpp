// scale-simulator: a weighing device on a pseudo-terminal, for trying the terminal
// without a board. It prints the port to type into the terminal's port box, then each
// command it receives.

#include "scale_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int stopSocket[2] = {-1, -1};

// Only a write is safe in a signal handler; the event loop does the rest.
void requestStop(int) {
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(stopSocket[1], &byte, 1);
}

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("A weighing device on a pseudo-terminal: prints a reading about ten "
                       "times a second and obeys t (tare), c (calibrate) and s (work)."));
    options.addHelpOption();
    const QCommandLineOption link(
        QStringLiteral("link"), QStringLiteral("Also reach the port through a symlink at <path>."),
        QStringLiteral("path"));
    const QCommandLineOption interval(QStringLiteral("interval"),
                                      QStringLiteral("Milliseconds between readings (100)."),
                                      QStringLiteral("ms"), QStringLiteral("100"));
    const QCommandLineOption flood(QStringLiteral("flood"),
                                   QStringLiteral("Send readings as fast as the port takes them."));
    const QCommandLineOption greet(
        QStringLiteral("greet"),
        QStringLiteral("Restart whenever the port is opened, as an Uno does, and say "
                       "\"HX711 scale ready\" at once."));
    options.addOptions({link, interval, flood, greet});
    options.process(app);

    ScaleSimulator::Options settings;
    settings.intervalMs = std::max(1, options.value(interval).toInt());
    settings.flood = options.isSet(flood);
    settings.greetOnOpen = options.isSet(greet);
    ScaleSimulator scale(settings);

    const QString linkPath = options.value(link);
    if (!linkPath.isEmpty()) {
        // Only a link left by an earlier run is replaced; any other file stays.
        if (QFileInfo(linkPath).isSymLink())
            QFile::remove(linkPath);
        if (!QFile::link(scale.slavePath(), linkPath)) {
            std::fprintf(stderr, "scale-simulator: can't make the link %s\n", qPrintable(linkPath));
            return 1;
        }
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stopSocket) != 0)
        return 1;
    QSocketNotifier stop(stopSocket[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    QObject::connect(&scale, &ScaleSimulator::commandReceived, &app, [](const QByteArray& command) {
        print(QStringLiteral("received: ") + QString::fromLocal8Bit(command));
    });
    print(QStringLiteral("Scale simulator on %1%2")
              .arg(scale.slavePath(),
                   linkPath.isEmpty() ? QString() : QStringLiteral(" (") + linkPath + u')'));

    const int status = app.exec();
    if (!linkPath.isEmpty())
        QFile::remove(linkPath);
    return status;
}
