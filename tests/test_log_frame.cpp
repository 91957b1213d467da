#include "window/event_log_view.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>

#include <cmath>

namespace {

// Where the window puts its log, and the places just beside it: together they give the
// log's edges every fraction of a pixel that these scale factors produce.
const QList<QPoint> kLogPlaces{{6, 109}, {7, 110}, {8, 111}, {9, 112}};
constexpr QSize kLogSize(305, 306);

// A window with the log at a place, holding more entries than it shows, so that its
// scroll bar is there too, and its last row highlighted, so that the row is filled from
// side to side.
struct LogInWindow {
    explicit LogInWindow(QPoint place) {
        window.resize(319, 480);
        log.setGeometry(QRect(place, kLogSize));
        for (int i = 0; i < 40; ++i)
            entries.append(QStringLiteral("Weight: %1 g").arg(i), 0);
        log.scrollToRow(40);
        window.show();
        QTest::keyClicks(&log, QStringLiteral("Weight: 39"));
    }
    // The window as a screen that many device pixels to a pixel shows it.
    QImage drawn(qreal scale) {
        QImage image((QSizeF(window.size()) * scale).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::magenta);
        window.render(&image);
        return image;
    }
    QWidget window;
    EventLog entries;
    EventLogView log{&entries, &window};
};

// One side of the frame: the pixel that begins it, the way along it, and the way
// across it into the log.
struct Side {
    const char* name;
    QPoint start;
    QPoint along;
    QPoint inwards;
    int length;
};

QList<Side> sidesOf(const QRect& area, int inset) {
    // The corners are left out: styles round or bevel them.
    const int across = area.width() - 2 * inset;
    const int down = area.height() - 2 * inset;
    return {
        {"top", area.topLeft() + QPoint(inset, 0), {1, 0}, {0, 1}, across},
        {"left", area.topLeft() + QPoint(0, inset), {0, 1}, {1, 0}, down},
        {"bottom", area.bottomLeft() + QPoint(inset, 0), {1, 0}, {0, -1}, across},
        {"right", area.topRight() + QPoint(0, inset), {0, 1}, {-1, 0}, down},
    };
}

// Whether a scaled drawing shows the line that the unscaled one shows at a depth into a
// side: within the device pixels that line covers, a line of device pixels with its
// colours all along the side.
bool showsLine(const QImage& unscaled, const QImage& scaled, qreal scale, const Side& side,
               int depth) {
    const QPoint line = side.start + depth * side.inwards;
    const bool runsDown = side.along.y() != 0;
    const int across = runsDown ? line.x() : line.y();
    for (int device = int(std::floor(across * scale)); device < std::ceil((across + 1) * scale);
         ++device) {
        bool same = true;
        for (int step = 0; step < side.length && same; ++step) {
            const QPoint logical = line + step * side.along;
            const int along =
                int(std::floor(((runsDown ? logical.y() : logical.x()) + 0.5) * scale));
            const QPoint pixel = runsDown ? QPoint(device, along) : QPoint(along, device);
            same = scaled.pixel(pixel) == unscaled.pixel(logical);
        }
        if (same)
            return true;
    }
    return false;
}

} // namespace

class TestLogFrame : public QObject {
    Q_OBJECT

private slots:
    void frameIsWholeAtEveryScale_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<qreal>("scale");
        // The common laptop settings of 125 %, 150 % and 175 %, and 200 %; with every style
        // the system has, so that under Windows its own is among them.
        for (const QString& style : QStyleFactory::keys())
            for (const qreal scale : {1.25, 1.5, 1.75, 2.0})
                QTest::addRow("%s at %d %%", qPrintable(style), qRound(scale * 100))
                    << style << scale;
    }

    // Each side of the log's frame shows, at every scale factor, every line it shows at
    // 100 %: none is covered by the rows or the scroll bar inside it.
    void frameIsWholeAtEveryScale() {
        QFETCH(QString, style);
        QFETCH(qreal, scale);
        QApplication::setStyle(style);
        QStringList lost;
        for (const QPoint place : kLogPlaces) {
            LogInWindow shown(place);
            QTRY_VERIFY(shown.log.verticalScrollBar()->isVisible());
            QCOMPARE(shown.log.highlighted(), shown.log.count() - 1);
            const QImage unscaled = shown.drawn(1);
            const QImage scaled = shown.drawn(scale);
            const int frameWidth = shown.log.frameWidth();
            QVERIFY(frameWidth > 0);
            for (const Side& side : sidesOf(shown.log.geometry(), frameWidth + 2))
                for (int depth = 0; depth < frameWidth; ++depth)
                    if (!showsLine(unscaled, scaled, scale, side, depth))
                        lost << QStringLiteral("line %1 of the %2 side with the log at %3,%4")
                                    .arg(depth)
                                    .arg(side.name)
                                    .arg(place.x())
                                    .arg(place.y());
        }
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u", ")));
    }
};

QTEST_MAIN(TestLogFrame)
#include "test_log_frame.moc"
