#include "window/event_log_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

// Typing that follows within this time extends the search text.
constexpr qint64 kSearchPauseMs = 500;

// No row is wide enough to show more of an entry than this many characters; a flood
// makes entries of kilobytes, and laying out what can't be seen would cost the most.
constexpr qsizetype kMostCharsShown = 256;

// The gap between a row's edge and its text.
constexpr int kTextMargin = 2;

// The scroll bar is told at most this often while the log grows, and catches up this
// long after that at the latest: a frame of the log comes before then while entries
// keep coming, and tells it. Drawing the bar fills its whole groove, which the raster
// engine shares out to threads of its own: more than most entries cost.
constexpr int kScrollBarPeriodMs = 1000;
constexpr int kScrollBarCatchUpMs = 2 * kScrollBarPeriodMs;

bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// How far outside its slider's rectangle a style draws the slider's edges, at most.
constexpr int kSliderEdge = 2;

// A scroll bar that tells how it would be drawn, and over which the log draws its frame.
class LogScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    std::function<void(QPainter&, const QWidget&)> paintFrameOver;

    // Whether the bar would look as it does now with this range from 0, page step and
    // value: whether it shows at all, its arrows at either end, and where its slider is.
    bool looksSameWith(int maximum, int pageStep, int value) const {
        const QStyleOptionSlider now = styleOption();
        QStyleOptionSlider next = now;
        next.maximum = maximum;
        next.pageStep = pageStep;
        next.sliderPosition = next.sliderValue = value;
        return (now.maximum > 0) == (maximum > 0) && atEnds(now) == atEnds(next) &&
               now.pageStep == pageStep && sliderRect(now) == sliderRect(next);
    }

    // Sets the range from 0, the page step and the value, and draws the bar again only
    // where that changes it: where the slider was and is, with the edges that styles draw
    // just outside it. While the log grows only the slider moves or shrinks, yet a scroll
    // bar draws itself anew from end to end at every change, its whole groove too, which
    // the raster engine fills on threads of its own once it is about a hundred pixels
    // high. Styles draw the arrows differently once the slider is at an end, so the whole
    // bar is drawn when that changes.
    void setRangePageAndValue(int maximum, int pageStep, int value) {
        const QStyleOptionSlider before = styleOption();
        m_settingAll = true;
        setRange(0, maximum);
        setPageStep(pageStep);
        setValue(value);
        m_settingAll = false;
        const QStyleOptionSlider after = styleOption();
        if (atEnds(before) != atEnds(after))
            update();
        else if (after.maximum != before.maximum || after.pageStep != before.pageStep ||
                 after.sliderValue != before.sliderValue)
            update(sliderRect(before)
                       .united(sliderRect(after))
                       .adjusted(0, -kSliderEdge, 0, kSliderEdge));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        QPainter painter(this);
        paintFrameOver(painter, *this);
    }

    void sliderChange(SliderChange change) override {
        if (!m_settingAll)
            QScrollBar::sliderChange(change);
    }

private:
    static std::pair<bool, bool> atEnds(const QStyleOptionSlider& option) {
        return {option.sliderValue == option.minimum, option.sliderValue == option.maximum};
    }
    QStyleOptionSlider styleOption() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return option;
    }
    QRect sliderRect(const QStyleOptionSlider& option) const {
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       this);
    }

    bool m_settingAll = false;
};

// The log's own scroll bar, which the log sets at its making.
LogScrollBar* logScrollBar(const QAbstractScrollArea& log) {
    return static_cast<LogScrollBar*>(log.verticalScrollBar());
}

// Control with a letter is a command (Ctrl+C copies), not typing; Control with Alt is
// how some keyboards type their third character on a key.
bool isTypedText(const QKeyEvent& event) {
    const QString text = event.text();
    const bool command = event.modifiers().testFlag(Qt::ControlModifier) &&
                         !event.modifiers().testFlag(Qt::AltModifier);
    return !command && !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control;
    });
}

} // namespace

EventLogView::EventLogView(const EventLog* log, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_log(log) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* scrollBar = new LogScrollBar(Qt::Vertical, this);
    scrollBar->paintFrameOver = [this](QPainter& painter, const QWidget& part) {
        paintFrame(painter, part);
    };
    setVerticalScrollBar(scrollBar);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->installEventFilter(this);
    // The rows fill their own background, with the painter that draws them.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_scrollBarCatchUp.setSingleShot(true);
    m_scrollBarCatchUp.setInterval(kScrollBarCatchUpMs);
    connect(&m_scrollBarCatchUp, &QTimer::timeout, this, &EventLogView::syncScrollBarNow);
    connect(log, &EventLog::appended, this, [this] { m_pacer.request(); });
    connect(log, &EventLog::cleared, this, &EventLogView::forgetRows);
    m_pacer.flush();
}

void EventLogView::scrollToRow(qsizetype row) {
    m_firstRow = std::clamp<qsizetype>(row, 0, lastFirstRow());
    m_pacer.request();
}

void EventLogView::forgetRows() {
    m_firstRow = 0;
    highlight(-1);
}

QString EventLogView::rowText(qsizetype row) const {
    // Four bytes of UTF-8 make a character at the most.
    QString text = m_log->head(row, 4 * kMostCharsShown).left(kMostCharsShown);
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

int EventLogView::rowHeight() const {
    return m_rowHeight;
}

int EventLogView::visibleRowCount() const {
    return std::max(1, viewport()->height() / rowHeight());
}

qsizetype EventLogView::lastFirstRow() const {
    return std::max<qsizetype>(0, m_log->size() - visibleRowCount());
}

void EventLogView::repaintAll() {
    m_shownIsStale = true;
    m_pacer.request();
}

void EventLogView::syncScrollBarNow() {
    m_scrollBarBehind = false;
    m_scrollBarCatchUp.stop();
    m_sinceScrollBarTold.start();
    m_syncing = true;
    logScrollBar(*this)->setRangePageAndValue(int(lastFirstRow()), visibleRowCount(),
                                              int(m_firstRow));
    m_syncing = false;
}

void EventLogView::syncScrollBar() {
    m_firstRow = std::min(m_firstRow, lastFirstRow());
    m_scrollBarBehind = true;
    // A scroll bar that comes or goes changes the rows' width: that is told at once.
    // Otherwise it is told once its period is over, if it would look different by then;
    // a catch-up that is due means it would, and then the style need not be asked again.
    const bool comesOrGoes = (verticalScrollBar()->maximum() > 0) != (lastFirstRow() > 0);
    const bool periodOver =
        !m_sinceScrollBarTold.isValid() || m_sinceScrollBarTold.elapsed() >= kScrollBarPeriodMs;
    const bool looksDifferent = m_scrollBarCatchUp.isActive() ||
                                !logScrollBar(*this)->looksSameWith(
                                    int(lastFirstRow()), visibleRowCount(), int(m_firstRow));
    if (comesOrGoes || (looksDifferent && periodOver))
        syncScrollBarNow();
    else if (looksDifferent && !m_scrollBarCatchUp.isActive())
        m_scrollBarCatchUp.start();

    const qsizetype shift = m_firstRow - m_shownFirstRow;
    if (m_shownIsStale || std::abs(shift) > visibleRowCount()) {
        viewport()->update();
    } else {
        if (shift != 0)
            viewport()->scroll(0, int(-shift * rowHeight()));
        // The rows that came since the last frame, where they are in view.
        const qsizetype firstNew = std::max(m_shownCount, m_firstRow);
        const auto top = int((firstNew - m_firstRow) * rowHeight());
        if (firstNew < m_log->size() && top < viewport()->height())
            viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
    }
    m_shownFirstRow = m_firstRow;
    m_shownCount = m_log->size();
    m_shownIsStale = false;
}

// The wheel over the rows reaches the scroll bar too, so the bar is all there is to watch.
bool EventLogView::eventFilter(QObject* watched, QEvent* event) {
    const bool touched = event->type() == QEvent::MouseButtonPress ||
                         event->type() == QEvent::Wheel ||
                         event->type() == QEvent::MouseButtonDblClick;
    if (watched == verticalScrollBar() && touched && m_scrollBarBehind)
        syncScrollBarNow();
    return QAbstractScrollArea::eventFilter(watched, event);
}

void EventLogView::scrollContentsBy(int, int) {
    // The user moved the scroll bar.
    if (!m_syncing) {
        m_firstRow = m_shownFirstRow = verticalScrollBar()->value();
        viewport()->update();
    }
}

void EventLogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int height = rowHeight();
    const QRect dirty = event->rect();
    const int width = viewport()->width();
    painter.fillRect(dirty, palette().base());
    qsizetype row = m_firstRow + dirty.top() / height;
    for (int top = int(row - m_firstRow) * height; row < m_log->size() && top <= dirty.bottom();
         ++row, top += height) {
        const QRect rowArea(0, top, width, height);
        const bool lit = row == m_highlight;
        if (lit)
            painter.fillRect(rowArea, palette().highlight());
        painter.setPen(palette().color(lit ? QPalette::HighlightedText : QPalette::Text));
        drawRowText(painter, rowArea.adjusted(kTextMargin, 0, -kTextMargin, 0), rowText(row));
    }
    paintFrame(painter, *viewport());
}

// Laying a row's text out costs more than drawing it, and a scale with a steady load sends
// the same reading over and over: the layouts of the latest texts are kept. A layout is
// made again when the painter's font is not the one it was made with.
void EventLogView::drawRowText(QPainter& painter, const QRect& area, const QString& text) {
    const QStaticText* laidOut = m_laidOutRows.object(text);
    if (!laidOut) {
        auto* made = new QStaticText(text);
        made->setTextFormat(Qt::PlainText);
        made->prepare(painter.transform(), painter.font());
        m_laidOutRows.insert(text, made);
        laidOut = made;
    }
    const QSizeF size = laidOut->size();
    const QPointF at(area.left(), area.top() + (area.height() - size.height()) / 2);
    if (size.width() <= area.width()) {
        painter.drawStaticText(at, *laidOut);
        return;
    }
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawStaticText(at, *laidOut);
    painter.restore();
}

// The log's own paint event draws nothing but the frame.
bool EventLogView::event(QEvent* event) {
    if (event->type() != QEvent::Paint)
        return QAbstractScrollArea::event(event);
    QPainter painter(this);
    paintFrame(painter, *this);
    return true;
}

// At a fractional scale factor (125 %, 150 %, 175 %) the log's edges fall inside device
// pixels. Qt then rounds the pixels a widget paints differently from the lines that
// styles draw: the frame's outermost line can fall just outside the log, and the rows and
// the scroll bar, rounded outwards, paint over the pixels of its inner side. So at such
// a scale the frame is drawn as at 100 % and enlarged, every pixel of it to one or two,
// onto the whole device pixels the log covers: by the log, and again by the rows and the
// scroll bar after their own painting, each within its own pixels. At a whole scale
// factor every edge is on a whole pixel, and the style's frame is drawn as it always is.
void EventLogView::paintFrame(QPainter& painter, const QWidget& part) {
    const QTransform toDevice = painter.deviceTransform();
    const bool wholeScale = toDevice.m11() == std::floor(toDevice.m11()) &&
                            toDevice.m22() == std::floor(toDevice.m22());
    if (wholeScale) {
        if (&part == this)
            drawFrame(&painter);
        return;
    }
    if (&part == this || m_frameAt100.size() != size()) {
        m_frameAt100 = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_frameAt100.fill(Qt::transparent);
        QPainter atOneToOne(&m_frameAt100);
        drawFrame(&atOneToOne);
    }
    const QPoint offset = part.mapTo(this, QPoint(0, 0));
    const QRectF covered = toDevice.mapRect(QRectF(rect().translated(-offset)));
    const QRectF whole(QPointF(std::ceil(covered.left()), std::ceil(covered.top())),
                       QPointF(std::floor(covered.right()), std::floor(covered.bottom())));
    painter.save();
    painter.setWorldTransform(toDevice.inverted());
    painter.drawImage(whole, m_frameAt100);
    painter.restore();
}

void EventLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_shownIsStale = true;
    m_pacer.flush();
}

void EventLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_rowHeight = std::max(1, fontMetrics().height());
        repaintAll();
    }
}

void EventLogView::highlight(qsizetype row) {
    const bool changed = row != m_highlight;
    m_highlight = row;
    // Bring it into view with as little scrolling as will do.
    if (row >= 0 && row < m_firstRow)
        m_firstRow = row;
    else if (row >= m_firstRow + visibleRowCount())
        m_firstRow = row - visibleRowCount() + 1;
    repaintAll();
    if (changed)
        emit highlightChanged(row);
}

void EventLogView::searchFor(const QString& text) {
    const qsizetype row = m_log->findFirstStartingWith(text);
    if (row >= 0)
        highlight(row);
}

void EventLogView::keyPressEvent(QKeyEvent* event) {
    const bool paused = !m_sinceLastKey.isValid() || m_sinceLastKey.elapsed() >= kSearchPauseMs;
    if (isNavigationKey(event->key())) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        highlight(-1);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        if (paused)
            m_search.clear();
        m_search.chop(1);
        m_sinceLastKey.start();
        if (m_search.isEmpty())
            highlight(m_log->isEmpty() ? -1 : 0);
        else
            searchFor(m_search);
        event->accept();
        return;
    }
    if (isTypedText(*event)) {
        if (paused)
            m_search.clear();
        m_search += event->text();
        m_sinceLastKey.start();
        searchFor(m_search);
        event->accept();
        return;
    }
    event->ignore();
}

void EventLogView::mousePressEvent(QMouseEvent* event) {
    // A click focuses the list; entries can't be selected.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void EventLogView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void EventLogView::contextMenuEvent(QContextMenuEvent* event) {
    emit menuRequested(event->globalPos());
    event->accept();
}
