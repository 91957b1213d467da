#pragma once

// A serial port open on a pseudo-terminal of the test's own, and what it hands over.

#include "platform/com_error.h"
#include "platform/com_port.h"
#include "tools/pseudo_terminal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

// Every batch a port hands over, when it came, and the receive time the port gave it.
struct Received {
    QList<QByteArray> pieces;
    QList<qint64> atMs;
    // Milliseconds since the epoch, as the port tells them, and the wall clock when each
    // batch came, to compare them with.
    QList<qint64> receivedAt;
    QList<qint64> handedAt;
    QElapsedTimer clock;

    void attach(TBComPort& port) {
        clock.start();
        port.OnRxChar = [this](TBComPort&, const QByteArray& bytes, qint64 at) {
            QVERIFY(!bytes.isEmpty());
            pieces.append(bytes);
            atMs.append(clock.elapsed());
            receivedAt.append(at);
            handedAt.append(QDateTime::currentMSecsSinceEpoch());
        };
    }
    QByteArray all() const { return pieces.join(); }
};

// A port open on a pseudo-terminal of its own, its notifications gathered; its receive
// queue the given size, or the port's own default.
struct OpenLink {
    explicit OpenLink(int inBufSize = ComSettings().InBufSize) {
        received.attach(link);
        link.InBufSize = inBufSize;
        link.SetPort(device.slavePath());
        QVERIFY(link.Open());
    }
    PseudoTerminal device;
    TBComPort link;
    Received received;
};

// Opens link, which must refuse with text, keep the system's reason and stay closed.
inline void expectOpenRefused(TBComPort& link, const QString& text) {
    try {
        link.Open();
        QFAIL("Open succeeded");
    } catch (const EComPort& e) {
        QCOMPARE(e.text(), text);
        QVERIFY2(!e.reason().isEmpty(), "the system's reason is kept");
    }
    QVERIFY(!link.isOpen());
}
