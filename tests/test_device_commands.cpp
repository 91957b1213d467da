#include "link/line_settings.h"
#include "link/serial_link.h"
#include "platform/com_error.h"
#include "tests/support/form_controls.h"
#include "tests/support/paced_device.h"
#include "tests/support/window_fixture.h"
#include "tools/pseudo_terminal.h"
#include "window/error_report.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <thread>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A window connected to a pseudo-terminal whose device side the test reads.
struct Connected {
    Connected() {
        ui(form).cbPort->setEditText(device.slavePath());
        QTest::mouseClick(ui(form).btnConnect, Qt::LeftButton);
    }
    // The device stops reading; a command waits for it for timeoutMs.
    void stopReading(int timeoutMs) {
        form.link().port().Timeouts.WriteTotalMultiplier = 0;
        form.link().port().Timeouts.WriteTotalConstant = timeoutMs;
        QVERIFY(device.fillLine() > 0);
    }
    // What the device has received once the line has been quiet a moment.
    QByteArray received() {
        QByteArray bytes;
        QTest::qWait(50);
        bytes += device.readAvailable();
        return bytes;
    }
    PseudoTerminal device;
    TestWindow test;
    TForm1& form = test.window;
};

QPushButton* button(TForm1& form, const QString& name) {
    return form.findChild<QPushButton*>(name);
}

const QString kWriteError = withFullStop(ComText::writeFailed);

// What the device reads until it has count bytes, for at most ten seconds.
QByteArray readAtLeast(PseudoTerminal& device, qsizetype count) {
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (bytes.size() < count && clock.elapsed() < 10'000) {
        pollfd readable{device.masterFd(), POLLIN, 0};
        ::poll(&readable, 1, 10);
        bytes += device.readAvailable();
    }
    return bytes;
}

// How many bytes wait for the device to read them.
int waitingAt(const PseudoTerminal& device) {
    int count = -1;
    ::ioctl(device.masterFd(), FIONREAD, &count);
    return count;
}

} // namespace

class TestDeviceCommands : public QObject {
    Q_OBJECT

private slots:
    void commandButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("tare") << "btnT" << QByteArray("\x74\x0d");
        QTest::newRow("calibrate") << "btnC" << QByteArray("\x63\x0d");
        QTest::newRow("work is s, not w") << "btnW" << QByteArray("\x73\x0d");
    }

    void commandButtons() {
        QFETCH(QString, button);
        QFETCH(QByteArray, bytes);
        ErrorBoxes boxes;
        Connected line;
        QTest::mouseClick(::button(line.form, button), Qt::LeftButton);
        QCOMPARE(line.received(), bytes);
        QCOMPARE(line.form.eventLog().size(), 1);
        QVERIFY(boxes.seen.isEmpty());
    }

    void typedCommand_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("as typed, then CR") << "tare 5" << QByteArray("tare 5\r");
        QTest::newRow("not trimmed") << " c " << QByteArray(" c \r");
        QTest::newRow("blanks alone are sent") << "   " << QByteArray("   \r");
        QTest::newRow("in the locale's encoding")
            << QStringLiteral("вес") << QByteArray("\xd0\xb2\xd0\xb5\xd1\x81\r");
        QTest::newRow("a lone surrogate is sent, not held back")
            << QString(QChar(0xd800)) << QByteArray("\xef\xbf\xbd\r");
        QTest::newRow("empty sends nothing") << "" << QByteArray();
    }

    void typedCommand() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, bytes);
        ErrorBoxes boxes;
        Connected line;
        // Typed text may hold what no key of a test keyboard makes.
        ui(line.form).Edit1->setText(typed);
        QTest::mouseClick(ui(line.form).btnSend, Qt::LeftButton);
        QCOMPARE(line.received(), bytes);
        QCOMPARE(ui(line.form).Edit1->text(), QString());
        QVERIFY(boxes.seen.isEmpty());
    }

    void enterInTheBoxSendsNothing() {
        Connected line;
        QTest::keyClicks(ui(line.form).Edit1, QStringLiteral("t"));
        QTest::keyClick(ui(line.form).Edit1, Qt::Key_Return);
        QCOMPARE(line.received(), QByteArray());
        QCOMPARE(ui(line.form).Edit1->text(), QStringLiteral("t"));
    }

    void commandsWithoutALink_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("disconnectFirst");
        for (const char* name : {"btnT", "btnC", "btnW", "btnSend"}) {
            QTest::addRow("%s before connecting", name) << name << false;
            QTest::addRow("%s after disconnecting", name) << name << true;
        }
    }

    // Every command without a link is a write error; the typed text stays.
    void commandsWithoutALink() {
        QFETCH(QString, button);
        QFETCH(bool, disconnectFirst);
        ErrorBoxes boxes;
        PseudoTerminal device;
        TestWindow test;
        TForm1& form = test.window;
        if (disconnectFirst) {
            ui(form).cbPort->setEditText(device.slavePath());
            QTest::mouseClick(ui(form).btnConnect, Qt::LeftButton);
            QTest::mouseClick(ui(form).btnDisconnect, Qt::LeftButton);
        }
        QTest::keyClicks(ui(form).Edit1, QStringLiteral("tare 5"));
        QTest::mouseClick(::button(form, button), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{kWriteError});
        QCOMPARE(ui(form).Edit1->text(), QStringLiteral("tare 5"));
        QCOMPARE(device.readAvailable(), QByteArray());
    }

    // A device that has stopped reading holds a command for its time-out (100 ms a byte
    // plus 1000 ms), and not for as long again; a command it did not take is a write error,
    // and typed text stays in the box. Once the device reads again commands go through.
    void deviceThatStoppedReading() {
        ErrorBoxes boxes;
        Connected line;
        TForm1& form = line.form;
        QVERIFY(line.device.fillLine() > 0);

        QElapsedTimer clock;
        qint64 heldMs = 0;
        boxes.whileOpen = [&] {
            heldMs = clock.elapsed();
        };
        clock.start();
        QTest::mouseClick(ui(form).btnT, Qt::LeftButton);
        boxes.whileOpen = nullptr;
        QVERIFY2(heldMs >= 1200 && heldMs < 2 * 1200, qPrintable(QString::number(heldMs)));
        QCOMPARE(boxes.texts(), QStringList{kWriteError});
        // The failed command took what waited for the device with it.
        QVERIFY(line.device.fillLine() > 0);
        ui(form).Edit1->setText(QStringLiteral("tare 5"));
        QTest::mouseClick(ui(form).btnSend, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{kWriteError, kWriteError}));
        QCOMPARE(ui(form).Edit1->text(), QStringLiteral("tare 5"));

        QTest::mouseClick(ui(form).btnClear, Qt::LeftButton);
        QCOMPARE(form.eventLog().size(), 0);
        QTRY_VERIFY(line.device.readAvailable().isEmpty());
        QTest::mouseClick(ui(form).btnC, Qt::LeftButton);
        QCOMPARE(line.received(), QByteArray("c\r"));
    }

    // While a command waits for a device that has stopped reading, the readings it sends
    // meanwhile reach the log as they would without the wait: each an entry of its own, at
    // the time it came, not all at once when the command gives up.
    void readingsWhileACommandWaits() {
        ErrorBoxes boxes;
        Connected line;
        TForm1& form = line.form;
        line.stopReading(1500);
        const QByteArray reading("Weight: 12.3 g\r\n");
        constexpr int kReadings = 6;
        constexpr std::chrono::milliseconds kApart{200};
        PacedReadings board(line.device, reading, kReadings, kApart);
        QTest::mouseClick(ui(form).btnT, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{kWriteError});
        const QList<qint64>& sentAt = board.sentAt();
        QTRY_COMPARE(form.eventLog().size(), 1 + kReadings);
        for (int i = 0; i < kReadings; ++i) {
            QCOMPARE(form.eventLog().at(1 + i), QString::fromLatin1(reading));
            const qint64 at = form.eventLog().receivedAt(1 + i);
            QVERIFY2(at >= sentAt[i] && at < sentAt[i] + kApart.count(),
                     qPrintable(QStringLiteral("reading %1 sent at %2, logged at %3")
                                    .arg(i)
                                    .arg(sentAt[i])
                                    .arg(at)));
        }
    }

    // A long command the device took only part of before its time ran out is not sent
    // later: once the device reads again nothing of it comes, and the same command sent
    // again arrives once, whole.
    void aCommandThatTimedOutIsNotSentLater() {
        ErrorBoxes boxes;
        Connected line;
        TForm1& form = line.form;
        // The device has stopped reading, then takes one look at the line, which leaves
        // room for part of a long command once the system has moved bytes on.
        line.stopReading(100);
        const int full = waitingAt(line.device);
        char look[4096];
        QVERIFY(::read(line.device.masterFd(), look, sizeof look) > 0);
        QTRY_COMPARE(waitingAt(line.device), full);

        const QString command = QStringLiteral("ABCDEFG").repeated(2000);
        ui(form).Edit1->setText(command);
        QTest::mouseClick(ui(form).btnSend, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{kWriteError});
        QCOMPARE(ui(form).Edit1->text(), command);
        QByteArray later;
        for (QByteArray got; !(got = line.received()).isEmpty();)
            later += got;
        QVERIFY2(!later.contains('A'), qPrintable(QString::number(later.count('A'))));

        // The device reads again, as fast as the command comes.
        configureLink(form.link().port());
        QByteArray sent;
        std::thread device([&] { sent = readAtLeast(line.device, command.size() + 1); });
        QTest::mouseClick(ui(form).btnSend, Qt::LeftButton);
        device.join();
        QCOMPARE(boxes.texts(), QStringList{kWriteError});
        QCOMPARE(sent, command.toLatin1() + '\r');
        QCOMPARE(line.received(), QByteArray());
    }
};

QTEST_MAIN(TestDeviceCommands)
#include "test_device_commands.moc"
