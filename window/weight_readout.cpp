#include "weight_readout.h"

#include <QAccessible>
#include <QPainter>

namespace {

constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextExpandTabs;

// What a window can show of the readout: more lines, or longer ones, run past its edge.
// A flood of readings makes texts of kilobytes, and only this much is laid out.
constexpr qsizetype kMostLinesShown = 64;
constexpr qsizetype kMostCharsShown = 256;

QString withLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text;
}

// The lines that can be seen, each cut to what can be seen of it.
QString visiblePart(const QString& lines) {
    QStringList shown;
    for (QStringView line : QStringView(lines).split(u'\n')) {
        if (shown.size() == kMostLinesShown)
            break;
        shown.append(line.left(kMostCharsShown).toString());
    }
    return shown.join(u'\n');
}

} // namespace

WeightReadout::WeightReadout(QWidget* parent) : QWidget(parent) {
    // It fills its own background, so a new reading redraws the readout alone and not
    // the window behind it.
    setAutoFillBackground(true);
}

void WeightReadout::setText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    m_text = nul < 0 ? text : text.left(nul);
    m_pacer.request();
}

void WeightReadout::layOut() {
    const QString lines = withLineBreaks(m_text);
    m_drawn = visiblePart(lines);
    // As tall as the whole text, as wide as what can be seen of it.
    const QSize shown = fontMetrics().size(kCaptionFlags, m_drawn);
    const auto hiddenLines = int(std::max<qsizetype>(0, lines.count(u'\n') + 1 - kMostLinesShown));
    m_textSize = {shown.width(), shown.height() + hiddenLines * fontMetrics().lineSpacing()};
    resize(m_textSize);
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void WeightReadout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawText(rect(), kCaptionFlags, m_drawn);
}

void WeightReadout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layOut();
}
