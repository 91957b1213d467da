/*
 * Draws weights against time and turns mouse, wheel and keys into changes of the times shown. The
 * view is kept as a right edge and a width, or as the whole history, and shownTimes() works out
 * both ends at each call, so new readings move a following view without a change of state. Each
 * paint with readings builds a Frame from that, draws from it and keeps it, and pointer positions
 * are mapped back through the kept one. Times are plot times; the clock's set-back comes off for
 * ticks and texts. The readings are not owned and must outlive their use here.
 */
#include "plot/plot_view.h"

#include "plot/column_readings.h"
#include "plot/plot_readings.h"
#include "plot/statistics_text.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kDefaultWidthMs = 60'000;
// The narrowest and the widest view: a few readings of a fast device, and twice the
// history (or a minute, while it is short).
constexpr double kNarrowestMs = 50;
constexpr double kLeastWidestMs = 60'000;
// A wheel notch or a + or - zooms by this; Left or Right pan by this share of the width.
constexpr double kZoomStep = 1.25;
constexpr double kPanShare = 0.1;
// Logical pixels: between ticks at least, between the axes and their labels, and the
// pointer's reach to a reading.
constexpr double kLeastTickSpacing = 40;
constexpr int kLabelGap = 4;
constexpr double kHoverReach = 24;
// Labels kept laid out, so that a frame does not lay out its text again.
constexpr qsizetype kMostLabels = 256;
// Logical pixels to spare on every side of a label's drawing, for glyphs that reach
// beyond their advance.
constexpr int kLabelOverhang = 1;
// A press that moves less than this is a click.
constexpr double kDragStart = 3;
// How far the hover looks at single readings in a crowded column for the one nearest the
// pointer's weight; beyond it, the nearest in time.
constexpr qsizetype kMostHoverScan = 1 << 16;

const QColor kLineColor(0, 128, 0);
const QColor kConnectColor(210, 120, 0);

// A colour share of the way from base to over: what over at that opacity looks like on
// base. The plot draws only opaque colours, since Qt blends a tall translucent fill on
// several threads at once, which costs a frame several times what it draws.
QColor mixed(const QColor& base, const QColor& over, float share) {
    const auto mix = [share](float a, float b) {
        return a + (b - a) * share;
    };
    // The alpha stays at its default of 1, so the result is opaque whatever the two colours carry.
    return QColor::fromRgbF(mix(base.redF(), over.redF()), mix(base.greenF(), over.greenF()),
                            mix(base.blueF(), over.blueF()));
}

// Writes the time in the local time zone. Callers take the clock's set-back off first.
QString clockText(qint64 time, const QString& format) {
    return QDateTime::fromMSecsSinceEpoch(time).toString(format);
}

} // namespace

// What one paint needs to turn times and weights into device pixels and back, with the ticks that
// suit that scale. The conversions divide by the plot's width and height, which frameFor()
// therefore keeps at 1 or more.
struct PlotView::Frame {
    qreal ratio = 1;
    // Device pixels.
    QRect plot;
    // The plot times at the left and right edges; less setBack they are the clock's times.
    double from = 0;
    double to = 1;
    // The weights at the bottom and top edges.
    double low = 0;
    double high = 1;
    qint64 setBack = 0;
    LocalClock clock;
    WeightTicks weightTicks;
    TimeTicks timeTicks;
    bool showsDates = false;

    // 60 000 ms over 600 columns make 100 ms a column.
    double msPerColumn() const { return (to - from) / plot.width(); }
    // The width of the line and the connect marks, in device pixels.
    int lineWidth() const { return std::max(1, int(std::lround(ratio))); }
    double xOf(double time) const { return plot.left() + (time - from) / msPerColumn(); }
    // In halves, which the widest range of doubles does not overflow.
    double yOf(double weight) const {
        // High lands on the top edge and low on the bottom. With an axis from 0 to 10 over 200
        // rows, a weight of 7.5 stands (5 - 3.75) / 5 * 200 = 50 rows down.
        return plot.top() + (high / 2 - weight / 2) / (high / 2 - low / 2) * plot.height();
    }
    double timeAt(double x) const { return from + (x - plot.left()) * msPerColumn(); }
    // The inverse of yOf(): 50 rows down of 200, on an axis from 0 to 10, give 10 - 0.25 * 2 * 5 =
    // 7.5.
    double weightAt(double y) const {
        return high - (y - plot.top()) / plot.height() * 2 * (high / 2 - low / 2);
    }
    QPointF pointOf(const ReadingSeries& series, qsizetype i) const {
        return {xOf(double(series.timeAt(i))), yOf(series.weightAt(i))};
    }
};

PlotView::PlotView(QWidget* parent)
    : QWidget(parent)
    , m_width(kDefaultWidthMs)
    , m_drawn(std::make_unique<Frame>()) {
    // Focus by click and by Tab, which the keys handled below need.
    setFocusPolicy(Qt::StrongFocus);
    // Moves then arrive with no button pressed too, as the hover needs.
    setMouseTracking(true);
    // paintOn() fills the whole area itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(false);
}

PlotView::~PlotView() = default;

void PlotView::setReadings(const PlotReadings* readings) {
    m_readings = readings;
    // A view that is not live stays where m_right puts it, so it is set to end at the newest
    // reading.
    if (!m_live && hasReadings())
        m_right = double(readings->series().timeAt(readings->series().size() - 1));
    update();
}

void PlotView::setMessage(const QString& message) {
    m_message = message;
    update();
}

// Asked by the methods below before they read the first or newest reading, which an empty series
// does not have.
bool PlotView::hasReadings() const {
    return m_readings && !m_readings->series().isEmpty();
}

void PlotView::setSpan(qint64 widthMs, bool all) {
    // The right edge stays where it is.
    const double right = shownTimes().second;
    // Changed only now, since shownTimes() above has to answer for the old view.
    m_all = all;
    if (!all)
        m_width = double(widthMs);
    // Clamps the edge for the new width. While the view follows, the stored edge has no effect, as
    // shownTimes() takes the newest reading instead.
    moveTo(right);
    emit viewChanged();
}

void PlotView::setFollowing(bool following) {
    if (following == m_following)
        return;
    // Taken before m_following changes: on a pause the view then stays at what it showed, and does
    // not jump to where m_right was last left.
    m_right = shownTimes().second;
    m_following = following;
    update();
    emit followingChanged(following);
    emit viewChanged();
}

void PlotView::setLive(bool live) {
    m_live = live;
    if (!live)
        stopFollowing();
}

// A live view goes on following from here; any other moves to the newest reading once.
void PlotView::showNewest() {
    if (m_live) {
        setFollowing(true);
    } else if (hasReadings()) {
        moveTo(double(m_readings->series().timeAt(m_readings->series().size() - 1)));
        emit viewChanged();
    }
}

// Turns a view of the whole history into one of a fixed width, the width it shows now, so that it
// can be panned. It leaves m_right alone, so each caller sets the edge with moveTo() afterwards.
void PlotView::keepWidth() {
    if (!m_all)
        return;
    const auto [from, to] = shownTimes();
    m_width = to - from;
    m_all = false;
}

// Leaves update() and viewChanged to the caller, unlike setFollowing(false): the pan or zoom that
// comes next sends them for the whole step.
void PlotView::stopFollowing() {
    if (!m_following)
        return;
    m_right = shownTimes().second;
    m_following = false;
    emit followingChanged(false);
}

void PlotView::setWeightFixed(bool fixed) {
    m_weightFixed = fixed;
    // Fixed where the axis was last drawn; asked before any frame, where it is first drawn.
    if (fixed && hasReadings() && m_drawnOnce)
        m_fixedWeights = std::pair(m_drawn->low, m_drawn->high);
    else
        m_fixedWeights.reset();
    update();
}

void PlotView::clearSelection() {
    if (!m_selection)
        return;
    m_selection.reset();
    update();
    emit viewChanged();
}

std::pair<double, double> PlotView::shownTimes() const {
    // Without readings the view is still m_width wide, ending at 0: a key can call zoom() then
    // too, and it divides by the width.
    if (!hasReadings())
        return {-m_width, 0};
    const ReadingSeries& series = m_readings->series();
    const auto first = double(series.timeAt(0));
    const auto newest = double(series.timeAt(series.size() - 1));
    if (m_all) {
        // The whole history up to the newest reading, or up to where it paused; and at
        // least the narrowest view.
        return {first, std::max(m_following ? newest : m_right, first + kNarrowestMs)};
    }
    const double to = m_following ? newest : m_right;
    return {to - m_width, to};
}

void PlotView::moveTo(double right) {
    if (hasReadings()) {
        const ReadingSeries& series = m_readings->series();
        const auto first = double(series.timeAt(0));
        const auto newest = double(series.timeAt(series.size() - 1));
        // The upper limit lets a short history start at the left edge: with readings from 0 to 20
        // s and a width of 60 s, the right edge may lie anywhere from 0 to 60 s. Since it is never
        // below the first reading, clamp() gets its limits in order.
        right = std::clamp(right, first, std::max(newest, first + m_width));
    }
    m_right = right;
    update();
}

void PlotView::zoom(double factor, double anchor) {
    const auto [from, to] = shownTimes();
    double widest = kLeastWidestMs;
    if (hasReadings()) {
        const ReadingSeries& series = m_readings->series();
        widest = std::max(widest, 2 * double(series.timeAt(series.size() - 1) - series.timeAt(0)));
    }
    // The edge below is worked out from this clamped width and not from the factor, so zooming in
    // further at the narrowest view does not make it creep sideways.
    const double width = std::clamp((to - from) * factor, kNarrowestMs, widest);
    m_all = false;
    // Keeps the anchor's time at its place on the screen, by scaling its distance to the right
    // edge like the width. A view from 0 to 100 at half the width with the anchor at 80 gets 80 +
    // 20 * 50 / 100 = 90, and so shows 40 to 90, with 80 still four fifths across.
    m_right = anchor + (to - anchor) * width / (to - from);
    m_width = width;
    // A following view keeps the newest reading as its edge whatever the anchor, so there is no
    // edge to clamp.
    if (!m_following)
        moveTo(m_right);
    update();
    emit viewChanged();
}

std::pair<qsizetype, qsizetype> PlotView::statisticsReadings() const {
    if (!hasReadings())
        return {0, 0};
    const auto [from, to] = statisticsTimes();
    const ReadingSeries& series = m_readings->series();
    // The readings at the right edge belong to the span: the newest is there.
    return {series.firstAtOrAfter(from), series.firstAtOrAfter(std::nextafter(to, INFINITY))};
}

// Both ends count as part of the span, for statisticsReadings() as for the CSV that PlotMenu
// saves.
std::pair<double, double> PlotView::statisticsTimes() const {
    return m_selection ? *m_selection : shownTimes();
}

// The plot as last drawn, turned from device into logical pixels; empty before the first frame.
QRectF PlotView::plotArea() const {
    const QRect& plot = m_drawn->plot;
    const qreal ratio = m_drawn->ratio;
    return {plot.left() / ratio, plot.top() / ratio, plot.width() / ratio, plot.height() / ratio};
}

// The axis as last drawn, and 0 to 1 before the first frame.
std::pair<double, double> PlotView::shownWeights() const {
    return {m_drawn->low, m_drawn->high};
}

std::pair<double, double> PlotView::weightsToShow(double from, double to) const {
    if (m_fixedWeights)
        return *m_fixedWeights;
    const ReadingSeries& series = m_readings->series();
    // The readings in view, or the two either side of it when none is.
    qsizetype first = series.firstAtOrAfter(from);
    // Searching from the next double above `to` puts the end after the readings at `to` itself,
    // which a search for `to` would leave out.
    qsizetype end = series.firstAtOrAfter(std::nextafter(to, INFINITY));
    // In a gap both searches give the reading after the view: 7 and 7 become 6 and 8, which are
    // readings 6 and 7, whose line may cross the view. Before the first reading or after the
    // newest just one is left, so weightRange() never gets an empty run.
    if (first == end) {
        first = std::max<qsizetype>(0, first - 1);
        end = std::min(series.size(), end + 1);
    }
    const auto [low, high] = series.weightRange(first, end);
    return weightAxisEnds(low, high, m_readings->decimals());
}

// Needs readings, which paintOn() checks. The order of the steps matters: the height gives the
// weight ticks, their labels the left edge, that the plot's width, and the width the scale that
// the time ticks are chosen by.
PlotView::Frame PlotView::frameFor(QSize size, qreal ratio) const {
    Frame frame;
    frame.ratio = ratio;
    std::tie(frame.from, frame.to) = shownTimes();
    frame.setBack = m_readings->clockSetBack();
    std::tie(frame.low, frame.high) = weightsToShow(frame.from, frame.to);
    // The clock's times: the plot's less what the clock was set back.
    const qint64 clockFrom = qint64(frame.from) - frame.setBack;
    const qint64 clockTo = qint64(frame.to) - frame.setBack;
    frame.clock = m_clocks.clockFor(clockFrom, clockTo);
    frame.showsDates = frame.clock.dayOf(clockFrom) != frame.clock.dayOf(clockTo);

    const QFontMetricsF metrics(font());
    const double line = metrics.height();
    const double top = line + kLabelGap;
    // Room for a second line, the dates, is kept only when the two ends of the view fall on
    // different days.
    const double bottom = size.height() - line * (frame.showsDates ? 2 : 1) - 2 * kLabelGap;
    // A very low widget would give 0 or less here, and the tick spacing divides by it.
    const double height = std::max(1.0, bottom - top);
    // The last argument is the weight that kLeastTickSpacing stands for: with 0 to 100 over 400
    // pixels it is 50 * (80 / 400) = 10.
    frame.weightTicks = weightTicks(
        frame.low, frame.high, (frame.high / 2 - frame.low / 2) * (2 * kLeastTickSpacing / height));
    // The unit stands in the same strip as the tick labels, so it counts towards the strip's
    // width.
    double labelWidth = label(QString::fromUtf8(m_readings->unit())).size().width();
    for (const double weight : frame.weightTicks.weights)
        labelWidth =
            std::max(labelWidth, label(weightTickLabel(frame.weightTicks, weight)).size().width());
    const double left = labelWidth + 2 * kLabelGap;
    // Leaves half a time label free on the right, so that a tick at the plot's edge has room for
    // its own.
    const double right = size.width() - label(QStringLiteral("00:00:00")).size().width() / 2;
    // Rounded inwards to whole device pixels. A QRect made of two points includes the second,
    // hence the - 1: a right edge at 500 with a ratio of 1.5 is 750, which makes 749 the last
    // column.
    frame.plot =
        QRect(QPoint(int(std::ceil(left * ratio)), int(std::ceil(top * ratio))),
              QPoint(int(std::floor(right * ratio)) - 1, int(std::floor(bottom * ratio)) - 1));
    // A widget too small for its labels would leave no columns or rows, and the frame's
    // conversions would divide by 0.
    if (frame.plot.width() < 1)
        frame.plot.setWidth(1);
    if (frame.plot.height() < 1)
        frame.plot.setHeight(1);

    // The time that a label with milliseconds and its gaps takes up at this scale: 80 logical
    // pixels at a ratio of 2 and 100 ms a column need 80 * 2 * 100 = 16 000 ms between ticks.
    const double labelMs = (label(QStringLiteral("00:00:00.000")).size().width() + 2 * kLabelGap) *
                           ratio * frame.msPerColumn();
    // Ticks are chosen in the clock's times, which the labels show; drawing adds the set-back
    // again to place them.
    frame.timeTicks =
        timeTicks(frame.clock, frame.from - double(frame.setBack), frame.to - double(frame.setBack),
                  std::max(labelMs, kLeastTickSpacing * ratio * frame.msPerColumn()));
    return frame;
}

// The reference lasts only until the next call, which may empty the cache: callers finish
// measuring or drawing one label before they ask for another.
PlotView::Label& PlotView::knownLabel(const QString& text) const {
    auto known = m_labels.find(text);
    if (known == m_labels.end()) {
        // The labels of a few views; as time goes on, new ones replace them.
        if (m_labels.size() >= kMostLabels)
            m_labels.clear();
        QStaticText made(text);
        // The unit comes from the device's text; were it to look like markup, it would otherwise
        // be laid out as rich text.
        made.setTextFormat(Qt::PlainText);
        // Lays the text out in the widget's font now, since frameFor() asks for its size before
        // anything is drawn.
        made.prepare(QTransform(), font());
        known = m_labels.insert(text, {made, {}, {}});
    }
    return *known;
}

const QStaticText& PlotView::label(const QString& text) const {
    return knownLabel(text).text;
}

// Paints a label into an image the first time and copies that image from then on, until the pixel
// ratio or the pen's colour is another.
void PlotView::drawLabel(QPainter& painter, QPointF topLeft, Label& known, qreal ratio) const {
    const QColor colour = painter.pen().color();
    if (known.drawn.isNull() || known.drawn.devicePixelRatio() != ratio || known.colour != colour) {
        const QSizeF size = known.text.size();
        const QSize logical(int(std::ceil(size.width())) + 2 * kLabelOverhang,
                            int(std::ceil(size.height())) + 2 * kLabelOverhang);
        // The image's size is in device pixels: a text of 30.2 by 14 gives 33 by 16 logical pixels
        // with the margin, and 66 by 32 at a ratio of 2.
        known.drawn = QImage(logical * ratio, QImage::Format_ARGB32_Premultiplied);
        // From here on a painter on the image works in logical pixels, as the text's layout does.
        known.drawn.setDevicePixelRatio(ratio);
        known.drawn.fill(Qt::transparent);
        QPainter onImage(&known.drawn);
        onImage.setFont(font());
        onImage.setPen(colour);
        onImage.drawStaticText(QPointF(kLabelOverhang, kLabelOverhang), known.text);
        known.colour = colour;
    }
    // On whole device pixels, so that the drawing is copied as it is.
    const QPointF at = topLeft - QPointF(kLabelOverhang, kLabelOverhang);
    // At a ratio of 1.5, 10.3 is device pixel 15.45; rounded to 15, it is drawn at 10.
    painter.drawImage(
        QPointF(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio),
        known.drawn);
}

void PlotView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The kept labels hold layouts and images in the old font.
    if (event->type() == QEvent::FontChange)
        m_labels.clear();
}

void PlotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintOn(painter, size(), devicePixelRatioF());
}

void PlotView::paintOn(QPainter& painter, QSize size, qreal ratio) {
    painter.fillRect(QRect(QPoint(), size), palette().base());
    // frameFor() and the drawing read the series' ends, so without readings there is only the
    // message, and the last frame stays as it was.
    if (!hasReadings()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(QPoint(), size), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    *m_drawn = frameFor(size, ratio);
    // Tells setWeightFixed() that m_drawn now holds the ends of a real axis and not its defaults.
    m_drawnOnce = true;
    if (m_weightFixed && !m_fixedWeights)
        m_fixedWeights = std::pair(m_drawn->low, m_drawn->high);
    draw(painter, *m_drawn, size);
}

void PlotView::draw(QPainter& painter, const Frame& frame, QSize size) const {
    const QColor text = palette().color(QPalette::Text);
    const QColor base = palette().color(QPalette::Base);
    const QColor outline = mixed(base, text, 0.45f);

    // Lines and readings in device pixels, each on whole pixels.
    painter.save();
    // The painter counts in logical pixels; scaled by 1 / ratio, one unit is one device pixel, as
    // in the frame.
    painter.setTransform(QTransform::fromScale(1 / frame.ratio, 1 / frame.ratio));
    // The fills are opaque, so what is drawn later covers what lies below: the selection has to
    // come before the grid, and the readings after both.
    drawSelection(painter, frame);
    drawGrid(painter, frame, mixed(base, text, 0.12f));
    drawConnects(painter, frame);
    // Lines to the readings on either side of the view run past the plot, and with a fixed axis
    // weights may lie above or below it.
    painter.setClipRect(frame.plot);
    drawReadings(painter, frame);
    // The outline lies one pixel outside the plot, where the clip would remove it.
    painter.setClipping(false);
    drawOutline(painter, frame, outline);
    painter.restore();

    // Labels in logical pixels.
    painter.setPen(text);
    drawWeightLabels(painter, frame);
    drawTimeLabels(painter, frame, size);
    drawHover(painter, frame, size, outline);
}

void PlotView::drawSelection(QPainter& painter, const Frame& frame) const {
    if (!m_selection)
        return;
    const QRect& plot = frame.plot;
    // Both ends are kept to the plot, since no clip is set yet and a pan or zoom can leave part of
    // the selection out of view.
    const double from =
        std::clamp(frame.xOf(m_selection->first), double(plot.left()), double(plot.right() + 1));
    const double to =
        std::clamp(frame.xOf(m_selection->second), double(plot.left()), double(plot.right() + 1));
    painter.fillRect(
        QRectF(from, plot.top(), std::max(1.0, to - from), plot.height()),
        mixed(palette().color(QPalette::Base), palette().color(QPalette::Highlight), 0.25f));
}

void PlotView::drawGrid(QPainter& painter, const Frame& frame, const QColor& grid) const {
    const QRect& plot = frame.plot;
    for (const double weight : frame.weightTicks.weights)
        painter.fillRect(QRect(plot.left(), int(std::lround(frame.yOf(weight))), plot.width(), 1),
                         grid);
    // Tick times are the clock's; with the set-back added they are plot times, which xOf() takes.
    for (const qint64 time : frame.timeTicks.times)
        painter.fillRect(QRect(int(std::lround(frame.xOf(double(time + frame.setBack)))),
                               plot.top(), 1, plot.height()),
                         grid);
}

void PlotView::drawConnects(QPainter& painter, const Frame& frame) const {
    const std::vector<qint64>& connects = m_readings->connects();
    // Connect times never fall, so a search finds the first in view and the loop can stop at the
    // first one beyond it.
    for (auto connect = std::lower_bound(connects.begin(), connects.end(), qint64(frame.from));
         connect != connects.end() && double(*connect) <= frame.to; ++connect)
        painter.fillRect(QRect(int(std::floor(frame.xOf(double(*connect)))), frame.plot.top(),
                               frame.lineWidth(), frame.plot.height()),
                         kConnectColor);
}

// Each pixel column's lowest to highest reading, and the lines between the columns.
void PlotView::drawReadings(QPainter& painter, const Frame& frame) const {
    const ReadingSeries& series = m_readings->series();
    const QRect& plot = frame.plot;
    const int lineWidth = frame.lineWidth();
    const std::vector<ColumnReadings> columns =
        readingsPerColumn(series, {frame.from, frame.to, plot.width()});
    QList<QRect> bars;
    QList<QLineF> joins;
    bars.reserve(plot.width());
    joins.reserve(plot.width() + 1);
    // A level line goes on as one: the raster engine draws a line at the cost of a call.
    const auto join = [&joins](const QLineF& line) {
        // A level line that starts where the last one ends is added to it: (0, 5) to (1, 5) and
        // (1, 5) to (2, 5) become (0, 5) to (2, 5).
        if (!joins.isEmpty() && joins.back().p2() == line.p1() && joins.back().dy() == 0 &&
            line.dy() == 0)
            joins.back().setP2(line.p2());
        else
            joins.append(line);
    };
    // The line from the reading before the view, from beyond its left edge.
    qsizetype last = columns.empty() ? 0 : columns.front().first;
    // From here on `last` is the index after the newest reading passed so far, and lastAt is that
    // reading's point. When `last` is 0 there is no such reading, and lastAt is not used.
    QPointF lastAt = last > 0 ? frame.pointOf(series, last - 1) : QPointF();
    for (int c = 0; c < plot.width(); ++c) {
        const ColumnReadings& column = columns[c];
        if (column.isEmpty())
            continue;
        const double x = plot.left() + c + 0.5;
        // An index above 0 also means that lastAt is set: each column begins where the one before
        // it ended, so the previous reading is either in an earlier column or just before the
        // view.
        if (column.first > 0 && !series.breaksBefore(column.first))
            join(QLineF(lastAt, QPointF(x, frame.yOf(series.weightAt(column.first)))));
        // The bar reaches half a line's width past the highest and the lowest reading, so that a
        // column with a single reading still gets one as thick as the line.
        const double top = frame.yOf(column.highest) - lineWidth / 2.0;
        const double height = frame.yOf(column.lowest) - frame.yOf(column.highest) + lineWidth;
        bars.append(QRect(plot.left() + c, int(std::lround(top)), 1,
                          std::max(lineWidth, int(std::lround(height)))));
        last = column.end;
        // The line leaves from the column's newest reading, as it arrived at its oldest; the bar
        // covers the readings between.
        lastAt = QPointF(x, frame.yOf(series.weightAt(column.end - 1)));
    }
    // On to the reading after the view, beyond its right edge.
    if (last > 0 && last < series.size() && !series.breaksBefore(last))
        join(QLineF(lastAt, frame.pointOf(series, last)));
    // All in one call: the raster engine's cost is mostly that of a call.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLineColor);
    painter.drawRects(bars);
    painter.setPen(QPen(kLineColor, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawLines(joins);
}

// The frame just outside the plot, as four fills: a stroked rectangle costs the raster
// engine several times as much.
void PlotView::drawOutline(QPainter& painter, const Frame& frame, const QColor& outline) const {
    // A QRect's right and bottom are its last pixels and not the ones after, so the four sides
    // below lie exactly on its border.
    const QRect outside = frame.plot.adjusted(-1, -1, 1, 1);
    for (const QRect& side : {QRect(outside.topLeft(), QSize(outside.width(), 1)),
                              QRect(outside.bottomLeft(), QSize(outside.width(), 1)),
                              QRect(outside.topLeft(), QSize(1, outside.height())),
                              QRect(outside.topRight(), QSize(1, outside.height()))})
        painter.fillRect(side, outline);
}

// The unit above the weight axis and each tick's weight beside it.
void PlotView::drawWeightLabels(QPainter& painter, const Frame& frame) const {
    const qreal ratio = frame.ratio;
    const double plotLeft = frame.plot.left() / ratio;
    Label& unit = knownLabel(QString::fromUtf8(m_readings->unit()));
    const QSizeF unitSize = unit.text.size();
    drawLabel(painter,
              QPointF(plotLeft - kLabelGap - unitSize.width(),
                      frame.plot.top() / ratio - kLabelGap / 2.0 - unitSize.height()),
              unit, ratio);
    for (const double weight : frame.weightTicks.weights) {
        Label& tick = knownLabel(weightTickLabel(frame.weightTicks, weight));
        const QSizeF tickSize = tick.text.size();
        // The frame gives device pixels, while labels are placed in logical ones.
        const double y = frame.yOf(weight) / ratio;
        drawLabel(painter,
                  QPointF(plotLeft - kLabelGap - tickSize.width(), y - tickSize.height() / 2), tick,
                  ratio);
    }
}

// Each tick's time below the time axis, and under the first of each day its date.
void PlotView::drawTimeLabels(QPainter& painter, const Frame& frame, QSize size) const {
    const qreal ratio = frame.ratio;
    const double plotBottom = (frame.plot.bottom() + 1) / ratio;
    const double lineSpacing = QFontMetricsF(font()).lineSpacing();
    // Lower than any real day, so that the first tick counts as a new one.
    qint64 lastDay = std::numeric_limits<qint64>::min();
    for (const qint64 time : frame.timeTicks.times) {
        // The position needs the plot time, with the set-back added; the label below takes the
        // clock's time as it is.
        const double x = frame.xOf(double(time + frame.setBack)) / ratio;
        Label& tick = knownLabel(timeLabel(frame.clock, time, frame.timeTicks.stepMs));
        const double half = tick.text.size().width() / 2;
        const qint64 day = frame.clock.dayOf(time);
        const bool newDay = frame.showsDates && day != lastDay;
        lastDay = day;
        // A time that would be cut off at the widget's edge is left out, while its grid line
        // stays.
        if (x - half < 0 || x + half > size.width())
            continue;
        drawLabel(painter, QPointF(x - half, plotBottom + kLabelGap), tick, ratio);
        if (newDay) {
            // Wider than the time above it: kept within the view at either end.
            Label& date = knownLabel(dateLabel(frame.clock, time));
            const double dateWidth = date.text.size().width();
            const double dateLeft = std::clamp(x - dateWidth / 2, 0.0, size.width() - dateWidth);
            drawLabel(painter, QPointF(dateLeft, plotBottom + kLabelGap + lineSpacing), date,
                      ratio);
        }
    }
}

// The reading under the pointer: a ring on it and its time and weight beside it.
void PlotView::drawHover(QPainter& painter, const Frame& frame, QSize size,
                         const QColor& outline) const {
    // Looked up at each paint and not kept, since the readings move on under a pointer that stands
    // still.
    const std::optional<qsizetype> hovered = m_pointer ? nearestReading(*m_pointer) : std::nullopt;
    if (!hovered)
        return;
    const QPointF at = frame.pointOf(m_readings->series(), *hovered) / frame.ratio;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Text), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, 4, 4);
    const QString tip = hoverText();
    QRectF box = QFontMetricsF(font()).boundingRect(tip).adjusted(-kLabelGap, -kLabelGap / 2.0,
                                                                  kLabelGap, kLabelGap / 2.0);
    box.moveTopLeft(at + QPointF(8, -box.height() - 4));
    // The box starts up and to the right of the reading, and changes sides where it would leave
    // the view: 100 wide beside x = 450 it would end at 558 in a view of 500, so it is moved to
    // end at 442.
    if (box.right() > size.width())
        box.moveRight(at.x() - 8);
    if (box.top() < 0)
        box.moveTop(at.y() + 8);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    painter.drawRect(box);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawText(box, Qt::AlignCenter, tip);
}

std::optional<qsizetype> PlotView::nearestReading(QPointF at) const {
    // The plot is empty before the first frame and may be a single column when the widget has no
    // room, so there is nothing to point at.
    if (!hasReadings() || m_drawn->plot.width() <= 1)
        return std::nullopt;
    const Frame& frame = *m_drawn;
    const ReadingSeries& series = m_readings->series();
    const double x = at.x() * frame.ratio;
    if (!frame.plot.contains(QPoint(int(x), int(at.y() * frame.ratio))))
        return std::nullopt;
    // The nearest in time, and in a crowded column the one nearest the pointer's weight.
    const double time = frame.timeAt(x);
    // The pointer's reach as a time: at a ratio of 2 and 100 ms a column, 24 * 2 * 100 = 4800 ms.
    const double reach = kHoverReach * frame.ratio * frame.msPerColumn();
    // One column's worth of time with the pointer in its middle: at 5000 ms and 100 ms a column,
    // from 4950 up to but not including 5050.
    const qsizetype first = series.firstAtOrAfter(time - frame.msPerColumn() / 2);
    const qsizetype end = series.firstAtOrAfter(time + frame.msPerColumn() / 2);
    qsizetype nearest = -1;
    if (end - first > 1 && end - first <= kMostHoverScan) {
        const double weight = frame.weightAt(at.y() * frame.ratio);
        nearest = first;
        for (qsizetype i = first; i < end; ++i)
            if (std::abs(series.weightAt(i) - weight) < std::abs(series.weightAt(nearest) - weight))
                nearest = i;
    } else {
        // The nearest in time is either the first reading at or after the pointer or the one
        // before it, and at the ends of the series one of the two does not exist. At equal
        // distances the earlier one stays, since the comparison is strict.
        const qsizetype after = series.firstAtOrAfter(time);
        for (const qsizetype i : {after - 1, after})
            if (i >= 0 && i < series.size() &&
                (nearest < 0 || std::abs(double(series.timeAt(i)) - time) <
                                    std::abs(double(series.timeAt(nearest)) - time)))
                nearest = i;
    }
    if (nearest < 0 || std::abs(double(series.timeAt(nearest)) - time) > reach)
        return std::nullopt;
    return nearest;
}

QString PlotView::weightText(double weight) const {
    const QString unit = QString::fromUtf8(m_readings->unit());
    // Uses the newest reading's decimals for every weight, also for an older reading written with
    // more or fewer.
    const QString number = weightNumber(weight, m_readings->decimals());
    return unit.isEmpty() ? number : number + u' ' + unit;
}

QString PlotView::hoverText() const {
    // nearestReading() finds none while there are no readings, so the lines after the check can
    // rely on them.
    const std::optional<qsizetype> hovered = m_pointer ? nearestReading(*m_pointer) : std::nullopt;
    if (!hovered)
        return {};
    const ReadingSeries& series = m_readings->series();
    return clockText(series.timeAt(*hovered) - m_readings->clockSetBack(),
                     QStringLiteral("HH:mm:ss.zzz")) +
           QStringLiteral("  ") + weightText(series.weightAt(*hovered));
}

QString PlotView::latestText() const {
    if (!hasReadings())
        return {};
    const ReadingSeries& series = m_readings->series();
    const qsizetype newest = series.size() - 1;
    // Both texts go in through one arg() call: with one call each, a place marker inside the first
    // text, which holds the device's unit, would be filled in by the second.
    return QStringLiteral("Latest %1 at %2")
        .arg(weightText(series.weightAt(newest)),
             clockText(series.timeAt(newest) - m_readings->clockSetBack(),
                       QStringLiteral("HH:mm:ss")));
}

QString PlotView::shownText() const {
    if (!hasReadings())
        return {};
    // Worked out from the view's state and not from the last frame, so it is right before a paint
    // as well.
    const auto [from, to] = shownTimes();
    const qint64 setBack = m_readings->clockSetBack();
    const LocalClock clock(qint64(from) - setBack, qint64(to) - setBack);
    const QString format = clock.dayOf(qint64(from) - setBack) != clock.dayOf(qint64(to) - setBack)
                               ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                               : QStringLiteral("HH:mm:ss");
    return QStringLiteral("Shown %1 to %2")
        .arg(clockText(qint64(from) - setBack, format), clockText(qint64(to) - setBack, format));
}

// Takes logical pixels and answers for the frame last drawn, which is what the user points at.
double PlotView::timeAtX(double x) const {
    return m_drawn->timeAt(x * m_drawn->ratio);
}

void PlotView::wheelEvent(QWheelEvent* event) {
    // Qt counts 120 for a usual notch; finer wheels send parts of it, which zoom by parts of a
    // step.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || !hasReadings())
        return;
    const double anchor = timeAtX(event->position().x());
    // A following view is held at the newest reading, and zoom() could not keep the time under the
    // pointer in place.
    stopFollowing();
    // One notch up gives 1 / 1.25 = 0.8 of the width, and one down 1.25 times it.
    zoom(std::pow(kZoomStep, -notches), anchor);
    event->accept();
}

void PlotView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !hasReadings())
        return;
    m_pressedAt = event->position();
    // A drag is reckoned from this edge as a whole and not from move to move, so that clamping on
    // the way does not shift the view against the pointer.
    m_pressedRight = shownTimes().second;
    // Shift counts at the press; letting it go during the drag changes nothing.
    m_selecting = event->modifiers().testFlag(Qt::ShiftModifier);
    m_dragged = false;
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
    m_pointer = event->position();
    // Once set, m_dragged stays set until the next press, so a drag that returns to its start does
    // not count as a click.
    if (m_pressedAt && !m_dragged &&
        std::abs(event->position().x() - m_pressedAt->x()) >= kDragStart)
        m_dragged = true;
    if (m_pressedAt && m_dragged) {
        if (m_selecting) {
            const double from = timeAtX(m_pressedAt->x());
            const double to = timeAtX(event->position().x());
            // A drag to the left ends at the earlier time, so the two are put in order.
            m_selection = std::pair(std::min(from, to), std::max(from, to));
        } else {
            stopFollowing();
            keepWidth();
            // Dragging to the right shows earlier times: 30 logical pixels at a ratio of 2 and 100
            // ms a column move the edge back by 30 * 2 * 100 = 6000 ms.
            const double shift = (event->position().x() - m_pressedAt->x()) * m_drawn->ratio *
                                 m_drawn->msPerColumn();
            moveTo(m_pressedRight - shift);
        }
        emit viewChanged();
    }
    // Needed without a drag too, since the hover follows the pointer.
    update();
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressedAt)
        return;
    // A press and release without a drag is a click, which takes the selection away.
    if (!m_dragged)
        clearSelection();
    m_pressedAt.reset();
}

void PlotView::leaveEvent(QEvent*) {
    m_pointer.reset();
    update();
}

void PlotView::keyPressEvent(QKeyEvent* event) {
    const auto [from, to] = shownTimes();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        stopFollowing();
        keepWidth();
        // With a width of 60 s, one key press moves the edge by 6 s; moveTo() stops it at the ends
        // of the history.
        moveTo(to + (event->key() == Qt::Key_Left ? -1 : 1) * kPanShare * (to - from));
        emit viewChanged();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
        // A following view is zoomed about its right edge, where the newest reading stays, and any
        // other about its middle.
        zoom(event->key() == Qt::Key_Minus ? kZoomStep : 1 / kZoomStep,
             m_following ? to : (from + to) / 2);
        break;
    case Qt::Key_Home:
        if (hasReadings()) {
            stopFollowing();
            keepWidth();
            // moveTo() takes the right edge, so one width after the first reading puts that
            // reading at the left. keepWidth() has to run before, as it may change m_width.
            moveTo(double(m_readings->series().timeAt(0)) + m_width);
            emit viewChanged();
        }
        break;
    case Qt::Key_End:
        showNewest();
        break;
    case Qt::Key_Space:
        // Without live readings there is nothing to follow, but the key still counts as handled.
        if (m_live)
            setFollowing(!m_following);
        break;
    case Qt::Key_Escape:
        clearSelection();
        break;
    default:
        // Returns before accept() below, so that a key the plot has no use for can go on to the
        // parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PlotView::contextMenuEvent(QContextMenuEvent* event) {
    // The view only tells where the menu was asked for; PlotMenu is connected to the signal and
    // opens it there.
    emit menuRequested(event->globalPos());
    event->accept();
}
