#include "window/caption_text.h"

#include <QStringList>

#include <algorithm>

namespace {

// What a window can show of a line: a longer one runs past its edge. A flood of readings
// makes texts of kilobytes, and only what can be seen is laid out.
constexpr qsizetype kMostCharsShown = 256;

} // namespace

CaptionLayout layOutCaption(const QFontMetrics& metrics, const QString& text,
                            qsizetype linesInSight) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList shown;
    qsizetype lineCount = 0;
    for (QStringView line : QStringView(lines).split(u'\n')) {
        if (++lineCount <= linesInSight)
            shown.append(line.left(kMostCharsShown).toString());
    }
    CaptionLayout layout{shown.join(u'\n'), {}};
    const QSize visible = metrics.size(kCaptionFlags, layout.drawn);
    const auto hiddenLines = int(std::max<qsizetype>(0, lineCount - linesInSight));
    layout.size = {visible.width(), visible.height() + hiddenLines * metrics.lineSpacing()};
    return layout;
}
