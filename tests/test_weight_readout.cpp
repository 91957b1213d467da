#include "tests/support/button_states.h"
#include "tests/support/form_controls.h"
#include "tests/support/window_fixture.h"
#include "tools/pseudo_terminal.h"
#include "window/accessibility.h"
#include "window/weight_readout.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

namespace {

QSize captionSize(const QFont& font, const QString& text) {
    return QFontMetrics(font).size(Qt::TextShowMnemonic | Qt::TextExpandTabs, text);
}

// Sets the text and lets the readout lay it out, as it does within a frame.
void show(WeightReadout& readout, const QString& text) {
    readout.setText(text);
    QTest::qWait(50);
}

// Counts the paint events the widgets get.
class PaintCounter : public QObject {
public:
    PaintCounter(const QList<QWidget*>& widgets, int& paints)
        : m_paints(paints) {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    int& m_paints;
};

} // namespace

class TestWeightReadout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installAccessibility(); }

    // Drawn as a caption: line breaks make lines, && is one &, a single & only underlines;
    // the readout grows with its text and reads as its whole text to a screen reader.
    void readoutDrawsACaption() {
        WeightReadout readout;
        readout.setFont(QFont(QStringLiteral("Liberation Sans"), 18, QFont::Bold));
        show(readout, QStringLiteral("0.0 g"));
        const QSize oneLine = readout.textSize();
        QCOMPARE(oneLine, captionSize(readout.font(), QStringLiteral("0.0 g")));

        for (const QString& breaks :
             {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")}) {
            show(readout, QStringLiteral("Weight: 1 g") + breaks + QStringLiteral("Weight: 2 g"));
            QCOMPARE(readout.textSize(),
                     captionSize(readout.font(), QStringLiteral("Weight: 1 g\nWeight: 2 g")));
            QVERIFY(readout.textSize().height() > oneLine.height());
        }
        show(readout, QStringLiteral("A && B"));
        QCOMPARE(readout.textSize(), QFontMetrics(readout.font()).size(0, QStringLiteral("A & B")));
        show(readout, QStringLiteral("&Weight"));
        QCOMPARE(readout.textSize(),
                 QFontMetrics(readout.font()).size(0, QStringLiteral("Weight")));

        // A text of many lines is as tall as all of them, though only the first are laid out.
        const QString lines = QStringLiteral("Weight: 1 g\r\n").repeated(100);
        show(readout, lines);
        QCOMPARE(readout.textSize().height(),
                 captionSize(readout.font(), QString(lines).replace("\r\n", "\n")).height());

        show(readout, QStringLiteral("Weight: 3 g\r\n"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&readout);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::StaticText);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Weight: 3 g\r\n"));
        show(readout, QString::fromUtf16(u"Weight\0hidden", 13));
        QCOMPARE(readout.text(), QStringLiteral("Weight"));
    }

    // A steady load prints the same reading again and again: the readout stays as drawn.
    void repeatedReadingDrawsNothing() {
        QWidget window;
        auto* readout = new WeightReadout(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int paints = 0;
        PaintCounter counter({readout}, paints);
        show(*readout, QStringLiteral("Weight: 5 g\r\n"));
        QVERIFY(paints > 0);
        paints = 0;
        show(*readout, QStringLiteral("Weight: 5 g\r\n"));
        show(*readout, QString::fromUtf16(u"Weight: 5 g\r\n\0more", 17));
        QCOMPARE(paints, 0);
        show(*readout, QStringLiteral("Weight: 6 g\r\n"));
        QVERIFY(paints > 0);
    }

    // A reading of many lines reaches under the log and the buttons, which cover it. A new
    // one, longer or shorter, is drawn where the readout shows, and none of the controls
    // that cover it is drawn again for it: a fast board would have them drawn at every
    // reading.
    void readingUnderTheControlsRedrawsNoControl() {
        TestWindow test;
        TForm1& form = test.window;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        show(*ui(form).Label1, QStringLiteral("Weight: 1 g\r\n").repeated(14));
        QVERIFY(ui(form).Label1->geometry().bottom() > ui(form).Edit1->geometry().bottom());
        int readoutPaints = 0;
        int controlPaints = 0;
        PaintCounter readout({ui(form).Label1}, readoutPaints);
        const QList<QWidget*> covering{ui(form).lbEvents, ui(form).lbEvents->viewport(),
                                       ui(form).btnT,     ui(form).btnC,
                                       ui(form).btnW,     ui(form).Edit1,
                                       ui(form).btnSend};
        PaintCounter controls(covering, controlPaints);
        show(*ui(form).Label1, QStringLiteral("Weight: 2 g\r\n").repeated(12));
        show(*ui(form).Label1, QStringLiteral("Weight: 3 g\r\n").repeated(14));
        QVERIFY(readoutPaints > 0);
        QCOMPARE(controlPaints, 0);
    }

    void readingToShow_data() {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one line, its line ending kept") << "Weight: 1.0 g\r\n"
                                                        << "Weight: 1.0 g\r\n";
        QTest::newRow("one line, the marker in the middle") << "Status ok Weight: 3 kg"
                                                            << "Status ok Weight: 3 kg";
        QTest::newRow("one line that ends in several breaks") << "Weight: 1 g\r\n\r\n"
                                                              << "Weight: 1 g\r\n\r\n";
        QTest::newRow("a message and the next reading") << "Tare done\r\nWeight: 0.0 g\r\n"
                                                        << "Weight: 0.0 g\r\n";
        QTest::newRow("the greeting and the first reading")
            << "HX711 scale ready\r\nWeight: 12.3 g\r\n"
            << "Weight: 12.3 g\r\n";
        QTest::newRow("several readings, the newest") << "Weight: 1 g\r\nWeight: 2 g\r\n"
                                                      << "Weight: 2 g\r\n";
        QTest::newRow("a reading and a message after it") << "Weight: 1 g\r\nTare done\r\n"
                                                          << "Weight: 1 g\r\n";
        QTest::newRow("the newest whole reading before one cut short")
            << "Weight: 1 g\r\nWeight: 2 g\r\nWei"
            << "Weight: 2 g\r\n";
        QTest::newRow("the last line, without a line ending") << "Tare done\r\nWeight: 3 g"
                                                              << "Weight: 3 g";
        QTest::newRow("lines that end in LF") << "ok\nWeight: 4 g\nok\n"
                                              << "Weight: 4 g\n";
        QTest::newRow("lines that end in a lone CR") << "ok\rWeight: 5 g\rok"
                                                     << "Weight: 5 g\r";
        QTest::newRow("LF CR ends two lines") << "Weight: 6 g\n\rok"
                                              << "Weight: 6 g\n";
        QTest::newRow("an empty line before the reading") << "\r\nWeight: 7 g\r\n"
                                                          << "Weight: 7 g\r\n";
        QTest::newRow("the piece's own ending stays with its last line")
            << "ok\r\nWeight: 8 g\r\r\n"
            << "Weight: 8 g\r\r\n";
        // The readout then keeps what comes before the NUL.
        QTest::newRow("a NUL within the reading's line")
            << QStringLiteral("ok\r\nWeight: 9 g\0junk\r\n")
            << QStringLiteral("Weight: 9 g\0junk\r\n");
        QTest::newRow("the marker after a NUL, on a later line")
            << QStringLiteral("Weight: 1 g\r\n\0Weight: 2 g") << QStringLiteral("\0Weight: 2 g");
    }

    // A piece of one line is shown whole; of a piece of several lines, the last line that
    // holds the marker, as it would be shown had it come alone.
    void readingToShow() {
        QFETCH(QString, piece);
        QFETCH(QString, shown);
        QCOMPARE(::readingToShow(piece), shown);
    }

    void liveOnlyForReadingsOnTheOpenLink_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("live");
        QTest::newRow("at start, before any reading") << QStringList{} << false;
        QTest::newRow("a reading on the open link") << QStringList{"connect", "reading"} << true;
        QTest::newRow("Disconnect") << QStringList{"connect", "reading", "disconnect"} << false;
        QTest::newRow("Reset, until the next reading")
            << QStringList{"connect", "reading", "reset"} << false;
        QTest::newRow("the next reading after a reset")
            << QStringList{"connect", "reading", "reset", "reading"} << true;
        QTest::newRow("connecting again, until the next reading")
            << QStringList{"connect", "reading", "disconnect", "connect"} << false;
        QTest::newRow("a hang-up") << QStringList{"connect", "reading", "hang-up"} << false;
        QTest::newRow("a failure of the receive handler")
            << QStringList{"connect", "reading", "full log"} << false;
    }

    // The readout is green only for the latest reading received on the open link, and
    // greyed once that link is gone in any way, until the next reading. Its text stays.
    void liveOnlyForReadingsOnTheOpenLink() {
        QFETCH(QStringList, steps);
        QFETCH(bool, live);
        ErrorBoxes boxes;
        PseudoTerminal device;
        // The connect message and one reading fill the log; the next reading is refused.
        const qsizetype capacity = steps.contains("full log") ? 2 : EventLog::kMostEntries;
        TestWindow test({.resetPause = std::chrono::milliseconds(10), .logCapacity = capacity});
        TForm1& form = test.window;
        form.show();
        ui(form).cbPort->setEditText(device.slavePath());
        QString shown = ui(form).Label1->text();
        int readings = 0;
        for (const QString& step : steps) {
            if (step == "connect")
                ui(form).btnConnect->click();
            else if (step == "disconnect")
                ui(form).btnDisconnect->click();
            else if (step == "reset")
                ui(form).btnRecet->click();
            else if (step == "hang-up")
                device.unplug();
            if (step == "reading" || step == "full log")
                QVERIFY(
                    device.writeAll(QStringLiteral("Weight: %1 g\r\n").arg(++readings).toLatin1()));
            if (step == "reading") {
                shown = QStringLiteral("Weight: %1 g\r\n").arg(readings);
                QTRY_COMPARE(ui(form).Label1->text(), shown);
            }
        }
        QTRY_COMPARE(ui(form).Label1->isLive(), live);
        QTRY_COMPARE(isDrawnGreen(*ui(form).Label1), live);
        QCOMPARE(ui(form).Label1->text(), shown);
        if (steps.contains("hang-up") || steps.contains("full log"))
            QCOMPARE(buttonStates(form), kConnected);
        QVERIFY(boxes.seen.isEmpty());
    }
};

QTEST_MAIN(TestWeightReadout)
#include "test_weight_readout.moc"
