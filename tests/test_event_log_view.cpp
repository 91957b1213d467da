#include "window/event_log_view.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

namespace {

// A shown log with the given entries, the focus in it.
struct Log {
    explicit Log(const QStringList& entries) {
        view.resize(305, 306);
        for (const QString& entry : entries)
            log.append(entry, QDateTime::currentMSecsSinceEpoch());
        view.show();
        view.setFocus();
    }
    void type(const QString& keys) { QTest::keyClicks(&view, keys); }
    void press(Qt::Key key) { QTest::keyClick(&view, key); }
    EventLog log;
    EventLogView view{&log};
};

const QStringList kEntries{"Connected to com port ttyUSB0", "Weight: 1 g", "weighing", "Tare done",
                           "tare again"};

} // namespace

class TestEventLogView : public QObject {
    Q_OBJECT

private slots:
    void typeAheadSearch_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<qsizetype>("highlighted");
        // A step is typed text, "<pause>", "<bs>" or "<esc>".
        QTest::newRow("typed letters find from the top") << QStringList{"ta"} << qsizetype(3);
        QTest::newRow("case ignored") << QStringList{"WEIGHI"} << qsizetype(2);
        QTest::newRow("no match changes nothing") << QStringList{"ta", "x"} << qsizetype(3);
        QTest::newRow("a pause starts afresh") << QStringList{"ta", "<pause>", "w"} << qsizetype(1);
        QTest::newRow("typing on extends the search") << QStringList{"tare", " a"} << qsizetype(4);
        QTest::newRow("blanks and signs are typed text") << QStringList{"weight:"} << qsizetype(1);
        QTest::newRow("backspace shortens the search")
            << QStringList{"tare ", "<bs>"} << qsizetype(3);
        QTest::newRow("backspace to nothing lights the first")
            << QStringList{"t", "<bs>"} << qsizetype(0);
        QTest::newRow("backspace after a pause lights the first")
            << QStringList{"ta", "<pause>", "<bs>"} << qsizetype(0);
        QTest::newRow("esc removes the highlight") << QStringList{"ta", "<esc>"} << qsizetype(-1);
    }

    void typeAheadSearch() {
        QFETCH(QStringList, steps);
        QFETCH(qsizetype, highlighted);
        Log log(kEntries);
        for (const QString& step : steps) {
            if (step == "<pause>")
                QTest::qWait(550);
            else if (step == "<bs>")
                log.press(Qt::Key_Backspace);
            else if (step == "<esc>")
                log.press(Qt::Key_Escape);
            else
                log.type(step);
        }
        QCOMPARE(log.view.highlighted(), highlighted);
    }

    // A found entry is brought into view; the highlight stays on it as entries come,
    // and the navigation keys move neither the highlight nor the view.
    void foundEntryInViewAndNavigationKeysInert() {
        QStringList entries;
        for (int i = 0; i < 500; ++i)
            entries.append(QStringLiteral("line %1").arg(i));
        entries[250] = QStringLiteral("marker");
        Log log(entries);
        log.view.scrollToRow(0);
        log.type(QStringLiteral("mar"));
        QCOMPARE(log.view.highlighted(), 250);
        const qsizetype first = log.view.firstVisibleRow();
        QVERIFY(first <= 250 && 250 < first + log.view.visibleRowCount());

        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                            Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right})
            log.press(key);
        QCOMPARE(log.view.highlighted(), 250);
        QCOMPARE(log.view.firstVisibleRow(), first);

        log.log.append(u"new", QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(log.view.highlighted(), 250);
        log.log.clear();
        QCOMPARE(log.view.highlighted(), -1);
    }

    // The scroll bar may lag behind the entries where that changes nothing on screen, but
    // the wheel and the bar always move from the row truly in view.
    void wheelScrollsFromTheNewestEntry() {
        QStringList entries;
        for (int i = 0; i < 5000; ++i)
            entries.append(QStringLiteral("line %1").arg(i));
        Log log(entries);
        log.view.scrollToRow(log.view.count());
        QTest::qWait(50);
        for (int i = 0; i < 50; ++i) {
            log.log.append(u"more", QDateTime::currentMSecsSinceEpoch());
            log.view.scrollToRow(log.view.count());
            QTest::qWait(20);
        }
        const qsizetype last = log.view.firstVisibleRow();
        QCOMPARE(last + log.view.visibleRowCount(), log.view.count());
        QWheelEvent up(QPointF(20, 20), log.view.viewport()->mapToGlobal(QPointF(20, 20)), {},
                       QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(log.view.viewport(), &up);
        QCOMPARE(log.view.firstVisibleRow(), last - 3);
        QCOMPARE(log.view.verticalScrollBar()->value(), last - 3);
    }

    // While entries come the scroll bar is told now and then; once they stop, it shows
    // the whole log within a moment.
    void scrollBarCatchesUpOnceEntriesStop() {
        Log log({});
        for (int i = 0; i < 60; ++i) {
            log.log.append(QStringLiteral("Weight: %1 g").arg(i),
                           QDateTime::currentMSecsSinceEpoch());
            log.view.scrollToRow(log.view.count());
            QTest::qWait(10);
        }
        const int last = int(log.view.count() - log.view.visibleRowCount());
        QTRY_COMPARE_WITH_TIMEOUT(log.view.verticalScrollBar()->maximum(), last, 3000);
        QCOMPARE(log.view.verticalScrollBar()->value(), last);
    }

    // The scroll bar comes as soon as the entries overflow the log, for it narrows the
    // rows, and goes as soon as the log is cleared.
    void scrollBarComesAndGoesAtOnce() {
        Log log({});
        QTest::qWait(50);
        const qsizetype shown = log.view.visibleRowCount();
        for (qsizetype i = 0; i <= shown; ++i) {
            log.log.append(QStringLiteral("Weight: %1 g").arg(i),
                           QDateTime::currentMSecsSinceEpoch());
            log.view.scrollToRow(log.view.count());
            QTest::qWait(10);
        }
        QTest::qWait(100);
        QVERIFY(log.view.verticalScrollBar()->isVisible());
        QCOMPARE(log.view.verticalScrollBar()->maximum(), 1);
        log.log.clear();
        QTest::qWait(100);
        QVERIFY(!log.view.verticalScrollBar()->isVisible());
    }

    // The scroll bar is drawn again only where its slider changes while the log grows;
    // on the screen it looks as the whole bar drawn anew does, wherever the slider goes.
    void scrollBarOnScreenAsDrawnWhole_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("rowBefore");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("rowAfter");
        QTest::newRow("slider tall, shrinks at the end") << 25 << 25 << 5 << 30;
        QTest::newRow("slider short, shrinks at the end") << 60 << 60 << 1 << 61;
        QTest::newRow("shrinks at the top") << 30 << 0 << 20 << 0;
        QTest::newRow("shrinks and moves up, between the ends") << 60 << 20 << 40 << 20;
        QTest::newRow("moves down, between the ends") << 200 << 20 << 0 << 90;
        QTest::newRow("leaves the end") << 60 << 60 << 10 << 30;
        QTest::newRow("reaches the end") << 60 << 30 << 10 << 70;
    }
    void scrollBarOnScreenAsDrawnWhole() {
        QFETCH(int, entries);
        QFETCH(int, rowBefore);
        QFETCH(int, added);
        QFETCH(int, rowAfter);
        Log log({});
        const auto grow = [&](int count, int row) {
            for (int i = 0; i < count; ++i)
                log.log.append(QStringLiteral("Weight: %1 g").arg(log.view.count()),
                               QDateTime::currentMSecsSinceEpoch());
            log.view.scrollToRow(row);
            const int last = int(log.view.count() - log.view.visibleRowCount());
            QTRY_COMPARE_WITH_TIMEOUT(log.view.verticalScrollBar()->maximum(), last, 3000);
            QTRY_COMPARE_WITH_TIMEOUT(log.view.verticalScrollBar()->value(), std::min(row, last),
                                      3000);
        };
        QScrollBar* bar = log.view.verticalScrollBar();
        const auto onScreen = [&] {
            const QPoint at = bar->mapTo(&log.view, QPoint(0, 0));
            return log.view.screen()
                ->grabWindow(log.view.winId(), at.x(), at.y(), bar->width(), bar->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const auto drawnWhole = [&] {
            return bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        grow(entries, rowBefore);
        QTRY_COMPARE(onScreen(), drawnWhole());
        const QImage before = onScreen();
        grow(added, rowAfter);
        QTRY_VERIFY(onScreen() != before);
        QTRY_COMPARE(onScreen(), drawnWhole());
    }

    // The rows keep the layouts of their texts; a new font lays them out anew.
    void rowsFollowTheFont() {
        const QStringList entries{"Weight: 123.4 g", "Connected to com port ttyUSB0"};
        Log before(entries);
        QTest::qWait(50);
        QFont larger = before.view.font();
        larger.setPixelSize(20);
        before.view.setFont(larger);
        Log after(entries);
        after.view.setFont(larger);
        QTRY_COMPARE(before.view.grab().toImage(), after.view.grab().toImage());
    }

    // A click gives the log the focus and selects nothing.
    void clickFocusesWithoutSelecting() {
        QWidget window;
        EventLog entries;
        auto* log = new EventLogView(&entries, &window);
        auto* other = new QWidget(&window);
        log->setGeometry(0, 0, 200, 200);
        other->setFocusPolicy(Qt::StrongFocus);
        for (const QString& entry : kEntries)
            entries.append(entry, QDateTime::currentMSecsSinceEpoch());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        QVERIFY(log->hasFocus());
        QCOMPARE(log->highlighted(), -1);
        QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        QCOMPARE(log->highlighted(), -1);
    }

    // CR and LF stay in the entry and keep it on one row.
    void lineBreaksStayOnTheRow() {
        Log log({QStringLiteral("Weight: 1 g\r\nWeight: 2 g\r\n")});
        QCOMPARE(log.log.at(0), QStringLiteral("Weight: 1 g\r\nWeight: 2 g\r\n"));
        QCOMPARE(log.view.rowText(0), QStringLiteral("Weight: 1 g  Weight: 2 g  "));
    }
};

QTEST_MAIN(TestEventLogView)
#include "test_event_log_view.moc"
