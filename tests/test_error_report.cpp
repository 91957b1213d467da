/*
 * Checks two text helpers for error messages: one makes a title out of a program's path, the other
 * ends a text with a full stop. The slots come in pairs: the one ending in _data fills a table,
 * and Qt Test runs its partner once for each row.
 */
#include "window/error_report.h"

#include <QTest>

class TestErrorReport : public QObject {
    Q_OBJECT

private slots:
    void applicationTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain name") << "/usr/bin/hx711-terminal"
                                    << "hx711-terminal";
        QTest::newRow("cut before the first full stop") << "/opt/Project1.exe.old"
                                                        << "Project1";
        // The first letter keeps its case and the rest become small, so SCALE gives Scale, while
        // hx711-terminal above stays as it is.
        QTest::newRow("lower case after the first") << "/opt/SCALE.Terminal"
                                                    << "Scale";
        QTest::newRow("no folder") << "Terminal"
                                   << "Terminal";
        QTest::newRow("starts with a full stop") << "/opt/.hidden"
                                                 << "";
#ifdef _WIN32
        // Only on Windows does a backslash part folders; elsewhere it may belong to a file name.
        QTest::newRow("Windows program") << "C:\\Program Files\\HX711\\HX711-Terminal.exe"
                                         << "Hx711-terminal";
        QTest::newRow("Windows path with forward slashes") << "C:/Tools/Project1.EXE"
                                                           << "Project1";
#endif
    }

    void applicationTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(::applicationTitle(path), title);
    }

    void withFullStop_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Порт занят другой программой"
                                << "Порт занят другой программой.";
        QTest::newRow("digit") << "code 5"
                               << "code 5.";
        QTest::newRow("full stop already") << "done."
                                           << "done.";
        // The last character's code decides: ! is 0x21 and ) is 0x29, both under the full stop's
        // 0x2E, so nothing is added, while / is 0x2F and gets one.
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
        // Without the :: the name would find this slot, which takes no argument.
        QCOMPARE(::withFullStop(text), shown);
    }
};

QTEST_MAIN(TestErrorReport)
#include "test_error_report.moc"
