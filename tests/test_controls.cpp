/*
 * Checks the window's controls from the outside: the size and paints of the weight readout, the
 * roles and names a screen reader gets, and how the port box completes and keeps its text. Qt Test
 * runs the private slots in the order they are declared; a slot ending in _data fills a table, and
 * the slot of the same name then runs once for each row. Tests of the readout change its text
 * through show(), which lets events run before anything is measured or counted.
 */
#include "accessibility.h"
#include "error_report.h"
#include "event_log_view.h"
#include "port_box.h"
#include "weight_readout.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

namespace {

// The expected size of a caption. QFontMetrics starts a new line at \n, takes && as one & and
// gives a single & no width of its own, so callers turn other line breaks into \n first.
QSize captionSize(const QFont& font, const QString& text) {
    return QFontMetrics(font).size(Qt::TextShowMnemonic | Qt::TextExpandTabs, text);
}

// Sets the text and lets the readout lay it out, as it does within a frame.
void show(WeightReadout& readout, const QString& text) {
    readout.setText(text);
    QTest::qWait(50);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // The count belongs to the caller and is held by reference, so it must outlive this object. Qt
    // drops the filter when either object is destroyed.
    PaintCounter(QWidget* widget, int& paints)
        : m_paints(paints) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        // False passes the event on, so the widget still paints; true would swallow it.
        return false;
    }

private:
    int& m_paints;
};

} // namespace

class TestControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallAccessibility(); }

    // The rows spell out the rule: drop the folder, cut at the first full stop, keep the first
    // character as it is and put the rest in lower case. SCALE.Terminal is cut to SCALE and
    // becomes Scale.
    void applicationTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain name") << "/usr/bin/hx711-terminal"
                                    << "hx711-terminal";
        QTest::newRow("cut before the first full stop") << "/opt/Project1.exe.old"
                                                        << "Project1";
        QTest::newRow("lower case after the first") << "/opt/SCALE.Terminal"
                                                    << "Scale";
        QTest::newRow("no folder") << "Terminal"
                                   << "Terminal";
        QTest::newRow("starts with a full stop") << "/opt/.hidden"
                                                 << "";
#ifdef _WIN32
        QTest::newRow("Windows program") << "C:\\Program Files\\HX711\\HX711-Terminal.exe"
                                         << "Hx711-terminal";
        QTest::newRow("Windows path with forward slashes") << "C:/Tools/Project1.EXE"
                                                           << "Project1";
#endif
    }

    void applicationTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // The :: is needed: without it the name finds this slot, which takes no arguments.
        QCOMPARE(::applicationTitle(path), title);
    }

    // A full stop is added only when the last character's code is above that of the full stop,
    // 0x2E. The slash is 0x2F and gets one; ! is 0x21 and ) is 0x29, so they get none.
    void withFullStop_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Порт занят другой программой"
                                << "Порт занят другой программой.";
        QTest::newRow("digit") << "code 5"
                               << "code 5.";
        QTest::newRow("full stop already") << "done."
                                           << "done.";
        QTest::newRow("sign below the full stop") << "done!"
                                                  << "done!";
        QTest::newRow("bracket below the full stop") << "(see)"
                                                     << "(see)";
        QTest::newRow("slash above the full stop") << "a/"
                                                   << "a/.";
        QTest::newRow("empty") << ""
                               << "";
    }

    void withFullStop() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(::withFullStop(text), shown);
    }

    // Drawn as a caption: line breaks make lines, && is one &, a single & only underlines;
    // the readout grows with its text and reads as its whole text to a screen reader.
    void readoutDrawsACaption() {
        WeightReadout readout;
        readout.setFont(QFont(QStringLiteral("Liberation Sans"), 18, QFont::Bold));
        show(readout, QStringLiteral("0.0 g"));
        const QSize oneLine = readout.textSize();
        QCOMPARE(oneLine, captionSize(readout.font(), QStringLiteral("0.0 g")));

        // CR LF must count as one break, not two: each form has to give the same two lines.
        for (const QString& breaks :
             {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")}) {
            show(readout, QStringLiteral("Weight: 1 g") + breaks + QStringLiteral("Weight: 2 g"));
            QCOMPARE(readout.textSize(),
                     captionSize(readout.font(), QStringLiteral("Weight: 1 g\nWeight: 2 g")));
            // Equal sizes alone would also hold if both sides had stayed on one line.
            QVERIFY(readout.textSize().height() > oneLine.height());
        }
        show(readout, QStringLiteral("A && B"));
        // Measured with no flags, so & is an ordinary character and the expected width comes from
        // A & B as drawn.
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
        // The length of 13 counts the null and the six letters after it; without it fromUtf16
        // would stop at the null itself. The readout keeps only what comes before the null.
        show(readout, QString::fromUtf16(u"Weight\0hidden", 13));
        QCOMPARE(readout.text(), QStringLiteral("Weight"));
    }

    // A steady load prints the same reading again and again: the readout stays as drawn.
    void repeatedReadingDrawsNothing() {
        QWidget window;
        auto* readout = new WeightReadout(&window);
        window.show();
        // An unexposed window gets no paint events, and the counts below would stay at 0.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int paints = 0;
        PaintCounter counter(readout, paints);
        show(*readout, QStringLiteral("Weight: 5 g\r\n"));
        QVERIFY(paints > 0);
        paints = 0;
        show(*readout, QStringLiteral("Weight: 5 g\r\n"));
        // The null is at index 13, after the same 13 characters as the text already shown, so cut
        // there the text is unchanged.
        show(*readout, QString::fromUtf16(u"Weight: 5 g\r\n\0more", 17));
        QCOMPARE(paints, 0);
        // A change of one digit must paint, which also shows that the counter was still at work.
        show(*readout, QStringLiteral("Weight: 6 g\r\n"));
        QVERIFY(paints > 0);
    }

    void logRowsReadAsTheirText() {
        EventLogView log;
        log.append(u"Connected to com port ttyUSB0");
        log.append(u"Weight: 4 g\r\n");
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&log);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 2);
        QAccessibleInterface* row = list->child(1);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        // CR and LF each read as a blank, hence the two at the end.
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Weight: 4 g  "));
        QCOMPARE(list->indexOfChild(row), 1);
        QCOMPARE(list->child(1), row);
        log.clear();
        QCOMPARE(list->childCount(), 0);
    }

    // What a screen reader announces for each part of the window.
    void windowReadByAScreenReader() {
        TestWindow test;
        TForm1& form = test.window;
        const struct {
            QWidget* control;
            QAccessible::Role role;
            QString name;
        } parts[] = {
            {&form, QAccessible::Window, "Arduino HX711 terminal"},
            {form.btnConnect, QAccessible::Button, "Connect"},
            {form.btnRecet, QAccessible::Button, "Reset Arduiono"},
            {form.btnT, QAccessible::Button, "send \"t (tare)\""},
            {form.Label1, QAccessible::StaticText, "0.0 g"},
            {form.lbEvents, QAccessible::List, "Log"},
#ifdef _WIN32
            // Qt on Windows names it by its own name, and reads its text as its value.
            {form.cbPort, QAccessible::ComboBox, "Port"},
#else
            // Qt on Linux names an editable box by its text: the port it will open.
            {form.cbPort, QAccessible::ComboBox, "cbPort"},
#endif
            {form.Edit1, QAccessible::EditableText, "Command"},
        };
        for (const auto& part : parts) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(part.control);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), part.role);
            QCOMPARE(accessible->text(QAccessible::Name), part.name);
        }
    }

    void portBoxCompletes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::newRow("rest of the first match, selected") << "COM1"
                                                           << "COM10"
                                                           << "0";
        QTest::newRow("case ignored, typed case kept") << "tty"
                                                       << "ttyACM0"
                                                       << "ACM0";
        QTest::newRow("no match") << "xyz"
                                  << "xyz"
                                  << "";
    }

    void portBoxCompletes() {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        PortBox box;
        box.replaceList(
            {QStringLiteral("COM10"), QStringLiteral("COM3"), QStringLiteral("TTYACM0")});
        box.setEditText(QString());
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        // Keys arrive one at a time, each replacing the selected rest of the completion before it.
        QTest::keyClicks(box.lineEdit(), typed);
        QCOMPARE(box.currentText(), text);
        QCOMPARE(box.lineEdit()->selectedText(), selected);
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
        // Backspace removes the selected rest, COM10 back to COM1, and must not complete again;
        // with nothing selected it removes the last typed letter, xyz to xy.
        QCOMPARE(box.currentText(), selected.isEmpty() ? typed.chopped(1) : typed);
    }

    void portBoxListChangesNeverTouchTheText() {
        PortBox box;
        box.setEditText(QStringLiteral("cbPort"));
        // A plain QComboBox would take the first item added to an empty list as its current text,
        // and clearing the list would empty the field.
        box.replaceList({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")});
        QCOMPARE(box.currentText(), QStringLiteral("cbPort"));
        box.replaceList({});
        QCOMPARE(box.currentText(), QStringLiteral("cbPort"));
        QCOMPARE(box.maxVisibleItems(), 8);
        // A typed name is used, never added to the list.
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        // By default an editable QComboBox adds the typed text to its list on Return.
        QCOMPARE(box.count(), 0);
    }
};

// Defines main with the application object and runs the class. The .moc file must be included here
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
