#pragma once

#include "tools/pseudo_terminal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>

#include <memory>

class QSocketNotifier;
class QTimer;

// A weighing device on a pseudo-terminal, as an Arduino with an HX711 behaves.
//
// While weighing it prints "Weight: 12.3 g" with CR LF every intervalMs: the load on the
// scale, reached with a short settling as a real cell does (a time constant of 300 ms),
// with a creep of drift grams a minute and a noise of the given standard deviation.
// Commands end with CR (or LF): "t" tares, "c" starts a calibration
// dialogue that takes the known mass as the next command, "s" goes back to weighing;
// anything else is answered as unknown. Output is paced like a 9600-baud line, about a
// byte a millisecond, unless flood is set: then readings go out as fast as the
// pseudo-terminal takes them. Bytes that no one reads are lost, as on a real line.
// With greetOnOpen it behaves as a board that restarts whenever its port is opened (an
// Uno's DTR rises on every open): it drops what it was saying, forgets its tare and any
// calibration, and says "HX711 scale ready" at once, paced like the line.
class ScaleSimulator : public QObject {
    Q_OBJECT
public:
    struct Options {
        int intervalMs = 100;
        bool flood = false;
        bool greetOnOpen = false;
        double loadGrams = 12.3;
        double noiseGrams = 0.05;
        double driftGramsPerMinute = 0;
    };

    explicit ScaleSimulator(Options options);
    ~ScaleSimulator() override;

    const QString& slavePath() const { return m_pty.slavePath(); }
    // Every byte the terminal has sent.
    const QByteArray& received() const { return m_received; }
    // The cable is pulled: the terminal's line hangs up and the device goes quiet.
    void unplug();

    // What lies on the scale; the readings move there with a short settling.
    void setLoad(double grams) { m_options.loadGrams = grams; }
    // The standard deviation of the readings' noise.
    void setNoise(double grams) { m_options.noiseGrams = grams; }
    // How far the readings creep a minute, from now on.
    void setDrift(double gramsPerMinute) { m_options.driftGramsPerMinute = gramsPerMinute; }

signals:
    void commandReceived(const QByteArray& command);

private:
    QByteArray nextReading();
    void printReading();
    void say(const QByteArray& line);
    void pace();
    void flood();
    void takeInput();
    void obey(const QByteArray& command);
    void restart();

    PseudoTerminal m_pty;
    Options m_options;
    std::unique_ptr<QTimer> m_readingDue;
    std::unique_ptr<QTimer> m_byteClock;
    std::unique_ptr<QSocketNotifier> m_input;
    std::unique_ptr<QSocketNotifier> m_writable;
    // Told by the system of each open of the port (inotify); -1 without greetOnOpen.
    int m_openWatch = -1;
    std::unique_ptr<QSocketNotifier> m_opened;
    QElapsedTimer m_lineClock;
    qint64 m_bytesPaced = 0;
    QByteArray m_outbox;
    QByteArray m_received;
    QByteArray m_partialCommand;
    QRandomGenerator m_random{711};
    // Since the last reading was made, for the settling and the creep.
    QElapsedTimer m_sinceReading;
    // What the cell reads without its noise, and the creep so far.
    double m_grams = 0;
    double m_creep = 0;
    double m_tare = 0;
    bool m_calibrating = false;
};
