#include "event_log_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// Typing that follows within this time extends the search text.
constexpr qint64 kSearchPauseMs = 500;

// No row is wide enough to show more of an entry than this.
constexpr qsizetype kMostBytesShown = 4096;

// The gap between a row's edge and its text.
constexpr int kTextMargin = 2;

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

bool isTypedText(const QString& text) {
    return !text.isEmpty() &&
           std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

EventLogView::EventLogView(QWidget* parent, qsizetype capacity)
    : QAbstractScrollArea(parent)
    , m_store(capacity) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    syncScrollBar();
}

bool EventLogView::append(QStringView text) {
    if (!m_store.append(text))
        return false;
    syncSoon();
    emit appended(m_store.size() - 1);
    return true;
}

void EventLogView::scrollToRow(qsizetype row) {
    m_firstRow = std::clamp<qsizetype>(row, 0, lastFirstRow());
    syncSoon();
}

void EventLogView::clear() {
    m_store.clear();
    m_highlight = -1;
    m_firstRow = 0;
    syncSoon();
    emit cleared();
}

QString EventLogView::rowText(qsizetype row) const {
    QString text = m_store.head(row, kMostBytesShown);
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text;
}

int EventLogView::rowHeight() const { return std::max(1, fontMetrics().height()); }

int EventLogView::visibleRowCount() const { return std::max(1, viewport()->height() / rowHeight()); }

qsizetype EventLogView::lastFirstRow() const {
    return std::max<qsizetype>(0, m_store.size() - visibleRowCount());
}

void EventLogView::syncSoon() {
    if (m_syncDue)
        return;
    m_syncDue = true;
    QMetaObject::invokeMethod(this, &EventLogView::syncScrollBar, Qt::QueuedConnection);
}

void EventLogView::syncScrollBar() {
    m_syncDue = false;
    m_firstRow = std::min(m_firstRow, lastFirstRow());
    m_syncing = true;
    verticalScrollBar()->setRange(0, int(lastFirstRow()));
    verticalScrollBar()->setPageStep(visibleRowCount());
    verticalScrollBar()->setValue(int(m_firstRow));
    m_syncing = false;
    viewport()->update();
}

void EventLogView::scrollContentsBy(int, int) {
    // The user moved the scroll bar.
    if (!m_syncing) {
        m_firstRow = verticalScrollBar()->value();
        viewport()->update();
    }
}

void EventLogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = rowHeight();
    const QRect area = viewport()->rect();
    qsizetype row = firstVisibleRow();
    for (int top = 0; row < m_store.size() && top < area.height(); ++row, top += height) {
        const QRect rowArea(0, top, area.width(), height);
        const bool lit = row == m_highlight;
        if (lit)
            painter.fillRect(rowArea, palette().highlight());
        painter.setPen(palette().color(lit ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(rowArea.adjusted(kTextMargin, 0, -kTextMargin, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, rowText(row));
    }
}

void EventLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    syncScrollBar();
}

void EventLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        syncScrollBar();
}

void EventLogView::highlight(qsizetype row) {
    m_highlight = row;
    // Bring it into view with as little scrolling as will do.
    if (row >= 0 && row < m_firstRow)
        m_firstRow = row;
    else if (row >= m_firstRow + visibleRowCount())
        m_firstRow = row - visibleRowCount() + 1;
    syncSoon();
}

void EventLogView::searchFor(const QString& text) {
    const qsizetype row = m_store.findFirstStartingWith(text);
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
            highlight(m_store.isEmpty() ? -1 : 0);
        else
            searchFor(m_search);
        event->accept();
        return;
    }
    if (isTypedText(event->text())) {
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

void EventLogView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
