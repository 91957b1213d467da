/*
 * Drives the main window as a user and a serial device would, then compares its buttons, log
 * entries, readout and error boxes with what is expected. Each test builds its own window and
 * shares no state with the others. Text reaches the log by two routes: over a pseudo terminal or
 * simulated scale after a click on the connect button, or through receive() where no port is
 * needed. The device is declared before the window, so it outlives the window's use of the port.
 * Connecting logs a message of its own first, which tests of device text have to allow for.
 */
#include "link/serial_link.h"
#include "platform/com_error.h"
#include "tests/support/button_states.h"
#include "tests/support/form_controls.h"
#include "tests/support/window_fixture.h"
#include "tools/pseudo_terminal.h"
#include "tools/scale_simulator.h"
#include "window/error_report.h"
#include "window/event_log_view.h"
#include "window/port_box.h"
#include "window/weight_readout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// What startState expects of one control, in the order Tab visits them.
struct Control {
    // The object name given to findChild, and also the message when a check fails, which is why it
    // is a plain C string.
    const char* name;
    // Left, top, width and height within the parent, so {8, 421, 81, 25} ends just before x = 89
    // and y = 446.
    QRect place;
    // Compared for push buttons only; the texts of the port box and the edit field are checked
    // after the loop.
    QString caption;
};

// Returns the label's text untouched, so a reading sent with a line ending is compared with "\r\n"
// still on it.
QString readout(TForm1& form) {
    return ui(form).Label1->text();
}

// Copies the entries oldest first with their line endings. After a connect, row 0 is the connect
// message.
QStringList logEntries(TForm1& form) {
    QStringList entries;
    for (qsizetype row = 0; row < form.eventLog().size(); ++row)
        entries.append(form.eventLog().at(row));
    return entries;
}

// The next control of the window that Tab reaches; the parts inside a control don't count.
QWidget* nextTabStop(QWidget* control) {
    QWidget* next = control;
    do
        next = next->nextInFocusChain();
    // The focus chain is a ring, so the search ends at the starting control at the latest,
    // provided that control itself takes Tab focus. Comparing parents skips inner widgets such as
    // the line edit of a combo box, whose parent is the combo box and not the window.
    while (!(next->focusPolicy() & Qt::TabFocus) ||
           next->parentWidget() != control->parentWidget());
    return next;
}

// The press and release are handled before this returns, so callers can check the outcome, an
// error box included, on the next line.
void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Lets ButtonStates be a column of a test's data table. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ButtonStates)

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void startState() {
        TestWindow test;
        TForm1& form = test.window;
        form.show();
        // The focus check at the end needs an active window: without one
        // QApplication::focusWidget() gives null.
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QCOMPARE(form.windowTitle(), QStringLiteral("Arduino HX711 terminal"));
        QCOMPARE(form.size(), QSize(319, 480));
        // Equal minimum and maximum sizes mean the user can't resize the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));

        // The order of the rows is itself tested: each control must be the next Tab stop after the
        // one above it. Moving a row breaks the test even if its values are right.
        const QList<Control> controls{
            {"btnConnect", {173, 16, 66, 25}, "Connect"},
            {"btnDisconnect", {245, 16, 66, 25}, "Disconnect"},
            {"lbEvents", {6, 109, 305, 306}, {}},
            {"cbPort", {8, 16, 159, 23}, "cbPort"},
            {"btnT", {8, 421, 81, 25}, "send \"t (tare)\""},
            {"btnC", {95, 421, 106, 25}, "send \"c (calibrate)\""},
            {"btnW", {207, 421, 106, 25}, "send \"s (work)\""},
            {"Edit1", {8, 452, 193, 23}, ""},
            {"btnSend", {207, 452, 66, 25}, "send -->"},
            {"btnClear", {221, 47, 90, 23}, "Clear  Log"},
            {"btnRecet", {8, 45, 97, 25}, "Reset Arduiono"},
        };
        QWidget* previous = nullptr;
        for (const Control& control : controls) {
            auto* widget = form.findChild<QWidget*>(QString::fromLatin1(control.name));
            // A failed check returns from the test, so the null pointer is not used below.
            QVERIFY2(widget, control.name);
            QCOMPARE(widget->geometry(), control.place);
            QVERIFY2(widget->isEnabled(), control.name);
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                QCOMPARE(button->text(), control.caption);
                QVERIFY(!button->isDefault() && !button->autoDefault());
                // The caption fits its button in whatever face stands in for the design's.
                QStyleOptionButton option;
                // Takes the button's size, state and font, from which the style works out the room
                // left for the caption inside its borders.
                option.initFrom(button);
                option.text = button->text();
                const QRect inside =
                    button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= inside.width(),
                         control.name);
            }
            // The first control has no predecessor; the step from the last one back to the first
            // is not checked.
            if (previous)
                QCOMPARE(nextTabStop(previous), widget);
            previous = widget;
        }
        // The box shows a text although its list is empty. Pressing connect now would try to open
        // a port called "cbPort", which openErrorsInTheBox relies on.
        QCOMPARE(ui(form).cbPort->currentText(), QStringLiteral("cbPort"));
        QCOMPARE(ui(form).cbPort->count(), 0);
        QCOMPARE(ui(form).Edit1->text(), QString());
        QCOMPARE(form.eventLog().size(), 0);
        QCOMPARE(readout(form), QStringLiteral("0.0 g"));
        QCOMPARE(ui(form).Label1->pos(), QPoint(8, 71));
        QCOMPARE(ui(form).Label1->font().bold(), true);
        QCOMPARE(ui(form).Label1->font().pixelSize(), 24);
        QCOMPARE(ui(form).Label1->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QCOMPARE(form.font().pixelSize(), 12);
        QCOMPARE(QApplication::focusWidget(), ui(form).btnConnect);
        QVERIFY(!form.link().port().isOpen());
    }

    // Centred on the rectangle of all screens, never left of or above its corner.
    void placedOnTheDesktop() {
        TestWindow test;
        test.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&test.window));
        // Starts as a null rectangle; uniting that with the first screen's gives just the first
        // screen's.
        QRect desktop;
        for (const QScreen* screen : QGuiApplication::screens())
            desktop |= screen->geometry();
        const QRect frame = test.window.frameGeometry();
        // Each half is rounded down by itself: a desktop 1920 wide at 0 and a frame 325 wide give
        // 960 - 162 = 798, where halving the difference would give 797. A frame wider than the
        // desktop would start left of it, and the maximum then holds it at the edge.
        QCOMPARE(frame.left(), std::max(desktop.left(),
                                        desktop.left() + desktop.width() / 2 - frame.width() / 2));
        QCOMPARE(frame.top(), std::max(desktop.top(),
                                       desktop.top() + desktop.height() / 2 - frame.height() / 2));
    }

    // A scratch folder stands in for the system's list of ports: each port is a subfolder holding
    // a link named "device".
    void portListFilledAtCreation() {
        QTemporaryDir tty;
        for (const char* name : {"COM3", "COM10", "COM4"}) {
            QDir(tty.path()).mkpath(QString::fromLatin1(name));
            QFile::link(tty.path(), tty.filePath(QString::fromLatin1(name) + "/device"));
        }
        TForm1 form({tty.path()});
        // The names are ordered as text, so "COM10" comes before "COM3" because '1' sorts before
        // '3'. The first of them becomes the box's text.
        QCOMPARE(ui(form).cbPort->currentText(), QStringLiteral("COM10"));
        QStringList names;
        for (int i = 0; i < ui(form).cbPort->count(); ++i)
            names.append(ui(form).cbPort->itemText(i));
        QCOMPARE(names, (QStringList{"COM10", "COM3", "COM4"}));
    }

    // A board plugged in after start is listed when the list drops down; the text stays,
    // and a list that can't be read then keeps the old one and shows nothing.
    void portListReadAgainOnDropDown() {
        ErrorBoxes boxes;
        QTemporaryDir tty;
        // Adds one port to the scratch folder in the form portListFilledAtCreation uses; the
        // window is not told of it.
        const auto plugIn = [&](const QString& name) {
            QDir(tty.path()).mkpath(name);
            QFile::link(tty.path(), tty.filePath(name + "/device"));
        };
        plugIn(QStringLiteral("ttyUSB0"));
        TForm1 form({tty.path()});
        form.show();
        // A text that matches no port, so a refill that selected an item would be noticed.
        ui(form).cbPort->setEditText(QStringLiteral("typed"));
        plugIn(QStringLiteral("ttyACM0"));
        // Opening the list is what reads the ports again, so it can be closed at once.
        ui(form).cbPort->showPopup();
        ui(form).cbPort->hidePopup();
        QCOMPARE(ui(form).cbPort->count(), 2);
        // The new port comes first, sorted before "ttyUSB0", and not at the end as a list merely
        // added to would have it.
        QCOMPARE(ui(form).cbPort->itemText(0), QStringLiteral("ttyACM0"));
        QCOMPARE(ui(form).cbPort->currentText(), QStringLiteral("typed"));

        // With its folder gone the list can't be read, and both ports found before must still be
        // offered.
        QVERIFY(QDir(tty.path()).removeRecursively());
        ui(form).cbPort->showPopup();
        ui(form).cbPort->hidePopup();
        QCOMPARE(ui(form).cbPort->count(), 2);
        QCOMPARE(ui(form).cbPort->currentText(), QStringLiteral("typed"));
        // The same failure does raise a box while the window is being created, as
        // unreadablePortListIsReportedFirst shows; here it stays silent.
        QVERIFY(boxes.seen.isEmpty());
    }

    // An unreadable port list is reported before the window shows; it then opens as usual.
    void unreadablePortListIsReportedFirst() {
        // Has to exist before the window, whose constructor is what raises the box.
        ErrorBoxes boxes;
        QTemporaryDir scratch;
        TForm1 form({scratch.filePath(QStringLiteral("missing"))});
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Ошибка обращения к системному реестру.")});
        // Whether the window was visible is noted while the box is open; asking the window now
        // would not tell what was so then.
        QVERIFY(!boxes.seen.first().windowShown);
        QCOMPARE(ui(form).cbPort->count(), 0);
        QCOMPARE(ui(form).cbPort->currentText(), QStringLiteral("cbPort"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    // A reset connects again, so it adds a connect message of its own: connect then reset logs
    // two. The two failures end differently: a failed connect leaves the buttons as at the start,
    // a reset whose reconnect fails leaves them as after a disconnect.
    void connectionStates_data() {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<bool>("portExists");
        QTest::addColumn<ButtonStates>("states");
        QTest::addColumn<int>("connectMessages");
        QTest::addColumn<bool>("open");
        QTest::newRow("connect") << QStringList{"connect"} << true << kConnected << 1 << true;
        QTest::newRow("connect, disconnect")
            << QStringList{"connect", "disconnect"} << true << kDisconnected << 1 << false;
        QTest::newRow("disconnect at start")
            << QStringList{"disconnect"} << true << kDisconnected << 0 << false;
        QTest::newRow("reset while connected")
            << QStringList{"connect", "reset"} << true << kConnected << 2 << true;
        QTest::newRow("reset while disconnected")
            << QStringList{"connect", "disconnect", "reset"} << true << kConnected << 2 << true;
        QTest::newRow("reset at start") << QStringList{"reset"} << true << kConnected << 1 << true;
        QTest::newRow("failed connect") << QStringList{"connect"} << false << kStart << 0 << false;
        QTest::newRow("reset whose reconnect fails")
            << QStringList{"reset"} << false << kDisconnected << 0 << false;
    }

    // Presses the buttons of the row in order and checks the state after the last one. The pseudo
    // terminal sends nothing by itself, so the log holds connect messages alone.
    void connectionStates() {
        QFETCH(QStringList, presses);
        QFETCH(bool, portExists);
        QFETCH(ButtonStates, states);
        QFETCH(int, connectMessages);
        QFETCH(bool, open);
        ErrorBoxes boxes;
        PseudoTerminal device;
        TestWindow test;
        TForm1& form = test.window;
        // The missing port is a path in a scratch folder, so it can't match a device of the
        // machine running the test.
        const QString port =
            portExists ? device.slavePath() : test.noPorts.filePath(QStringLiteral("gone"));
        ui(form).cbPort->setEditText(port);
        for (const QString& press : presses) {
            QElapsedTimer clock;
            clock.start();
            // Any word other than "connect" and "disconnect" presses reset.
            click(press == "connect"      ? ui(form).btnConnect
                  : press == "disconnect" ? ui(form).btnDisconnect
                                          : ui(form).btnRecet);
            // The pause of a reset runs inside the click, so the time the click took must include
            // it.
            if (press == "reset")
                QVERIFY(clock.elapsed() >= 300);
        }
        QCOMPARE(buttonStates(form), states);
        QCOMPARE(form.link().port().isOpen(), open);
        // DTR goes with the port: on after a connect or a reset that succeeds, off once the port
        // is closed.
        QCOMPARE(form.link().port().isDtrOn(), open);
        // Builds a list of that many equal entries, and an empty one for 0, so this checks the
        // whole log and not just its count.
        QCOMPARE(logEntries(form), QStringList(connectMessages, kConnectMessage + port));
        for (qsizetype entry = 0; entry < form.eventLog().size(); ++entry) {
            QCOMPARE(form.eventLog().kind(entry), EntryKind::Connect);
            QCOMPARE(form.eventLog().connectPort(entry), port);
        }
        // The rows without a port press one button each, hence exactly one box.
        QCOMPARE(boxes.texts(),
                 portExists ? QStringList() : QStringList{withFullStop(ComText::noSuchPort)});
    }

    void openErrorsInTheBox_data() {
        QTest::addColumn<bool>("heldElsewhere");
        QTest::addColumn<QString>("text");
        QTest::newRow("the text cbPort: no such port")
            << false << QStringLiteral("Попытка открыть несуществующий COM-порт.");
        QTest::newRow("held by another program")
            << true << QStringLiteral("Порт занят другой программой.");
    }

    void openErrorsInTheBox() {
        QFETCH(bool, heldElsewhere);
        QFETCH(QString, text);
        ErrorBoxes boxes;
        PseudoTerminal device;
        // Plays the other program. A flock belongs to one opening of the file, so the window's own
        // opening conflicts with it even within one process. O_NOCTTY keeps the terminal from
        // becoming the test's controlling one.
        const int holder = ::open(QFile::encodeName(device.slavePath()), O_RDWR | O_NOCTTY);
        QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX) == 0);
        TestWindow test;
        TForm1& form = test.window;
        // The other row leaves the text "cbPort" in the box, so it never touches the locked
        // device.
        if (heldElsewhere)
            ui(form).cbPort->setEditText(device.slavePath());
        // The holder must still be open during this click, as closing it gives up the lock.
        click(ui(form).btnConnect);
        ::close(holder);

        QCOMPARE(boxes.seen.size(), 1);
        const ErrorBoxes::Seen& box = boxes.seen.first();
        QCOMPARE(box.text, text);
        QCOMPARE(box.title, applicationTitle(QCoreApplication::applicationFilePath()));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        // A failed open leaves buttons and log as they were, with no connect message for a port
        // that didn't open.
        QCOMPARE(buttonStates(form), kStart);
        QCOMPARE(form.eventLog().size(), 0);
    }

    // Each row gives the pieces written to the device, the entries expected after the connect
    // message, and the final readout. "0.0 g" as the readout means no piece changed it.
    void receivedPieces_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a reading") << QList<QByteArray>{"Weight: 1.0 g\r\n"}
                                   << QStringList{"Weight: 1.0 g\r\n"} << "Weight: 1.0 g\r\n";
        QTest::newRow("two readings, two entries")
            << QList<QByteArray>{"Weight: 1.0 g\r\n", "Weight: 2.0 g\r\n"}
            << QStringList{"Weight: 1.0 g\r\n", "Weight: 2.0 g\r\n"} << "Weight: 2.0 g\r\n";
        QTest::newRow("marker in the middle")
            << QList<QByteArray>{"Status ok Weight: 3 kg"} << QStringList{"Status ok Weight: 3 kg"}
            << "Status ok Weight: 3 kg";
        QTest::newRow("lower case is no reading")
            << QList<QByteArray>{"weight: 4 g"} << QStringList{"weight: 4 g"} << "0.0 g";
        QTest::newRow("capitals are no reading")
            << QList<QByteArray>{"WEIGHT: 4 g"} << QStringList{"WEIGHT: 4 g"} << "0.0 g";
        // Each piece is searched for the marker alone; two halves in neighbouring pieces are not
        // joined.
        QTest::newRow("marker split across pieces")
            << QList<QByteArray>{"Wei", "ght: 5 g"} << QStringList{"Wei", "ght: 5 g"} << "0.0 g";
        // The length is given because a plain literal would end at the NUL: 1 byte for it and 11
        // for the text make 12. The readout turns empty and does not stay at "0.0 g": the marker
        // counts even where the NUL cuts its text away.
        QTest::newRow("NUL before the marker")
            << QList<QByteArray>{QByteArray("\0Weight: 5 g", 12)} << QStringList{""} << "";
        QTest::newRow("NUL after the marker")
            << QList<QByteArray>{QByteArray("Weight: 6 g\0junk", 16)} << QStringList{"Weight: 6 g"}
            << "Weight: 6 g";
        // The entry keeps the whole piece, while the readout takes only the line with the marker,
        // line ending included.
        QTest::newRow("a message and the next reading in one piece")
            << QList<QByteArray>{"Tare done\r\nWeight: 0.0 g\r\n"}
            << QStringList{"Tare done\r\nWeight: 0.0 g\r\n"} << "Weight: 0.0 g\r\n";
        QTest::newRow("the greeting and the first reading in one piece")
            << QList<QByteArray>{"HX711 scale ready\r\nWeight: 12.3 g\r\n"}
            << QStringList{"HX711 scale ready\r\nWeight: 12.3 g\r\n"} << "Weight: 12.3 g\r\n";
        // The unfinished "Wei" stays in the entry but out of the readout, which shows the last
        // line that holds the whole marker.
        QTest::newRow("several readings in one piece, the newest shown")
            << QList<QByteArray>{"Weight: 1 g\r\nWeight: 2 g\r\nWei"}
            << QStringList{"Weight: 1 g\r\nWeight: 2 g\r\nWei"} << "Weight: 2 g\r\n";
        QTest::newRow("a NUL in the newest reading's line")
            << QList<QByteArray>{QByteArray("ok\r\nWeight: 9 g\0junk\r\n", 22)}
            << QStringList{"ok\r\nWeight: 9 g"} << "Weight: 9 g";
        QTest::newRow("the marker after a NUL, on a later line")
            << QList<QByteArray>{QByteArray("ok\r\n\0Weight: 2 g", 16)} << QStringList{"ok\r\n"}
            << "";
        // One piece becomes two entries: the NUL drops "junk" and its line ending, and a new entry
        // starts at the next line. The length is 13 + 1 + 4 + 2 + 15 = 35.
        QTest::newRow("a NUL costs the rest of its line, not the reading after it")
            << QList<QByteArray>{QByteArray("Weight: 1.0 g\0junk\r\nWeight: 2.0 g\r\n", 35)}
            << QStringList{"Weight: 1.0 g", "Weight: 2.0 g\r\n"} << "Weight: 2.0 g\r\n";
        QTest::newRow("a malformed byte is kept as U+FFFD")
            << QList<QByteArray>{"Weight: 7\xff g"}
            << QStringList{QStringLiteral("Weight: 7\uFFFD g")}
            << QStringLiteral("Weight: 7\uFFFD g");
        // 0xf0 opens a four-byte UTF-8 sequence. The piece is logged with the replacement
        // character at once, without waiting for bytes that may follow.
        QTest::newRow("a sequence cut short at the end is kept as U+FFFD")
            << QList<QByteArray>{"Weight: 8 \xf0"}
            << QStringList{QStringLiteral("Weight: 8 \uFFFD")}
            << QStringLiteral("Weight: 8 \uFFFD");
    }

    // One entry per piece the device sends, cut after a line that holds a NUL; the
    // readout takes pieces that hold the marker.
    void receivedPieces() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, entries);
        QFETCH(QString, shown);
        PseudoTerminal device;
        TestWindow test;
        TForm1& form = test.window;
        ui(form).cbPort->setEditText(device.slavePath());
        click(ui(form).btnConnect);
        for (const QByteArray& piece : pieces) {
            // Waiting for the log to grow before the next write keeps two pieces from being read
            // as one. "Greater than" is used because a piece can give more than one entry.
            const qsizetype before = form.eventLog().size();
            QVERIFY(device.writeAll(piece));
            QTRY_VERIFY(form.eventLog().size() > before);
        }
        // Gives surplus entries time to arrive, so that the comparison below would catch them.
        QTest::qWait(60);
        // Leaves out row 0, the connect message.
        QCOMPARE(logEntries(form).mid(1), entries);
        QCOMPARE(readout(form), shown);
    }

    // The board talks as soon as DTR rises; the connect message is logged before that,
    // so it is always the first entry, and DTR is low while it is logged.
    void connectMessageComesBeforeDtr() {
        ScaleSimulator scale({100, true});
        TestWindow test;
        TForm1& form = test.window;
        QList<bool> dtrWhenLogged;
        // The lambda runs inside the append, so it sees DTR as it is at that moment and not as it
        // is once the click is over.
        connect(&form.eventLog(), &EventLog::appended, this,
                [&] { dtrWhenLogged.append(form.link().port().isDtrOn()); });
        ui(form).cbPort->setEditText(scale.slavePath());
        click(ui(form).btnConnect);
        // Checked before the event loop runs again, so the connect message is the one entry logged
        // so far.
        QCOMPARE(dtrWhenLogged, QList<bool>{false});
        QVERIFY(form.link().port().isDtrOn());
        // Waits until the board has been heard, so that the first row is checked with real traffic
        // behind it.
        QTRY_VERIFY(form.eventLog().size() > 3);
        QCOMPARE(form.eventLog().at(0), kConnectMessage + scale.slavePath());
    }

    // Behind an open error box the log goes on taking what the device sends.
    void logGoesOnBehindAnErrorBox() {
        ScaleSimulator scale({20, false});
        ErrorBoxes boxes;
        TestWindow test;
        TForm1& form = test.window;
        ui(form).cbPort->setEditText(scale.slavePath());
        click(ui(form).btnConnect);
        qsizetype whenOpened = 0;
        qsizetype beforeDismissed = 0;
        // Runs while the box is open. The wait inside it keeps the event loop going, which is what
        // lets the device's data come in.
        boxes.whileOpen = [&] {
            whenOpened = form.eventLog().size();
            QTest::qWait(300);
            beforeDismissed = form.eventLog().size();
        };
        // Returns only once the box is dismissed, so both counts are set by the checks below.
        showErrorBox(&form, QStringLiteral("Ошибка записи в порт"));
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(beforeDismissed > whenOpened,
                 qPrintable(QStringLiteral("%1 then %2").arg(whenOpened).arg(beforeDismissed)));
    }

    // Once the window begins to close nothing more reaches the log, even in a flood.
    void nothingLoggedOnceClosing() {
        ScaleSimulator scale({100, true});
        TestWindow test;
        TForm1& form = test.window;
        form.show();
        ui(form).cbPort->setEditText(scale.slavePath());
        click(ui(form).btnConnect);
        // Makes sure data is flowing at the moment of closing; a silent device would prove
        // nothing.
        QTRY_VERIFY(form.eventLog().size() > 10);
        QVERIFY(form.close());
        const qsizetype atClose = form.eventLog().size();
        QTest::qWait(200);
        QCOMPARE(form.eventLog().size(), atClose);
        QVERIFY(!form.link().port().isOpen());
        // Goes past the port, which is closed by now, to show that the window itself refuses late
        // text.
        receive(form, QStringLiteral("Weight: late"));
        QCOMPARE(form.eventLog().size(), atClose);
    }

    // The connect message is the window's own: a port whose name holds the marker puts it
    // in the readout, greyed, for no reading has come; the first one is green.
    void connectMessageIsNoLiveReading() {
        PseudoTerminal device;
        TestWindow test;
        TForm1& form = test.window;
        form.show();
        // The marker gets into the connect message through the path, by a link named "Weight" that
        // leads to the pseudo terminal.
        const QString port = test.noPorts.filePath(QStringLiteral("Weight"));
        QVERIFY(QFile::link(device.slavePath(), port));
        ui(form).cbPort->setEditText(port);
        click(ui(form).btnConnect);
        QCOMPARE(readout(form), kConnectMessage + port);
        QVERIFY(!ui(form).Label1->isLive());
        // Retried because the label may be repainted only after its state has changed.
        QTRY_VERIFY(!isDrawnGreen(*ui(form).Label1));
        QVERIFY(device.writeAll("Weight: 2 g\r\n"));
        QTRY_COMPARE(readout(form), QStringLiteral("Weight: 2 g\r\n"));
        QTRY_VERIFY(isDrawnGreen(*ui(form).Label1));
    }

    // A readout that grows into the log is covered by it, and what grows past the log
    // shows again below it.
    void logCoversTheReadout() {
        TestWindow test;
        TForm1& form = test.window;
        form.show();
        // Set on the readout itself: the window shows one line of text of each piece in it,
        // so text that reaches below the log comes from no piece; the readout still grows
        // with whatever it holds.
        ui(form).Label1->setText(QStringLiteral("Weight: 1 g\n").repeated(14));
        // Drawn as a live reading is, so that its green can be looked for.
        ui(form).Label1->setLive(true);
        // QRect::bottom() is the last row inside the rectangle: 109 + 306 - 1 = 414, so the first
        // row below the log is 415.
        const int belowTheLog = ui(form).lbEvents->geometry().bottom() + 1;
        QTRY_VERIFY(ui(form).Label1->geometry().bottom() > belowTheLog);
        QCOMPARE(ui(form).Label1->size(), ui(form).Label1->textSize());
        // Of two siblings the later child is drawn on top, so the log must come after the readout.
        QVERIFY(form.children().indexOf(ui(form).lbEvents) >
                form.children().indexOf(ui(form).Label1));

        const QImage window = form.grab().toImage();
        QVERIFY(!showsGreen(window, ui(form).lbEvents->geometry()));
        // The strip between the log and the button row is 421 - 415 = 6 pixels high; green from
        // the readout has to show there.
        QVERIFY(showsGreen(window,
                           QRect(0, belowTheLog, form.width(), ui(form).btnT->y() - belowTheLog)));
    }

    // "Clear  Log" empties the log; the readout keeps the last weight.
    void clearKeepsTheReadout() {
        TestWindow test;
        TForm1& form = test.window;
        receive(form, QStringLiteral("Weight: 8 g"));
        // An entry without the marker, so the log's last entry and the readout differ before the
        // log is cleared.
        receive(form, QStringLiteral("status"));
        click(ui(form).btnClear);
        QCOMPARE(form.eventLog().size(), 0);
        QCOMPARE(readout(form), QStringLiteral("Weight: 8 g"));
    }

    // A log that can take no more refuses before it scrolls or looks for the marker: the
    // received text is not shown, and the connect that can't log its entry is reported
    // with DTR still low.
    void fullLogIsReported() {
        ErrorBoxes boxes;
        PseudoTerminal device;
        // The last value limits the log to a single entry, which "first" takes up.
        TestWindow test(WindowEnvironment{kSystemPortList, kResetPause, 1});
        TForm1& form = test.window;
        receive(form, QStringLiteral("first"));
        receive(form, QStringLiteral("Weight: 9 g"));
        QCOMPARE(form.eventLog().size(), 1);
        QCOMPARE(readout(form), QStringLiteral("0.0 g"));
        // A received piece that is refused raises no box, unlike the connect message below.
        QVERIFY(boxes.seen.isEmpty());

        ui(form).cbPort->setEditText(device.slavePath());
        click(ui(form).btnConnect);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Unable to insert a line.")});
        // The port was opened before the message was refused, so the buttons show a connection
        // although DTR was not raised.
        QCOMPARE(buttonStates(form), kConnected);
        QVERIFY(!form.link().port().isDtrOn());
    }

    // After the user scrolls back, the next entry brings the end into view again.
    void everyAppendScrollsToTheEnd() {
        TestWindow test;
        TForm1& form = test.window;
        form.show();
        // Far more rows than the log can show at once, so that there is something to scroll.
        for (int i = 0; i < 200; ++i)
            receive(form, QStringLiteral("line %1").arg(i));
        EventLogView& log = *ui(form).lbEvents;
        // First visible row plus visible rows equals the number of entries exactly when the last
        // entry is at the bottom of the view.
        QCOMPARE(log.firstVisibleRow() + log.visibleRowCount(), 200);
        log.scrollToRow(0);
        QCOMPARE(log.firstVisibleRow(), 0);
        receive(form, QStringLiteral("line 200"));
        QCOMPARE(log.firstVisibleRow() + log.visibleRowCount(), 201);
    }
};

// Supplies a main() that creates the application and runs each private slot, once per row where a
// slot of the same name ending in _data fills a table. The include below it brings in the
// meta-object code that a Q_OBJECT class defined in a source file needs.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
