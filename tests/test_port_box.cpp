/*
 * Types into an editable port box and checks what it makes of the keys: the first entry starting
 * with them is completed, with the untyped rest selected. Each row of the table builds a fresh
 * box, fills its list, empties the text and only then types. A second test swaps the list under a
 * text that matches no entry, down to an empty list.
 */
#include "window/port_box.h"

#include <QLineEdit>
#include <QTest>

class TestPortBox : public QObject {
    Q_OBJECT

private slots:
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
        QTest::keyClicks(box.lineEdit(), typed);
        QCOMPARE(box.currentText(), text);
        QCOMPARE(box.lineEdit()->selectedText(), selected);
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
        // Backspace takes away the selected rest and leaves what was typed: COM10 goes back to
        // COM1. With nothing completed it deletes a typed character, so xyz becomes xy.
        QCOMPARE(box.currentText(), selected.isEmpty() ? typed.chopped(1) : typed);
    }

    void portBoxListChangesNeverTouchTheText() {
        PortBox box;
        box.setEditText(QStringLiteral("cbPort"));
        box.replaceList({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")});
        QCOMPARE(box.currentText(), QStringLiteral("cbPort"));
        box.replaceList({});
        QCOMPARE(box.currentText(), QStringLiteral("cbPort"));
        QCOMPARE(box.maxVisibleItems(), 8);
        // A typed name is used, never added to the list.
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        // The list was emptied above, so a name inserted on Return, as an editable QComboBox does
        // by default, would make this 1.
        QCOMPARE(box.count(), 0);
    }
};

QTEST_MAIN(TestPortBox)
#include "test_port_box.moc"
