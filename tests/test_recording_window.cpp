#include "app/plot_command.h"
#include "app/recording_open_command.h"
#include "log/event_log.h"
#include "log/recordings_folder.h"
#include "plot/plot_menu.h"
#include "plot/plot_readings.h"
#include "plot/plot_view.h"
#include "plot/plot_window.h"
#include "tests/support/recording_files.h"
#include "tests/support/window_fixture.h"
#include "window/log_menu.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 2026-12-22 11:46:17.042 UTC.
constexpr qint64 kSomeTime = 1'797'939'977'042;
constexpr qint64 kHour = 3'600'000;

QAction* actionIn(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The terminal with "Plot Weight…" and "Open Recording…", whose open dialog is the test's:
// it remembers what it was asked and chooses the files the test gives it.
struct Terminal {
    Terminal()
        : test(withSaveChooser()) {
        addPlotCommand(window());
        addRecordingOpenCommand(window(), [this](QWidget* parent, const QString& caption,
                                                 const QString& folder, const QString& filter) {
            asked.append({parent, caption, folder, filter});
            return chosen;
        });
        window().show();
    }

    // Saves go to savePath.
    WindowEnvironment withSaveChooser() {
        WindowEnvironment environment;
        environment.chooseSaveFile = [this](QWidget*, const QString&, const QString&,
                                            const QString&) {
            return savePath;
        };
        return environment;
    }
    TForm1& window() { return test.window; }
    // Chooses "Open Recording…" in the menu, and waits for its window's readings.
    PlotWindow* open(QMenu* menu) {
        actionIn(menu, QStringLiteral("Open Recording…"))->trigger();
        // The newest of the recordings' windows.
        const QList<PlotWindow*> opened =
            window().findChildren<PlotWindow*>(QStringLiteral("recordingPlotWindow"));
        PlotWindow* plot = opened.isEmpty() ? nullptr : opened.last();
        if (!plot || !QTest::qWaitFor([plot] { return plot->readings() != nullptr; }, 20'000))
            return nullptr;
        return plot;
    }

    struct Asked {
        QWidget* parent;
        QString caption;
        QString folder;
        QString filter;
    };

    QString savePath;
    TestWindow test;
    QStringList chosen;
    QList<Asked> asked;
};

// Two recordings of a day each, an hour of readings a second apart in each, with the
// line being written when the second was copied.
struct TwoDays {
    TwoDays() {
        QByteArray first = logLine(kSomeTime, "Connected to com port COM3");
        QByteArray second = logLine(kSomeTime + 24 * kHour, "Connected to com port COM4");
        for (qint64 i = 1; i <= 3600; ++i) {
            first += logLine(kSomeTime + 1000 * i, "Weight: 12.5 g");
            second += logLine(kSomeTime + 24 * kHour + 1000 * i, "Weight: 500.0 g");
        }
        writeFile(firstPath, first + "not a line of a log\n");
        writeFile(secondPath, second + logLine(kSomeTime + 25 * kHour, "Weight: 5").chopped(1));
    }

    QTemporaryDir folder;
    QString firstPath = folder.filePath(QStringLiteral("2026-12-22T12-46-17_COM3.log"));
    QString secondPath = folder.filePath(QStringLiteral("2026-12-23T12-46-17_COM4.log"));
};

// The two days opened together, their spans saved to a file of the test's own.
struct TwoDaysOpen {
    TwoDaysOpen() {
        terminal.savePath = folder.filePath(QStringLiteral("span.csv"));
        terminal.chosen = {days.firstPath, days.secondPath};
        plot = terminal.open(terminal.window().logMenu().menu());
    }

    TwoDays days;
    QTemporaryDir folder;
    Terminal terminal;
    PlotWindow* plot = nullptr;
};

// A recording in folder: a connect at start, the texts 100 ms apart, and a line of the
// board's quietMs after the last of them when quietMs is more than 0. Its path.
QString writeRecording(const QTemporaryDir& folder, qint64 start, const QList<QByteArray>& texts,
                       qint64 quietMs = 0) {
    QByteArray lines = logLine(start, "Connected to com port COM3");
    for (qsizetype i = 0; i < texts.size(); ++i)
        lines += logLine(start + 100 * (i + 1), texts[i]);
    if (quietMs > 0)
        lines += logLine(start + 100 * texts.size() + quietMs, "HX711 scale ready");
    const QString path = folder.filePath(QStringLiteral("2026-12-22T12-46-17_COM3.log"));
    return writeFile(path, lines) ? path : QString();
}

// Readings of weight, the count given.
QList<QByteArray> readings(qsizetype count, const QByteArray& weight) {
    return QList<QByteArray>(count, "Weight: " + weight + " g");
}

} // namespace

class TestRecordingWindow : public QObject {
    Q_OBJECT

private slots:
    // The recordings folder is the test's own, not the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // "Open Recording…" in the log's menu asks for files in the recordings folder; those
    // chosen open in a window of their own, in the order of their times, each marked at
    // its start, the whole history shown and the lines not understood told.
    void opensFromTheLogMenu() {
        TwoDays days;
        Terminal terminal;
        terminal.chosen = {days.secondPath, days.firstPath};
        PlotWindow* plot = terminal.open(terminal.window().logMenu().menu());
        QVERIFY(plot);
        QCOMPARE(terminal.asked.size(), 1);
        QCOMPARE(terminal.asked[0].parent, &terminal.window());
        QCOMPARE(terminal.asked[0].caption, QStringLiteral("Open Recording"));
        QCOMPARE(terminal.asked[0].folder, recordingsFolder());
        QVERIFY(QDir(recordingsFolder()).exists());
        QVERIFY(terminal.asked[0].filter.contains(QStringLiteral("*.log")));
        QVERIFY(terminal.asked[0].filter.contains(QStringLiteral("*.csv")));

        QCOMPARE(plot->parent(), &terminal.window());
        QVERIFY(plot->isVisible());
        QCOMPARE(plot->windowTitle(), QStringLiteral("2026-12-22T12-46-17_COM3.log and 1 more"));
        const ReadingSeries& series = plot->readings()->series();
        QCOMPARE(series.size(), 7200);
        QCOMPARE(series.timeAt(0), kSomeTime + 1000);
        QCOMPARE(series.weightAt(7199), 500.0);
        QCOMPARE(plot->readings()->connects(),
                 (std::vector<qint64>{kSomeTime, kSomeTime + 24 * kHour}));
        QVERIFY(plot->view()->showsAll());
        QVERIFY(plot->spanButton(4)->isChecked());
        QVERIFY(plot->noteLabel()->isVisibleTo(plot));
        QCOMPARE(plot->noteLabel()->text(), QStringLiteral("2 lines not understood"));
        QCOMPARE(plot->noteLabel()->toolTip().split(u'\n'),
                 (QStringList{"2026-12-22T12-46-17_COM3.log, line 3602: not a line of a log or "
                              "a row of readings",
                              "2026-12-23T12-46-17_COM4.log, line 3602: no line end: the file "
                              "ends there, cut short or still being written"}));
        QVERIFY(plot->noteLabel()->accessibleDescription().startsWith(
            QStringLiteral("2 lines not understood\n2026-12-22T12-46-17_COM3.log, line 3602")));
        QCOMPARE(plot->statistics().count, 7200);
    }

    // The recordings' window follows no log: the terminal's readings and "Clear  Log"
    // leave it as it is, and "Plot Weight…" opens the live plot beside it. It closes with
    // the terminal.
    void apartFromTheLiveLog() {
        TwoDays days;
        Terminal terminal;
        terminal.chosen = {days.firstPath};
        QPointer<PlotWindow> recording = terminal.open(terminal.window().logMenu().menu());
        QVERIFY(recording);
        QCOMPARE(recording->windowTitle(), QStringLiteral("2026-12-22T12-46-17_COM3.log"));
        QCOMPARE(recording->noteLabel()->text(), QStringLiteral("1 line not understood"));
        receive(terminal.window(), QStringLiteral("Weight: 1.0 g\r\n"));
        PlotWindow* live =
            showPlotWindow(terminal.window(), terminal.window().logMenu().chooseFile());
        QVERIFY(live != recording);
        QCOMPARE(live->windowTitle(), QStringLiteral("Weight plot"));
        QVERIFY(!live->noteLabel()->isVisibleTo(live));
        QTRY_VERIFY(live->readings());
        QCOMPARE(live->readings()->series().size(), 1);
        QCOMPARE(showPlotWindow(terminal.window(), terminal.window().logMenu().chooseFile()), live);
        receive(terminal.window(), QStringLiteral("Weight: 2.0 g\r\n"));
        QTRY_COMPARE(live->readings()->series().size(), 2);
        QCOMPARE(recording->readings()->series().size(), 3600);
        terminal.window().btnClearClick();
        receive(terminal.window(), QStringLiteral("Weight: 3.0 g\r\n"));
        QTRY_COMPARE(live->readings()->series().size(), 1);
        QCOMPARE(recording->readings()->series().size(), 3600);
        QCOMPARE(recording->readings()->series().weightAt(0), 12.5);

        terminal.window().close();
        QTRY_VERIFY(!recording);
    }

    // The plot's menu has the command too, for the live plot and the recordings' own;
    // its dialog and progress belong to the plot window it was chosen in.
    void opensFromThePlotMenu() {
        TwoDays days;
        Terminal terminal;
        terminal.chosen = {days.secondPath};
        PlotWindow* live =
            showPlotWindow(terminal.window(), terminal.window().logMenu().chooseFile());
        // Opened while the plot still reads its log, when its own commands are greyed out.
        QVERIFY(!live->readings());
        emit live->menu()->menu()->aboutToShow();
        QVERIFY(!actionIn(live->menu()->menu(), QStringLiteral("Copy Statistics"))->isEnabled());
        QVERIFY(actionIn(live->menu()->menu(), QStringLiteral("Open Recording…"))->isEnabled());
        PlotWindow* recording = terminal.open(live->menu()->menu());
        QVERIFY(recording);
        QCOMPARE(terminal.asked.back().parent, live);
        QCOMPARE(recording->windowTitle(), QStringLiteral("2026-12-23T12-46-17_COM4.log"));

        terminal.chosen = {days.firstPath};
        PlotWindow* another = terminal.open(recording->menu()->menu());
        QVERIFY(another);
        QCOMPARE(terminal.asked.back().parent, recording);
        QCOMPARE(another->readings()->series().weightAt(0), 12.5);
    }

    void stableAtItsEnd_data() {
        QTest::addColumn<QList<QByteArray>>("texts");
        // A line of the terminal's own this long after the last reading, if any.
        QTest::addColumn<qint64>("quietMs");
        QTest::addColumn<QString>("sign");
        QTest::newRow("settled") << readings(30, "12.5") << qint64(0) << QStringLiteral("Stable");
        QTest::newRow("a load put on, settled")
            << readings(30, "12.5") + readings(1, "40.0") + readings(1, "39.0") +
                   readings(25, "40.2")
            << qint64(0) << QStringLiteral("Stable, settled in 200 ms");
        QTest::newRow("a load put on at its end") << readings(30, "12.5") + readings(1, "40.0")
                                                  << qint64(0) << QStringLiteral("Not stable");
        QTest::newRow("a second without a reading at its end")
            << readings(30, "12.5") << qint64(1000) << QStringLiteral("Stable");
        QTest::newRow("three seconds without a reading at its end")
            << readings(30, "12.5") << qint64(3000) << QStringLiteral("Not stable");
    }

    // A recording's stable sign tells of its readings as they were when it ended, however
    // long ago that was: two seconds without a reading before its last line put it out.
    void stableAtItsEnd() {
        QFETCH(QList<QByteArray>, texts);
        QFETCH(qint64, quietMs);
        QFETCH(QString, sign);
        QTemporaryDir folder;
        Terminal terminal;
        terminal.chosen = {writeRecording(folder, kSomeTime, texts, quietMs)};
        PlotWindow* plot = terminal.open(terminal.window().logMenu().menu());
        QVERIFY(plot);
        QCOMPARE(plot->stableLabel()->text(), sign);
        // A tolerance of one's own reads its readings again, as of its end.
        plot->toleranceBox()->setValue(0.4);
        QCOMPARE(plot->stableLabel()->text(), sign);
    }

    // Nor does the time that passes while it is open change its sign: a recording that
    // ended a moment ago stays stable.
    void stableSignStays() {
        QTemporaryDir folder;
        Terminal terminal;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        terminal.chosen = {writeRecording(folder, now - 3000, readings(29, "12.5"))};
        PlotWindow* plot = terminal.open(terminal.window().logMenu().menu());
        QVERIFY(plot);
        QCOMPARE(plot->stableLabel()->text(), QStringLiteral("Stable"));
        QTest::qWait(int(StableSign::kWindowMs) + 500);
        QCOMPARE(plot->stableLabel()->text(), QStringLiteral("Stable"));
    }

    // A recording has no newer readings to follow: it opens on its newest reading, which
    // its button and End show again, and Space has nothing to pause.
    void showsItsNewestReading() {
        TwoDays days;
        Terminal terminal;
        terminal.chosen = {days.firstPath};
        PlotWindow* plot = terminal.open(terminal.window().logMenu().menu());
        QVERIFY(plot);
        PlotView* view = plot->view();
        const ReadingSeries& series = plot->readings()->series();
        const auto newest = double(series.timeAt(series.size() - 1));
        const auto rightEdge = [view] {
            return view->shownTimes().second;
        };
        QAbstractButton* button = plot->followButton();
        QVERIFY(!view->isFollowing());
        QVERIFY(!button->isCheckable());
        QCOMPARE(button->text(), QStringLiteral("Newest"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Show the newest reading"));
        QCOMPARE(rightEdge(), newest);
        plot->spanButton(1)->click();
        QCOMPARE(rightEdge(), newest);

        QTest::keyClick(view, Qt::Key_Left);
        const double panned = rightEdge();
        QVERIFY(panned < newest);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(rightEdge(), panned);
        QVERIFY(!view->isFollowing());
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(rightEdge(), newest);
        QVERIFY(!view->isFollowing());
        QTest::keyClick(view, Qt::Key_Left);
        QVERIFY(rightEdge() < newest);
        button->click();
        QCOMPARE(rightEdge(), newest);
        QVERIFY(!view->isFollowing());
    }

    // The recordings' window saves what it shows as the live plot does: Save Span As CSV
    // writes the readings read, which read back alike.
    void savesItsSpan() {
        TwoDaysOpen open;
        PlotWindow* plot = open.plot;
        QVERIFY(plot);
        // It keeps none of the files' text: the span is read back from them, each as it
        // was when opened, though the second is still being recorded and has grown since.
        QVERIFY(!plot->findChild<EventLog*>());
        QFile grown(open.days.secondPath);
        QVERIFY(grown.open(QIODevice::Append));
        const QByteArray more = '\n' + logLine(kSomeTime + 26 * kHour, "Weight: 6.0 g");
        QCOMPARE(grown.write(more), more.size());
        grown.close();
        plot->menu()->saveSpan();
        const ReadBack back({open.terminal.savePath});
        QCOMPARE(back.read.unreadCount, 0);
        QCOMPARE(back.log->size(), 1 + 7200);
        QCOMPARE(back.log->receivedAt(7200), kSomeTime + 24 * kHour + 3600'000);

        // The last hour: the second day's readings alone.
        plot->spanButton(3)->click();
        plot->menu()->saveSpan();
        const ReadBack hour({open.terminal.savePath});
        QCOMPARE(hour.log->size(), 1 + 3600);
        QCOMPARE(hour.log->receivedAt(1), kSomeTime + 24 * kHour + 1000);
        QCOMPARE(hour.log->at(1), QStringLiteral("Weight: 500.0 g"));
    }

    // A file gone since it was opened can't give its span back: that is told, naming
    // it, and nothing is saved.
    void spanOfAFileGone() {
        ErrorBoxes boxes;
        TwoDaysOpen open;
        QVERIFY(open.plot);
        const QString gone = open.days.firstPath;
        QVERIFY(QFile::remove(gone));
        actionIn(open.plot->menu()->menu(), QStringLiteral("Save Span As CSV…"))->trigger();
        QTRY_COMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen[0].text.startsWith(QStringLiteral("Could not open ") +
                                               QDir::toNativeSeparators(gone)),
                 qPrintable(boxes.seen[0].text));
        QVERIFY(!QFile::exists(open.terminal.savePath));
    }

    // Choosing nothing opens nothing; a file that can't be read is reported, naming it,
    // and opens nothing either.
    void nothingOpens() {
        ErrorBoxes boxes;
        Terminal terminal;
        QMenu* menu = terminal.window().logMenu().menu();
        actionIn(menu, QStringLiteral("Open Recording…"))->trigger();
        QCOMPARE(terminal.asked.size(), 1);
        QTemporaryDir folder;
        const QString missing = folder.filePath(QStringLiteral("missing.log"));
        terminal.chosen = {missing};
        actionIn(menu, QStringLiteral("Open Recording…"))->trigger();
        QTRY_COMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen[0].text.startsWith(QStringLiteral("Could not open ") +
                                               QDir::toNativeSeparators(missing)),
                 qPrintable(boxes.seen[0].text));
        QVERIFY(!terminal.window().findChild<PlotWindow*>());
    }
};

QTEST_MAIN(TestRecordingWindow)
#include "test_recording_window.moc"
