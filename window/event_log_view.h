#pragma once

#include "log/event_log.h"
#include "window/frame_pacer.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QElapsedTimer>
#include <QImage>
#include <QStaticText>
#include <QTimer>

#include <algorithm>

// The log's view: a display-only list of the log's entries, oldest first.
//
// It draws only the rows in view, straight from the log, so a log of millions of
// entries costs what its text costs and an append what one entry costs. CR and LF are
// kept in the entries and drawn as blanks, so an entry stays on its row. The user can't
// change or select entries: a click only gives the list the focus, and the navigation
// keys do nothing. Typing searches: each typed character extends a search text that
// starts afresh after a 500 ms pause, and the first entry from the top that begins with
// it, case ignored, is highlighted and brought into view. Backspace shortens the search
// text (an empty one highlights the first entry), Esc removes the highlight. A right click
// or the Menu key asks for a context menu, which the window provides.
//
// The first row in view is the view's own state, set at once by every scroll; the
// scroll bar and the screen follow at most once a frame, so a flood of entries costs a
// repaint a frame, not one an entry; and since the rows in view mostly just move up,
// the screen moves them and draws only the rows that are new.
//
// Its frame is whole at every scale factor, fractional ones included (see paintFrame).
class EventLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Shows log, which must outlive the view.
    explicit EventLogView(const EventLog* log, QWidget* parent = nullptr);

    const EventLog& log() const { return *m_log; }
    // Scrolls as far towards the given entry, as the first row in view, as the list can.
    void scrollToRow(qsizetype row);

    qsizetype count() const { return m_log->size(); }
    // The entry as a row shows it: CR and LF as blanks, no more than a row can hold.
    QString rowText(qsizetype row) const;
    // The highlighted entry, -1 when none is.
    qsizetype highlighted() const { return m_highlight; }
    qsizetype firstVisibleRow() const { return m_firstRow; }
    int visibleRowCount() const;
    int rowHeight() const;

signals:
    void highlightChanged(qsizetype row);
    // A right click or the Menu key asks for the log's context menu, to open there.
    void menuRequested(QPoint globalPos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr qsizetype kLaidOutRowsKept = 64;
    // Draws the frame with a painter, without a transform of its own, on the log or on a
    // widget inside it.
    void paintFrame(QPainter& painter, const QWidget& part);
    void drawRowText(QPainter& painter, const QRect& area, const QString& text);
    qsizetype lastFirstRow() const;
    void repaintAll();
    void syncScrollBarNow();
    void syncScrollBar();
    void highlight(qsizetype row);
    void searchFor(const QString& text);
    void forgetRows();

    const EventLog* m_log;
    qsizetype m_highlight = -1;
    qsizetype m_firstRow = 0;
    bool m_syncing = false;
    // What the screen shows: its first row, how many entries there were, and whether
    // it must be drawn anew rather than moved.
    qsizetype m_shownFirstRow = 0;
    qsizetype m_shownCount = 0;
    bool m_shownIsStale = true;
    // The scroll bar is told only what changes its look, and at most once a second: it
    // moves a pixel now and then while the log grows, and drawing it costs more than an
    // entry does. Before the user touches it, it is told everything.
    // It is told in a frame of the log's own, so that it wakes the thread for nothing
    // while entries come; once they stop, a last call catches it up.
    bool m_scrollBarBehind = false;
    QElapsedTimer m_sinceScrollBarTold;
    QTimer m_scrollBarCatchUp;
    FramePacer m_pacer{this, [this] {
                           syncScrollBar();
                       }};
    // The font's height, asked for at every entry and every frame.
    int m_rowHeight = std::max(1, fontMetrics().height());
    // The layouts of the texts the rows showed last: those in view, and more.
    QCache<QString, QStaticText> m_laidOutRows{kLaidOutRowsKept};
    // The frame as drawn at 100 %, enlarged at a fractional scale factor.
    QImage m_frameAt100;
    QString m_search;
    QElapsedTimer m_sinceLastKey;
};
