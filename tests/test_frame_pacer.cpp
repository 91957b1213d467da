#include "window/frame_pacer.h"

#include <QTest>
#include <QWidget>

#include <chrono>

// How the pacer spaces its updates out.
class TestFramePacer : public QObject {
    Q_OBJECT

private slots:
    void paces_data() {
        QTest::addColumn<FramePacer::Waiting>("waiting");
        QTest::addColumn<int>("updatesAtTheFramesEnd");
        QTest::newRow("for the frame: at the frame's end") << FramePacer::Waiting::ForTheFrame << 2;
        QTest::newRow("for a later request: not before one")
            << FramePacer::Waiting::ForALaterRequest << 1;
    }

    // An update asked for within a frame of the last one comes at the frame's end, or,
    // waiting for a later request, along with the first one after the frame; once
    // requests stop, a frame after the last one at the latest.
    void paces() {
        QFETCH(FramePacer::Waiting, waiting);
        QFETCH(int, updatesAtTheFramesEnd);
        constexpr int kFrameMs = 400;
        QWidget owner;
        int updates = 0;
        FramePacer pacer(
            &owner, [&] { ++updates; }, std::chrono::milliseconds(kFrameMs), waiting);
        pacer.request();
        QTRY_COMPARE(updates, 1);
        QTest::qWait(kFrameMs / 2);
        pacer.request();
        QCOMPARE(updates, 1);
        QTest::qWait(kFrameMs * 3 / 4);
        QCOMPARE(updates, updatesAtTheFramesEnd);

        // A request once the frame is over: the update comes with it, or waits no longer.
        pacer.request();
        QTest::qWait(kFrameMs / 10);
        QCOMPARE(updates, 2);
        pacer.request();
        QTRY_COMPARE_WITH_TIMEOUT(updates, 3, kFrameMs * 2);
    }
};

QTEST_MAIN(TestFramePacer)
#include "test_frame_pacer.moc"
