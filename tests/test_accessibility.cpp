/*
 * Asks Qt's accessibility layer what it reports for the event log and for the window's controls,
 * and compares roles and names with fixed values. Qt Test runs initTestCase once before the first
 * test, so both tests query interfaces with the accessibility support already installed.
 */
#include "tests/support/form_controls.h"
#include "tests/support/window_fixture.h"
#include "window/accessibility.h"
#include "window/event_log_view.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installAccessibility(); }

    void logRowsReadAsTheirText() {
        // Declared before the view, which holds a pointer to it, so that the view is destroyed
        // first.
        EventLog entries;
        EventLogView log(&entries);
        entries.append(u"Connected to com port ttyUSB0", 0, EntryKind::Connect,
                       QStringLiteral("ttyUSB0"));
        entries.append(u"Weight: 4 g\r\n", 0);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&log);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 2);
        QAccessibleInterface* row = list->child(1);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        // CR and LF each read as one space: the 13 characters of the entry give a name of 13,
        // ending in two spaces.
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Weight: 4 g  "));
        QCOMPARE(list->indexOfChild(row), 1);
        // Asking again for the same row must give the same interface object, not a new one.
        QCOMPARE(list->child(1), row);
        // The list interface fetched earlier must follow the log as it empties; row is not used
        // from here on, as its entry is gone.
        entries.clear();
        QCOMPARE(list->childCount(), 0);
    }

    // What a screen reader announces for each part of the window.
    void windowReadByAScreenReader() {
        // On Linux the port box is named by its text, so a serial port of the machine listed there
        // could change the expected name.
        TestWindow test;
        TForm1& form = test.window;
        const struct {
            QWidget* control;
            QAccessible::Role role;
            QString name;
        } parts[] = {
            {&form, QAccessible::Window, "Arduino HX711 terminal"},
            {ui(form).btnConnect, QAccessible::Button, "Connect"},
            {ui(form).btnRecet, QAccessible::Button, "Reset Arduiono"},
            {ui(form).btnT, QAccessible::Button, "send \"t (tare)\""},
            {ui(form).Label1, QAccessible::StaticText, "0.0 g"},
            {ui(form).lbEvents, QAccessible::List, "Log"},
#ifdef _WIN32
            // Qt on Windows names it by its own name, and reads its text as its value.
            {ui(form).cbPort, QAccessible::ComboBox, "Port"},
#else
            // Qt on Linux names an editable box by its text: the port it will open.
            {ui(form).cbPort, QAccessible::ComboBox, "cbPort"},
#endif
            {ui(form).Edit1, QAccessible::EditableText, "Command"},
        };
        // A failed check returns from the test, so the parts after the first wrong one go
        // unchecked.
        for (const auto& part : parts) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(part.control);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), part.role);
            QCOMPARE(accessible->text(QAccessible::Name), part.name);
        }
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
