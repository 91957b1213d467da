/*
 * Draws a text in a box whose size hint follows from the font and the line count alone, so that a
 * new text needs a repaint but no new layout.
 */
#include "plot/live_text.h"

#include <QPainter>

LiveText::LiveText(int lines, QWidget* parent)
    : QWidget(parent)
    , m_lines(lines) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LiveText::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QSize LiveText::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 40, fontMetrics().lineSpacing() * m_lines};
}

QSize LiveText::minimumSizeHint() const {
    // A least width of 0 lets the window become narrower than the preferred 40 characters.
    return {0, sizeHint().height()};
}

void LiveText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}
