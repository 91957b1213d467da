#include "window/weight_readout.h"

#include "log/reading.h"
#include "window/caption_text.h"

#include <QAccessible>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// Dimmed, yet readable on the window's light background.
const QColor kStaleColour(128, 128, 128);

} // namespace

QString readingToShow(const QString& piece) {
    qsizetype lines = 0;
    // The last line that holds the marker runs from where it starts to where the line after
    // it starts, or to the end of the piece.
    qsizetype shownFrom = -1;
    qsizetype shownTo = -1;
    forEachLine(withoutLineEnd(QStringView(piece)), [&](QStringView line) {
        const qsizetype start = line.data() - piece.data();
        if (shownFrom >= 0 && shownTo < 0)
            shownTo = start;
        if (line.contains(QLatin1StringView(kWeightMarker))) {
            shownFrom = start;
            shownTo = -1;
        }
        ++lines;
    });
    // The piece itself, not a copy of it, in the usual case of one reading a piece.
    if (lines == 1 || shownFrom < 0)
        return piece;
    return piece.sliced(shownFrom, (shownTo < 0 ? piece.size() : shownTo) - shownFrom);
}

WeightReadout::WeightReadout(QWidget* parent)
    : QWidget(parent) {
    // It fills its own background, so a new reading redraws the readout alone and not
    // the window behind it.
    setAutoFillBackground(true);
    m_pacer.request();
}

void WeightReadout::setText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    const QString shown = nul < 0 ? text : text.left(nul);
    // A scale with a steady load prints the same reading over and over; laying out and
    // drawing it again would change nothing on the screen.
    if (shown == m_text)
        return;
    m_text = shown;
    m_pacer.request();
}

void WeightReadout::setLive(bool live) {
    if (live == m_live)
        return;
    m_live = live;
    update();
}

qsizetype WeightReadout::linesInSight() const {
    // Lines that begin below the bottom of the window, or of the screen for a readout
    // that is a window of its own, are never seen.
    const int below = isWindow() ? screen()->geometry().height()
                                 : window()->height() - mapTo(window(), QPoint(0, 0)).y();
    return std::max(0, below) / std::max(1, fontMetrics().lineSpacing()) + 1;
}

void WeightReadout::layOut() {
    const CaptionLayout layout = layOutCaption(fontMetrics(), m_text, linesInSight());
    m_drawn = layout.drawn;
    m_textSize = layout.size;
    resize(m_textSize);
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void WeightReadout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_live)
        painter.setPen(kStaleColour);
    painter.drawText(rect(), kCaptionFlags, m_drawn);
}

void WeightReadout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layOut();
}
