// scale-simulator: a weighing device on a pseudo-terminal, for trying the terminal
// without a board. It prints the port to type into the terminal's port box, then each
// command it receives. Lines on its standard input change what it weighs: "load G",
// "noise G" and "drift G", as the options of the same names.

#include "tools/scale_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cmath>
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

// What each option and each line of the standard input sets.
struct Setting {
    QString name;
    QString help;
    void (ScaleSimulator::*set)(double);
};

const Setting kSettings[] = {
    {QStringLiteral("load"), QStringLiteral("Grams on the scale (12.3)."),
     &ScaleSimulator::setLoad},
    {QStringLiteral("noise"), QStringLiteral("Standard deviation of the noise, in grams (0.05)."),
     &ScaleSimulator::setNoise},
    {QStringLiteral("drift"), QStringLiteral("Creep in grams a minute (0)."),
     &ScaleSimulator::setDrift},
};

// Sets what the words name, "load G", "noise G" or "drift G"; false when they name none
// of these with a number.
bool set(ScaleSimulator& scale, const QList<QByteArray>& words) {
    bool isNumber = false;
    const double grams = words.size() == 2 ? words[1].toDouble(&isNumber) : 0;
    for (const Setting& setting : kSettings) {
        if (words[0] == setting.name.toLatin1() && isNumber && std::isfinite(grams)) {
            (scale.*setting.set)(grams);
            return true;
        }
    }
    return false;
}

// Obeys a line of the standard input and says what it did, or why not.
void obeyLine(ScaleSimulator& scale, const QByteArray& line) {
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() == 1 && words[0].isEmpty())
        return;
    if (set(scale, words))
        print(QStringLiteral("%1: %2 g")
                  .arg(QString::fromLatin1(words[0]), QString::fromLatin1(words[1])));
    else
        std::fprintf(stderr, "scale-simulator: expected load G, noise G or drift G, not: %s\n",
                     line.simplified().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "A weighing device on a pseudo-terminal: prints a reading about ten times a second "
        "and obeys t (tare), c (calibrate) and s (work).\n"
        "Lines on the standard input change what it weighs as it runs:\n"
        "  load G   puts G grams on the scale; the reading settles there\n"
        "  noise G  sets the standard deviation of the noise to G grams\n"
        "  drift G  makes the reading creep by G grams a minute"));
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
    for (const Setting& setting : kSettings)
        options.addOption(QCommandLineOption(setting.name, setting.help, QStringLiteral("G")));
    options.process(app);

    ScaleSimulator::Options settings;
    settings.intervalMs = std::max(1, options.value(interval).toInt());
    settings.flood = options.isSet(flood);
    settings.greetOnOpen = options.isSet(greet);
    ScaleSimulator scale(settings);
    for (const Setting& setting : kSettings) {
        if (options.isSet(setting.name) &&
            !set(scale, {setting.name.toLatin1(), options.value(setting.name).toLatin1()})) {
            std::fprintf(stderr, "scale-simulator: --%s takes a number of grams\n",
                         qPrintable(setting.name));
            return 2;
        }
    }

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

    // What the standard input says, line by line; at its end, nothing more.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray partialLine;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char bytes[4096];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        partialLine.append(bytes, got);
        for (qsizetype end; (end = partialLine.indexOf('\n')) >= 0; partialLine.remove(0, end + 1))
            obeyLine(scale, partialLine.first(end));
    });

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
