#include "app/plot_command.h"
#include "app/window_beside.h"
#include "link/serial_link.h"
#include "plot/live_text.h"
#include "plot/plot_accessibility.h"
#include "plot/plot_menu.h"
#include "plot/plot_view.h"
#include "plot/plot_window.h"
#include "tests/support/form_controls.h"
#include "tests/support/window_fixture.h"
#include "window/event_log_view.h"
#include "window/log_menu.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <cmath>
#include <limits>

namespace {

// 2026-12-22 11:46:17.042 UTC.
constexpr qint64 kSomeTime = 1'797'939'977'042;
const QColor kLineColor(0, 128, 0);

// A log of the test's own with the plot window over it. Its saves go where the test says.
struct Plot {
    Plot() {
        owner.resize(100, 100);
        owner.show();
    }
    ~Plot() { delete window; }

    // Entries received interval ms apart, from kSomeTime on or after the last one.
    void add(const QStringList& entries, qint64 interval = 100) {
        for (const QString& entry : entries) {
            log->append(entry, time);
            time += interval;
        }
    }
    void addReadings(int count, const QString& weight = QStringLiteral("12.5 g"),
                     qint64 interval = 100) {
        for (int i = 0; i < count; ++i)
            add({QStringLiteral("Weight: ") + weight + QStringLiteral("\r\n")}, interval);
    }

    PlotWindow* open() {
        window = new PlotWindow(
            log,
            [this](QWidget*, const QString&, const QString&, const QString&) { return savePath; },
            &owner);
        window->show();
        if (!QTest::qWaitFor([this] { return window->readings() != nullptr; }, 20'000))
            return nullptr;
        return window;
    }

    const ReadingSeries& series() const { return window->readings()->series(); }
    PlotView* view() const { return window->view(); }
    double newest() const { return double(series().timeAt(series().size() - 1)); }
    double rightEdge() const { return view()->shownTimes().second; }
    void press(Qt::Key key) { QTest::keyClick(view(), key); }

    QWidget owner;
    EventLog* log = new EventLog(EventLog::kMostEntries, &owner);
    // Gone by itself once closed.
    QPointer<PlotWindow> window;
    qint64 time = kSomeTime;
    QString savePath;
};

// The plot as drawn at a size and device-pixel ratio.
QImage drawn(PlotView* view, QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    view->paintOn(painter, size, ratio);
    return image;
}

// Whether any pixel of column x from row top to row bottom - 1 has the line's colour.
bool lineIn(const QImage& image, int x, int top, int bottom) {
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        if (image.pixelColor(x, y) == kLineColor)
            return true;
    return false;
}

// The columns of the plot area that show some of the line.
QList<int> columnsWithTheLine(PlotView* view, const QImage& image) {
    const QRectF area = view->plotArea();
    QList<int> columns;
    for (int x = int(area.left()); x <= int(area.right()); ++x)
        if (lineIn(image, x, int(area.top()), int(area.bottom()) + 1))
            columns.append(x);
    return columns;
}

// A mouse event as a user's hand makes it.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, keys);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, keys);
    sendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, keys);
    sendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton, keys);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton, keys);
}

// Shift-drags across the plot at its middle, from one share of its width to another.
void selectShares(PlotView* view, double from, double to) {
    view->repaint();
    const QRectF area = view->plotArea();
    const double y = area.center().y();
    drag(view, {area.left() + area.width() * from, y}, {area.left() + area.width() * to, y},
         Qt::ShiftModifier);
}

// The rows Save Span As CSV writes, its header first and the empty end after the last.
QList<QByteArray> savedSpanRows(Plot& plot) {
    QTemporaryDir folder;
    plot.savePath = folder.filePath(QStringLiteral("span.csv"));
    plot.window->menu()->saveSpan();
    QFile saved(plot.savePath);
    if (!saved.open(QIODevice::ReadOnly))
        return {};
    return saved.readAll().split('\n');
}

// The statistics line as read aloud: its no-break spaces and word joiners as plain text.
QString plain(QString text) {
    return text.replace(QChar(0x00a0), u' ').remove(QChar(0x2060));
}

QAction* actionIn(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestPlotWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installPlotAccessibility(); }

    // The labels' drawings are kept, yet a picture drawn at another ratio leaves the
    // window's labels as they were, and a new text colour shows in them.
    void labelsFollowRatioAndColour() {
        Plot plot;
        plot.addReadings(100);
        QVERIFY(plot.open());
        Plot fresh;
        fresh.addReadings(100);
        QVERIFY(fresh.open());
        const QSize size(600, 300);
        const QImage atOne = drawn(plot.view(), size, 1);
        QCOMPARE(drawn(plot.view(), size, 2), drawn(fresh.view(), size, 2));
        QCOMPARE(drawn(plot.view(), size, 1), atOne);

        QPalette palette = plot.view()->palette();
        palette.setColor(QPalette::Text, Qt::red);
        plot.view()->setPalette(palette);
        const QImage red = drawn(plot.view(), size, 1);
        const int below = int(plot.view()->plotArea().bottom()) + 2;
        int redPixels = 0;
        for (int y = below; y < red.height(); ++y)
            for (int x = 0; x < red.width(); ++x)
                redPixels += red.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
        QVERIFY2(redPixels > 10, qPrintable(QString::number(redPixels)));
    }

    void stepLandsInItsColumns_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1") << qreal(1);
        QTest::newRow("1.5") << qreal(1.5);
        QTest::newRow("2") << qreal(2);
    }

    // Readings of 0 then of 100 from a moment on: the drawn line is low in every pixel
    // column before that moment's column and high in every one after it.
    void stepLandsInItsColumns() {
        QFETCH(qreal, ratio);
        Plot plot;
        plot.addReadings(1000, QStringLiteral("0 g"), 1);
        plot.addReadings(1000, QStringLiteral("100 g"), 1);
        QVERIFY(plot.open());
        plot.view()->setSpan(2000);
        const QImage image = drawn(plot.view(), QSize(600, 300), ratio);
        const QRectF area = plot.view()->plotArea();
        const int left = int(std::lround(area.left() * ratio));
        const int right = int(std::lround(area.right() * ratio));
        const int middle = int(std::lround(area.center().y() * ratio));
        const auto [from, to] = plot.view()->shownTimes();
        const double columnMs = (to - from) / (right - left);
        const int step = left + int(std::floor((double(kSomeTime + 1000) - from) / columnMs));
        QVERIFY(step > left + 10 && step < right - 10);
        const auto lineIn = [&](int x, int top, int bottom) {
            return ::lineIn(image, x, top, bottom);
        };
        // The first reading lies a millisecond in from the left edge.
        for (int x = left + 1; x < right; ++x) {
            const bool low = lineIn(x, middle, image.height());
            const bool high = lineIn(x, 0, middle);
            const QByteArray where = "column " + QByteArray::number(x - step) + " from the step";
            if (x < step - 1)
                QVERIFY2(low && !high, where);
            else if (x > step)
                QVERIFY2(high && !low, where);
        }
        QVERIFY(lineIn(step - 1, 0, middle) || lineIn(step, 0, middle));
        QVERIFY(lineIn(step - 1, middle, image.height()) || lineIn(step, middle, image.height()));
    }

    void extremeReadingsAreDrawn_data() {
        QTest::addColumn<QStringList>("weights");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::newRow("one unit in the last place at 0.3")
            << QStringList{"0.3", "0.30000000000000004"} << qsizetype(2) << 0.3 << 0.1 + 0.2;
        QTest::newRow("one unit in the last place at a billion")
            << QStringList{"1000000000.0000001", "1000000000.0000002"} << qsizetype(2)
            << 1'000'000'000.0000001 << 1'000'000'000.0000002;
        QTest::newRow("beyond 1e30")
            << QStringList{"1e35", "-2.5e31"} << qsizetype(2) << -2.5e31 << 1e35;
        QTest::newRow("the ends of the doubles")
            << QStringList{"1.7976931348623157e308", "-1.7976931348623157e308"} << qsizetype(2)
            << -std::numeric_limits<double>::max() << std::numeric_limits<double>::max();
        QTest::newRow("the two smallest doubles")
            << QStringList{"4.9e-324", "1e-323"} << qsizetype(2)
            << std::numeric_limits<double>::denorm_min()
            << 2 * std::numeric_limits<double>::denorm_min();
        QTest::newRow("the smallest double alone")
            << QStringList{"4.9e-324"} << qsizetype(1) << std::numeric_limits<double>::denorm_min()
            << std::numeric_limits<double>::denorm_min();
        const QString longOne = QStringLiteral("1.") + QString(300, u'0') + u'1';
        QTest::newRow("300 decimals") << QStringList{longOne, "2"} << qsizetype(2) << 1.0 << 2.0;
        QTest::newRow("beyond what a double holds")
            << QStringList{"5", "1e999", "6"} << qsizetype(2) << 5.0 << 6.0;
    }

    // Whatever the readings, the plot draws them with an axis that fits them, and its
    // labels and figures keep to a few characters.
    void extremeReadingsAreDrawn() {
        QFETCH(QStringList, weights);
        QFETCH(qsizetype, count);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        Plot plot;
        for (const QString& weight : weights)
            plot.addReadings(1, weight + QStringLiteral(" g"));
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QCOMPARE(plot.series().size(), count);
        window->resize(720, 400);
        QTest::qWait(20);
        const QImage image = drawn(plot.view(), QSize(600, 300), 1);
        QVERIFY(!columnsWithTheLine(plot.view(), image).isEmpty());
        const auto [low, high] = plot.view()->shownWeights();
        QVERIFY2(low <= lowest && highest <= high && low < high,
                 qPrintable(QStringLiteral("%1 to %2").arg(low).arg(high)));
        QVERIFY2(plot.view()->plotArea().left() < 200,
                 qPrintable(QString::number(plot.view()->plotArea().left())));
        QVERIFY2(plot.view()->latestText().size() < 60, qPrintable(plot.view()->latestText()));
        QTRY_VERIFY(!window->statisticsLine()->text().isEmpty());
        QVERIFY2(window->statisticsLine()->text().size() < 300,
                 qPrintable(window->statisticsLine()->text()));
    }

    // What the plot tells of a reading is the reading: after a load step within a group
    // of readings too, and drawn where the axis reads its weight.
    void figuresAreTheReadings() {
        Plot plot;
        plot.add(QStringList{QStringLiteral("Weight: 0.0 kg\r\n")} +
                     QStringList(15, QStringLiteral("Weight: 1234.5678 kg\r\n")),
                 1000);
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QVERIFY2(plot.view()->latestText().startsWith(QStringLiteral("Latest 1234.5678 kg at ")),
                 qPrintable(plot.view()->latestText()));
        // The last ten seconds: a flat line of the step's readings.
        plot.view()->setSpan(10'000);
        QTRY_VERIFY(plain(window->statisticsLine()->text())
                        .startsWith(QStringLiteral("Shown: 11 readings")));
        const QString line = plain(window->statisticsLine()->text());
        QVERIFY2(line.contains(QStringLiteral("mean 1234.567800 kg · sd 0.000000 kg · "
                                              "min 1234.5678 kg · max 1234.5678 kg")),
                 qPrintable(line));
        const QSize size(600, 300);
        const QImage image = drawn(plot.view(), size, 1);
        const QRectF area = plot.view()->plotArea();
        const auto [low, high] = plot.view()->shownWeights();
        const int x = int(area.center().x());
        int row = -1;
        for (int y = int(area.top()); y <= int(area.bottom()) && row < 0; ++y)
            if (image.pixelColor(x, y) == kLineColor)
                row = y;
        QVERIFY(row >= 0);
        const double weightAtRow = high - (row + 0.5 - area.top()) / area.height() * (high - low);
        const double pixel = (high - low) / area.height();
        QVERIFY2(std::abs(weightAtRow - 1234.5678) <= 1.5 * pixel,
                 qPrintable(QStringLiteral("%1 at row %2").arg(weightAtRow, 0, 'f', 7).arg(row)));
        sendMouse(plot.view(), QEvent::MouseMove, {area.right() - 2, qreal(row)}, Qt::NoButton);
        QVERIFY2(plot.view()->hoverText().endsWith(QStringLiteral("  1234.5678 kg")),
                 qPrintable(plot.view()->hoverText()));
    }

    // The newest reading, on the right edge while following, is drawn: a single one, and
    // the first of a new unit.
    void newestReadingIsDrawn() {
        Plot plot;
        plot.addReadings(1, QStringLiteral("12.5 g"));
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QCOMPARE(plot.rightEdge(), plot.newest());
        const QSize size(600, 300);
        const QList<int> one = columnsWithTheLine(plot.view(), drawn(plot.view(), size, 1));
        QVERIFY(!one.isEmpty());
        QVERIFY2(one.back() >= int(plot.view()->plotArea().right()) - 1,
                 qPrintable(QString::number(one.back())));
        plot.addReadings(1, QStringLiteral("0.5 kg"));
        QTRY_COMPARE(window->readings()->unit(), QByteArray("kg"));
        QVERIFY(!columnsWithTheLine(plot.view(), drawn(plot.view(), size, 1)).isEmpty());
    }

    void lineBetweenReadingsBeyondTheView_data() {
        QTest::addColumn<qint64>("apart");
        QTest::addColumn<qint64>("width");
        QTest::newRow("an hour apart, 10 s shown") << qint64(3'600'000) << qint64(10'000);
        QTest::newRow("a day apart, 50 ms shown") << qint64(86'400'000) << qint64(50);
        QTest::newRow("a second apart, 50 ms shown") << qint64(1000) << qint64(50);
        QTest::newRow("a year apart, 50 ms shown") << qint64(365 * 86'400'000LL) << qint64(50);
    }

    // Zoomed in between two readings far apart, the line between them crosses the view.
    void lineBetweenReadingsBeyondTheView() {
        Plot plot;
        QFETCH(qint64, apart);
        QFETCH(qint64, width);
        plot.addReadings(1, QStringLiteral("10.0 g"), apart);
        plot.addReadings(1, QStringLiteral("20.0 g"), apart);
        plot.addReadings(1, QStringLiteral("30.0 g"), apart);
        QVERIFY(plot.open());
        plot.view()->setSpan(width);
        plot.press(Qt::Key_Home);
        plot.press(Qt::Key_Right);
        const auto [from, to] = plot.view()->shownTimes();
        QVERIFY(from > double(kSomeTime) && to < double(kSomeTime + apart));
        const QSize size(600, 300);
        const QImage image = drawn(plot.view(), size, 1);
        const QList<int> columns = columnsWithTheLine(plot.view(), image);
        const QRectF area = plot.view()->plotArea();
        QVERIFY2(columns.size() >= int(area.width()) - 2,
                 qPrintable(QString::number(columns.size())));
    }

    // The newest reading stays at the right edge while following; panning, dragging or
    // the wheel leave follow mode, Space pauses and resumes, End and Follow return.
    void followPauseAndReturn() {
        Plot plot;
        plot.addReadings(100);
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QVERIFY(plot.view()->isFollowing());
        QCOMPARE(plot.rightEdge(), plot.newest());
        plot.addReadings(5);
        QTRY_COMPARE(plot.series().size(), 105);
        QCOMPARE(plot.rightEdge(), plot.newest());

        plot.press(Qt::Key_Space);
        QVERIFY(!plot.view()->isFollowing());
        QVERIFY(!window->followButton()->isChecked());
        const double paused = plot.rightEdge();
        plot.addReadings(5);
        QTRY_COMPARE(plot.series().size(), 110);
        QCOMPARE(plot.rightEdge(), paused);
        plot.press(Qt::Key_Space);
        QCOMPARE(plot.rightEdge(), plot.newest());

        plot.press(Qt::Key_Left);
        QVERIFY(!plot.view()->isFollowing());
        QVERIFY(plot.rightEdge() < plot.newest());
        plot.press(Qt::Key_End);
        QVERIFY(plot.view()->isFollowing());
        QVERIFY(window->followButton()->isChecked());

        const QPointF middle = plot.view()->rect().center();
        drag(plot.view(), middle, middle + QPointF(80, 0));
        QVERIFY(!plot.view()->isFollowing());
        QVERIFY(plot.rightEdge() < plot.newest());
        window->followButton()->click();
        QVERIFY(plot.view()->isFollowing());
        QCOMPARE(plot.rightEdge(), plot.newest());

        // + and - zoom about the right edge and keep following; the wheel zooms about
        // the pointer.
        const double width = plot.view()->widthMs();
        plot.press(Qt::Key_Plus);
        QVERIFY(plot.view()->isFollowing());
        QVERIFY(plot.view()->widthMs() < width);
        QCOMPARE(plot.rightEdge(), plot.newest());
        QWheelEvent wheel(middle, plot.view()->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot.view(), &wheel);
        QVERIFY(!plot.view()->isFollowing());
        plot.press(Qt::Key_Home);
        QCOMPARE(plot.view()->shownTimes().first, double(plot.series().timeAt(0)));
    }

    // The spans to pick set the width shown; All shows the whole history; a zoom of one's
    // own presses none of them.
    void spansToPick() {
        Plot plot;
        plot.addReadings(3000);
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QVERIFY(window->spanButton(1)->isChecked());
        QCOMPARE(plot.view()->widthMs(), 60'000.0);
        window->spanButton(0)->click();
        QCOMPARE(plot.view()->widthMs(), 10'000.0);
        QCOMPARE(plot.rightEdge(), plot.newest());
        window->spanButton(4)->click();
        QCOMPARE(plot.view()->shownTimes().first, double(plot.series().timeAt(0)));
        QCOMPARE(plot.rightEdge(), plot.newest());
        // Paused, All shows the history up to where it paused.
        plot.press(Qt::Key_Space);
        const auto paused = plot.view()->shownTimes();
        plot.addReadings(20);
        QTRY_COMPARE(plot.series().size(), 3020);
        QCOMPARE(plot.view()->shownTimes(), paused);
        // A pan makes it a width of its own.
        plot.press(Qt::Key_Left);
        QVERIFY(!window->spanButton(4)->isChecked());
        QCOMPARE(plot.view()->widthMs(), paused.second - paused.first);
        plot.press(Qt::Key_Minus);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!window->spanButton(i)->isChecked());
    }

    // The weight axis fits what is shown, or stays where it was when fixed.
    void fixedWeightAxis() {
        Plot plot;
        plot.addReadings(20, QStringLiteral("12.5 g"));
        plot.addReadings(20, QStringLiteral("13.5 g"));
        PlotWindow* window = plot.open();
        QVERIFY(window);
        plot.view()->repaint();
        const auto [low, high] = plot.view()->shownWeights();
        QVERIFY(low < 12.5 && low > 12.3 && high > 13.5 && high < 13.7);
        window->fixedWeightBox()->click();
        plot.addReadings(5, QStringLiteral("40.0 g"));
        QTRY_COMPARE(plot.series().size(), 45);
        plot.view()->repaint();
        QCOMPARE(plot.view()->shownWeights(), std::pair(low, high));
        window->fixedWeightBox()->click();
        plot.view()->repaint();
        QVERIFY(plot.view()->shownWeights().second > 40);
    }

    // The plot shows the newest reading's unit, and leaves out the readings of any other.
    void changeOfUnit() {
        Plot plot;
        plot.addReadings(10, QStringLiteral("12.5 g"));
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QCOMPARE(window->readings()->unit(), QByteArray("g"));
        QCOMPARE(window->toleranceBox()->suffix(), QStringLiteral(" g"));
        plot.addReadings(3, QStringLiteral("0.25 kg"));
        QTRY_COMPARE(window->readings()->unit(), QByteArray("kg"));
        QTRY_COMPARE(plot.series().size(), 3);
        QTRY_VERIFY(
            plain(window->statisticsLine()->text()).contains(QStringLiteral("mean 0.2500 kg")));
        QCOMPARE(window->toleranceBox()->suffix(), QStringLiteral(" kg"));
        QCOMPARE(window->toleranceBox()->value(), 0.05);
        plot.addReadings(1, QStringLiteral("13.0 g"));
        QTRY_COMPARE(window->readings()->unit(), QByteArray("g"));
        QCOMPARE(plot.series().size(), 11);
        QVERIFY(plot.series().breaksBefore(10));
        // The tolerance follows the readings' last decimal.
        QCOMPARE(window->toleranceBox()->value(), 0.5);
        plot.addReadings(1, QStringLiteral("13.25 g"));
        QTRY_COMPARE(window->toleranceBox()->value(), 0.05);
    }

    // With no reading, the plot says so in words and draws no line.
    void noReadings() {
        Plot plot;
        plot.add({QStringLiteral("Tare done\r\n"), QStringLiteral("Weight unknown\r\n")});
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QVERIFY(plot.series().isEmpty());
        QCOMPARE(plot.view()->message(), QStringLiteral("No readings yet"));
        const QImage image = drawn(plot.view(), QSize(400, 300), 1);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QVERIFY(image.pixelColor(x, y) != kLineColor);
        QVERIFY(window->stableLabel()->text().isEmpty());
        plot.addReadings(1);
        QTRY_COMPARE(plot.series().size(), 1);
    }

    // "Plot Weight…" in the log's menu opens the one plot window, or raises it; its save
    // starts where the log's last went; "Clear Log" clears the plot, and closing the
    // terminal's window closes it.
    void plotCommand() {
        QTemporaryDir folder;
        const QString savedTo = folder.filePath(QStringLiteral("readings"));
        QVERIFY(QDir().mkpath(savedTo));
        QStringList proposedPaths;
        WindowEnvironment environment;
        environment.chooseSaveFile = [&](QWidget*, const QString&, const QString& proposed,
                                         const QString&) {
            proposedPaths.append(proposed);
            return savedTo + QStringLiteral("/saved.csv");
        };
        TestWindow test(environment);
        TForm1& form = test.window;
        addPlotCommand(form);
        form.show();
        QMenu* menu = form.logMenu().menu();
        QAction* command = menu->actions().back();
        QCOMPARE(command->text(), QStringLiteral("Plot Weight…"));
        QVERIFY(menu->actions()[menu->actions().size() - 2]->isSeparator());
        QCOMPARE(command->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
        QCOMPARE(command->shortcutContext(), Qt::WindowShortcut);

        receive(form, QStringLiteral("Weight: 1.5 g\r\n"));
        command->trigger();
        QPointer<PlotWindow> plot = form.findChild<PlotWindow*>();
        QVERIFY(plot);
        QVERIFY(plot->isWindow());
        QVERIFY(plot->isVisible());
        QVERIFY(!plot->isModal());
        QCOMPARE(plot->windowTitle(), QStringLiteral("Weight plot"));
        QCOMPARE(plot->size(), QSize(720, 400));
        QCOMPARE(plot->minimumSize(), QSize(480, 320));
        QTRY_VERIFY(plot->readings());
        QCOMPARE(plot->readings()->series().size(), 1);
        command->trigger();
        QCOMPARE(form.findChildren<PlotWindow*>().size(), 1);

        form.logMenu().saveReadings();
        plot->menu()->saveSpan();
        QCOMPARE(proposedPaths.size(), 2);
        QVERIFY(!proposedPaths[0].startsWith(savedTo));
        QCOMPARE(QFileInfo(proposedPaths[1]).absolutePath(), savedTo);

        receive(form, QStringLiteral("Weight: 2.5 g\r\n"));
        QTRY_COMPARE(plot->readings()->series().size(), 2);
        form.btnClearClick();
        QVERIFY(plot->readings()->series().isEmpty());
        receive(form, QStringLiteral("Weight: 3.5 g\r\n"));
        QTRY_COMPARE(plot->readings()->series().size(), 1);

        form.close();
        QTRY_VERIFY(!plot);
    }

    void besideWindow_data() {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("placed");
        const QRect wide(0, 0, 1920, 1040);
        QTest::newRow("room on the right")
            << QRect(800, 280, 321, 509) << wide << QRect(1121, 280, 722, 431);
        QTest::newRow("room on the left only")
            << QRect(1500, 100, 321, 509) << wide << QRect(778, 100, 722, 431);
        QTest::newRow("room below only")
            << QRect(300, 50, 321, 509) << QRect(0, 0, 1024, 1000) << QRect(300, 559, 722, 431);
        QTest::newRow("moved up to stay on the screen")
            << QRect(800, 700, 321, 300) << wide << QRect(1121, 609, 722, 431);
        QTest::newRow("shrunk to the room on the right")
            << QRect(522, 124, 321, 509) << QRect(0, 0, 1366, 728) << QRect(843, 124, 523, 431);
        QTest::newRow("shrunk to the room on the left")
            << QRect(600, 100, 321, 509) << QRect(0, 0, 1200, 900) << QRect(0, 100, 600, 431);
        QTest::newRow("a screen left of the first")
            << QRect(-700, 200, 321, 509) << QRect(-1280, 0, 1280, 1024)
            << QRect(-1280, 200, 580, 431);
        QTest::newRow("no room anywhere: the side that shows the most")
            << QRect(240, 45, 319, 510) << QRect(0, 0, 800, 600) << QRect(559, 45, 722, 431);
    }

    // The plot window goes beside the terminal's, never over it: right, else left, else
    // below, shrunk to the room there is when need be.
    void besideWindow() {
        QFETCH(QRect, owner);
        QFETCH(QRect, screen);
        QFETCH(QRect, placed);
        QCOMPARE(::besideWindow(owner, QSize(722, 431), QSize(482, 351), screen), placed);
        QVERIFY(!placed.intersects(owner));
    }

    // Opened from the terminal, the plot window is against one of its sides and covers
    // none of it, though the offscreen screen has room for it on none.
    void opensBesideTheTerminal() {
        TestWindow test;
        TForm1& form = test.window;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PlotWindow* plot = showPlotWindow(form, form.logMenu().chooseFile());
        QVERIFY(QTest::qWaitForWindowExposed(plot));
        const QRect terminal = form.frameGeometry();
        const QRect placed = plot->frameGeometry();
        const QString where = QStringLiteral("plot at %1,%2 %3x%4, terminal at %5,%6 %7x%8")
                                  .arg(placed.x())
                                  .arg(placed.y())
                                  .arg(placed.width())
                                  .arg(placed.height())
                                  .arg(terminal.x())
                                  .arg(terminal.y())
                                  .arg(terminal.width())
                                  .arg(terminal.height());
        QVERIFY2(!placed.intersects(terminal), qPrintable(where));
        QVERIFY2(placed.left() == terminal.right() + 1 || placed.right() + 1 == terminal.left() ||
                     placed.top() == terminal.bottom() + 1,
                 qPrintable(where));
    }

    void closingStopsASpanSave_data() {
        QTest::addColumn<QString>("closed");
        QTest::newRow("the plot's close button") << QStringLiteral("plot button");
        QTest::newRow("the terminal's close button") << QStringLiteral("terminal button");
        // As the end signals close it.
        QTest::newRow("the terminal's window closes") << QStringLiteral("terminal");
    }

    // The plot window is closed while a long span save shows its progress, by its close
    // button or with the terminal's window: the save stops, leaving no file, and the window
    // closes and goes once the save is over.
    void closingStopsASpanSave() {
        QFETCH(QString, closed);
        Plot plot;
        plot.addReadings(2'000'000);
        PlotWindow* window = plot.open();
        QVERIFY(window);
        // All of them, a save that takes a while.
        window->spanButton(4)->click();
        QTemporaryDir folder;
        plot.savePath = folder.filePath(QStringLiteral("span.csv"));
        bool dialogShown = false;
        QTimer::singleShot(0, window, [&] {
            auto* progress = window->findChild<QProgressDialog*>();
            if (!progress)
                return;
            // At once, as work that takes long shows it after a moment.
            progress->show();
            dialogShown = QApplication::activeModalWidget() == progress;
            if (closed == "plot button")
                QWindowSystemInterface::handleCloseEvent(window->windowHandle());
            else if (closed == "terminal button")
                QWindowSystemInterface::handleCloseEvent(plot.owner.windowHandle());
            else
                plot.owner.close();
        });
        window->menu()->saveSpan();
        QVERIFY(dialogShown);
        QTRY_VERIFY(!plot.window);
        QCOMPARE(plot.owner.isVisible(), closed == "plot button");
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    // Device text that begins as the terminal's connect message is a reading like any
    // other: the plot draws it, marks only the real connect, and its statistics count
    // what Save Span As CSV writes.
    void deviceTextIsNoConnect() {
        QTemporaryDir folder;
        const QString savedTo = folder.filePath(QStringLiteral("span.csv"));
        WindowEnvironment environment;
        environment.chooseSaveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
            return savedTo;
        };
        TestWindow test(environment);
        TForm1& form = test.window;
        form.show();
        // The connect entry as the window makes it (its kind and port are the connect
        // tests' own), then what the device sends, as the receive handler takes it.
        form.eventLog().append(kConnectMessage + QStringLiteral("COM9"),
                               QDateTime::currentMSecsSinceEpoch(), EntryKind::Connect,
                               QStringLiteral("COM9"));
        for (const char* piece :
             {"Weight: 1.0 g\r\n", "Connected to com port COM9 Weight: 2.0 g\r\n",
              "Weight: 3.0 g\r\n"})
            receive(form, QString::fromLatin1(piece));
        PlotWindow* plot = showPlotWindow(form, environment.chooseSaveFile);
        QTRY_VERIFY(plot->readings());
        QCOMPARE(plot->readings()->series().size(), 3);
        QCOMPARE(plot->readings()->connects().size(), std::size_t(1));
        QCOMPARE(plot->statistics().count, 3);
        plot->menu()->saveSpan();
        QFile saved(savedTo);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll().count('\n'), 4);
    }

    // The statistics line is of the selected span; its CSV holds exactly those readings,
    // and Copy Statistics the same figures.
    void selectedSpanAndItsCsv() {
        Plot plot;
        QStringList entries;
        for (int i = 0; i < 600; ++i)
            entries.append(
                QStringLiteral("Weight: %1 g\r\n").arg(100 + (i * 37 % 11) / 10.0, 0, 'f', 1));
        plot.add(entries);
        PlotWindow* window = plot.open();
        QVERIFY(window);
        window->resize(720, 400);
        QTest::qWait(50);
        selectShares(plot.view(), 0.2, 0.7);
        QVERIFY(plot.view()->selection());
        const SpanStatistics statistics = window->statistics();
        QVERIFY(statistics.count > 100 && statistics.count < 600);
        QTRY_VERIFY(plain(window->statisticsLine()->text())
                        .startsWith(QStringLiteral("Selected: %1 readings").arg(statistics.count)));

        QList<QByteArray> rows = savedSpanRows(plot);
        QCOMPARE(rows.takeFirst(), QByteArray("time,weight,unit,text\r"));
        QCOMPARE(rows.takeLast(), QByteArray());
        QCOMPARE(rows.size(), statistics.count);
        double sum = 0;
        for (const QByteArray& row : rows)
            sum += row.split(',')[1].toDouble();
        QVERIFY(std::abs(sum / double(rows.size()) - statistics.mean) < 1e-9);

        window->menu()->copyStatistics();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.contains(QStringLiteral("Readings\t%1\n").arg(statistics.count)),
                 qPrintable(copied));
        QVERIFY(copied.contains(QStringLiteral("Mean (g)\t%1\n").arg(statistics.mean, 0, 'f', 3)));

        // Dragged from right to left, the same span.
        const auto selected = *plot.view()->selection();
        selectShares(plot.view(), 0.7, 0.2);
        QCOMPARE(*plot.view()->selection(), selected);

        // A click drops the selection: the line is of what is shown again.
        const QPointF middle = plot.view()->plotArea().center();
        sendMouse(plot.view(), QEvent::MouseButtonPress, middle, Qt::LeftButton);
        sendMouse(plot.view(), QEvent::MouseButtonRelease, middle, Qt::NoButton);
        QVERIFY(!plot.view()->selection());
        QTRY_VERIFY(plain(window->statisticsLine()->text()).startsWith(QStringLiteral("Shown: ")));
    }

    // Save Span As CSV writes the readings the statistics are of: none before the
    // selection's first moment or after its last, none of another unit, none that has no
    // place on the axis, and every one that has.
    void spanCsvHoldsTheStatisticsReadings() {
        Plot plot;
        QStringList entries;
        for (int i = 0; i < 3000; ++i) {
            if (i % 50 == 7)
                entries.append(QStringLiteral("Weight: 0.5 kg\r\n"));
            else if (i % 50 == 13)
                entries.append(QStringLiteral("Weight: 1e999 g\r\n"));
            else if (i % 50 == 29)
                entries.append(QStringLiteral("Weight: 1.") + QString(80, u'0') + "1 g\r\n");
            else
                entries.append(QStringLiteral("Weight: %1 g\r\n").arg(100 + i % 11));
        }
        // A reading a millisecond: the span's ends fall within a millisecond of one.
        plot.add(entries, 1);
        PlotWindow* window = plot.open();
        QVERIFY(window);
        window->resize(720, 400);
        QTest::qWait(50);
        plot.view()->setSpan(3333);
        selectShares(plot.view(), 0.31, 0.77);
        QVERIFY(plot.view()->selection());
        const auto [from, to] = *plot.view()->selection();
        QVERIFY2(from != std::floor(from) && to != std::floor(to),
                 qPrintable(QStringLiteral("%1 to %2").arg(from, 0, 'f', 3).arg(to, 0, 'f', 3)));
        const SpanStatistics statistics = window->statistics();
        QVERIFY(statistics.count > 1000);

        QList<QByteArray> rows = savedSpanRows(plot);
        QCOMPARE(rows.takeFirst(), QByteArray("time,weight,unit,text\r"));
        QCOMPARE(rows.takeLast(), QByteArray());
        QCOMPARE(rows.size(), statistics.count);
        double sum = 0;
        for (const QByteArray& row : rows) {
            const QList<QByteArray> fields = row.split(',');
            QCOMPARE(fields[2], QByteArray("g"));
            sum += fields[1].toDouble();
        }
        QVERIFY(std::abs(sum / double(rows.size()) - statistics.mean) < 1e-9);
    }

    void lineBreaksAtGapsAndConnects_data() {
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("pause");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<qint64>("shownMs");
        QTest::addColumn<bool>("fromTheStart");
        // Readings 100 ms apart, 20 s without one: a gap.
        QTest::newRow("a gap, all shown")
            << qint64(100) << qint64(20'000) << false << qint64(40'000) << false;
        QTest::newRow("a gap, shown to within it")
            << qint64(100) << qint64(20'000) << false << qint64(16'000) << true;
        QTest::newRow("a gap, shown from within it")
            << qint64(100) << qint64(20'000) << false << qint64(16'000) << false;
        // Readings a second apart, 5 s between them at a connect: no gap, but a connect.
        QTest::newRow("a connect, all shown")
            << qint64(1000) << qint64(5000) << true << qint64(40'000) << false;
        QTest::newRow("a connect, shown to within it")
            << qint64(1000) << qint64(5000) << true << qint64(14'000) << true;
        QTest::newRow("a connect, shown from within it")
            << qint64(1000) << qint64(5000) << true << qint64(13'500) << false;
    }

    // The line stops at a gap and at a connect, and goes on after it, wherever the view
    // begins or ends.
    void lineBreaksAtGapsAndConnects() {
        QFETCH(qint64, interval);
        QFETCH(qint64, pause);
        QFETCH(bool, connect);
        QFETCH(qint64, shownMs);
        QFETCH(bool, fromTheStart);
        Plot plot;
        const int before = int(12'000 / interval);
        plot.addReadings(before, QStringLiteral("10.0 g"), interval);
        const auto lastBefore = double(plot.time - interval);
        plot.time += pause - interval;
        if (connect)
            plot.log->append(kConnectMessage + QStringLiteral("ttyUSB0"), plot.time - pause / 2,
                             EntryKind::Connect, QStringLiteral("ttyUSB0"));
        const auto firstAfter = double(plot.time);
        plot.addReadings(before, QStringLiteral("20.0 g"), interval);
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QCOMPARE(plot.series().breaksBefore(before), true);
        plot.view()->setSpan(shownMs);
        if (fromTheStart)
            plot.press(Qt::Key_Home);
        const auto [from, to] = plot.view()->shownTimes();
        const QImage image = drawn(plot.view(), QSize(600, 300), 1);
        const QRectF area = plot.view()->plotArea();
        const auto xOf = [&](double time) {
            return area.left() + (time - from) / (to - from) * area.width();
        };
        const int gapFrom = std::max(int(area.left()), int(std::ceil(xOf(lastBefore))) + 2);
        const int gapTo = std::min(int(area.right()), int(std::floor(xOf(firstAfter))) - 2);
        QVERIFY2(gapTo - gapFrom > 20,
                 qPrintable(QStringLiteral("%1 to %2").arg(gapFrom).arg(gapTo)));
        for (int x = gapFrom; x <= gapTo; ++x)
            QVERIFY2(
                !lineIn(image, x, int(area.top()), int(area.bottom()) + 1),
                qPrintable(QStringLiteral("column %1 of %2 to %3").arg(x).arg(gapFrom).arg(gapTo)));
        QVERIFY(!columnsWithTheLine(plot.view(), image).isEmpty());
    }

    // The picture is saved whole, or the error box says why not.
    void savePicture() {
        Plot plot;
        plot.addReadings(50);
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QTemporaryDir folder;
        plot.savePath = folder.filePath(QStringLiteral("plot.png"));
        window->menu()->savePicture();
        QImage picture(plot.savePath);
        QCOMPARE(picture.size(), plot.view()->size() * plot.view()->devicePixelRatio());

        ErrorBoxes boxes;
        plot.savePath = folder.filePath(QStringLiteral("no folder/plot.png"));
        QAction* save = actionIn(window->menu()->menu(), QStringLiteral("Save Picture As…"));
        QVERIFY(save);
        save->trigger();
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts()[0].startsWith(QStringLiteral("Could not save ")),
                 qPrintable(boxes.texts()[0]));
    }

    // Hovering shows the time and weight of the reading nearest the pointer.
    void hoverShowsTheNearestReading() {
        Plot plot;
        plot.addReadings(20, QStringLiteral("12.5 g"), 500);
        plot.addReadings(1, QStringLiteral("17.5 g"), 500);
        PlotWindow* window = plot.open();
        QVERIFY(window);
        plot.view()->setSpan(20'000);
        plot.view()->repaint();
        const QRectF area = plot.view()->plotArea();
        sendMouse(plot.view(), QEvent::MouseMove, {area.right() - 2, area.top() + 5}, Qt::NoButton);
        const QString time = QDateTime::fromMSecsSinceEpoch(kSomeTime + 20 * 500)
                                 .toString(QStringLiteral("HH:mm:ss.zzz"));
        QCOMPARE(plot.view()->hoverText(), time + QStringLiteral("  17.5 g"));
    }

    // Stable once two seconds of readings lie within the tolerance, by default 5 steps of
    // their last decimal; not while nothing comes.
    void stableSignInTheWindow() {
        Plot plot;
        plot.addReadings(30, QStringLiteral("12.5 g"));
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QCOMPARE(window->toleranceBox()->value(), 0.5);
        plot.addReadings(1, QStringLiteral("12.9 g"));
        QTRY_COMPARE(window->stableLabel()->text(), QStringLiteral("Stable"));
        // A load put on: it breaks the settled state, and settles 200 ms later.
        plot.addReadings(1, QStringLiteral("40.0 g"));
        QTRY_COMPARE(window->stableLabel()->text(), QStringLiteral("Not stable"));
        plot.addReadings(1, QStringLiteral("39.0 g"));
        plot.addReadings(25, QStringLiteral("40.2 g"));
        QTRY_COMPARE(window->stableLabel()->text(), QStringLiteral("Stable, settled in 200 ms"));
        // A tolerance of one's own reads the readings again: 12.9 g breaks a settled
        // state of 0.3 g, and the load settles 300 ms after it.
        window->toleranceBox()->setValue(0.1);
        plot.addReadings(1, QStringLiteral("40.4 g"));
        QTRY_COMPARE(window->stableLabel()->text(), QStringLiteral("Not stable"));
        window->toleranceBox()->setValue(0.3);
        QCOMPARE(window->stableLabel()->text(), QStringLiteral("Stable, settled in 300 ms"));
        // Two seconds without a reading.
        QTRY_COMPARE_WITH_TIMEOUT(window->stableLabel()->text(), QStringLiteral("Not stable"),
                                  5000);
    }

    void settledAtOnce_data() {
        QTest::addColumn<QStringList>("weights");
        // 9.8 g leaves the window half a second after 10.4 g broke the settled state:
        // the readings of the window, 10.4 g among them, were settled all along.
        QStringList strays;
        for (const auto& [count, weight] :
             {std::pair(30, "10.0"), {1, "9.8"}, {14, "10.0"}, {1, "10.4"}, {25, "10.0"}})
            strays.append(QStringList(count, QString::fromLatin1(weight)));
        QTest::newRow("a stray reading either side") << strays;
        QTest::newRow("a tare") << QStringList(30, QStringLiteral("500.0")) +
                                       QStringList(25, QStringLiteral("0.0"));
    }

    // A load that took no reading to settle says so, never a time of 0 or less.
    void settledAtOnce() {
        QFETCH(QStringList, weights);
        Plot plot;
        plot.addReadings(1, weights[0] + QStringLiteral(" g"));
        PlotWindow* window = plot.open();
        QVERIFY(window);
        // The sign watches the readings as they come.
        for (const QString& weight : weights.mid(1))
            plot.addReadings(1, weight + QStringLiteral(" g"));
        QTRY_COMPARE(plot.series().size(), weights.size());
        QCOMPARE(window->toleranceBox()->value(), 0.5);
        QTRY_COMPARE(window->stableLabel()->text(), QStringLiteral("Stable, settled at once"));
    }

    // A tolerance of one's own stays when readings of other decimals come.
    void toleranceChosenStays() {
        Plot plot;
        plot.addReadings(30, QStringLiteral("12.5 g"));
        PlotWindow* window = plot.open();
        QVERIFY(window);
        window->toleranceBox()->setValue(0.3);
        plot.addReadings(1, QStringLiteral("12.55 g"));
        QTRY_COMPARE(plot.series().size(), 31);
        QTRY_COMPARE(window->stableLabel()->text(), QStringLiteral("Stable"));
        QCOMPARE(window->toleranceBox()->value(), 0.3);
        plot.addReadings(1, QStringLiteral("12 g"));
        QTRY_COMPARE(plot.series().size(), 32);
        QCOMPARE(window->toleranceBox()->value(), 0.3);
    }

    // Assistive technology reads the plot's latest weight, the times shown and the
    // statistics line, and every control by its name.
    void readByAScreenReader() {
        Plot plot;
        plot.addReadings(3, QStringLiteral("12.5 g"));
        PlotWindow* window = plot.open();
        QVERIFY(window);
        QTRY_VERIFY(!plain(window->statisticsLine()->text()).isEmpty());
        QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(plot.view());
        QVERIFY(chart);
        QCOMPARE(chart->role(), QAccessible::Chart);
        QCOMPARE(chart->text(QAccessible::Name), QStringLiteral("Weight plot"));
        const QString description = plain(chart->text(QAccessible::Description));
        QVERIFY2(description.contains(QStringLiteral("Latest 12.5 g at ")),
                 qPrintable(description));
        QVERIFY(description.contains(QStringLiteral("Shown ")));
        QVERIFY(description.contains(QStringLiteral("Shown: 3 readings")));
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // The spin box's own editor goes by the box's name.
            const bool ofASpinBox = qobject_cast<QAbstractSpinBox*>(control->parentWidget());
            if (ofASpinBox ||
                (control->focusPolicy() == Qt::NoFocus && !qobject_cast<QLabel*>(control)))
                continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     control->metaObject()->className());
        }
    }

    // A log cleared after its readings were read, but before the window took them: what
    // was read is of a log that is gone, and the plot stays empty.
    void clearedWhileRead() {
        Plot plot;
        plot.addReadings(100'000);
        plot.window = new PlotWindow(plot.log, {}, &plot.owner);
        // The worker reads and hands its readings over while the window takes no event.
        QThread::msleep(2000);
        plot.log->clear();
        QVERIFY(plot.window->readings());
        QTest::qWait(100);
        QVERIFY(plot.window->readings()->series().isEmpty());
        plot.addReadings(3);
        QTRY_COMPARE(plot.window->readings()->series().size(), 3);
    }

    // Ten million readings in the log: the window opens at once and reads them on a
    // worker while more come, and every one of them ends up in the plot, in order.
    void opensOverTenMillionWhileReadingsCome() {
        Plot plot;
        for (int i = 0; i < 10'000'000; ++i)
            plot.log->append(u"Weight: 123.4 g\r\n", kSomeTime + 10 * i);
        plot.time = kSomeTime + 100'000'000;
        int cameWhileReading = 0;
        int came = 0;
        QTimer more;
        more.callOnTimeout([&] {
            plot.add({QStringLiteral("Weight: %1 g\r\n").arg(++came)}, 1);
            if (!plot.window || !plot.window->readings())
                ++cameWhileReading;
            else if (came > cameWhileReading + 50)
                more.stop();
        });
        more.start(1);
        QVERIFY(plot.open());
        QTRY_VERIFY_WITH_TIMEOUT(!more.isActive(), 20'000);
        QVERIFY(cameWhileReading > 0);
        QTRY_COMPARE(plot.series().size(), 10'000'000 + came);
        const ReadingSeries& series = plot.series();
        for (int i = 1; i <= came; ++i) {
            QCOMPARE(series.weightAt(10'000'000 - 1 + i), double(i));
            QVERIFY(series.timeAt(10'000'000 - 1 + i) > series.timeAt(10'000'000 - 2 + i));
        }
    }
};

QTEST_MAIN(TestPlotWindow)
#include "test_plot_window.moc"
