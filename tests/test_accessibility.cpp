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
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
