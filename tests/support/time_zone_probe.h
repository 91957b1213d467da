#pragma once

// Runs a program of the tests in a time zone of its own: setting TZ inside a test would
// race the threads that read the environment.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

// The lines that program prints, given arguments, with TZ set to zone; none when it did
// not end.
inline QList<QByteArray> linesInTimeZone(const QString& program, const QByteArray& zone,
                                         const QStringList& arguments) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    probe.setProcessEnvironment(environment);
    probe.start(program, arguments);
    if (!probe.waitForFinished())
        return {};
    return probe.readAllStandardOutput().trimmed().split('\n');
}
