#include "weight_readout.h"

#include <QAccessible>
#include <QPainter>

namespace {

constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextExpandTabs;

QString withLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text;
}

} // namespace

WeightReadout::WeightReadout(QWidget* parent) : QWidget(parent) {}

void WeightReadout::setText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    m_text = nul < 0 ? text : text.left(nul);
    if (!m_layoutDue) {
        m_layoutDue = true;
        QMetaObject::invokeMethod(this, &WeightReadout::layOut, Qt::QueuedConnection);
    }
}

void WeightReadout::layOut() {
    m_layoutDue = false;
    m_drawn = withLineBreaks(m_text);
    resize(fontMetrics().size(kCaptionFlags, m_drawn));
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

QSize WeightReadout::sizeHint() const { return fontMetrics().size(kCaptionFlags, withLineBreaks(m_text)); }

void WeightReadout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawText(rect(), kCaptionFlags, m_drawn);
}

void WeightReadout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        resize(sizeHint());
}
