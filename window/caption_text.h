#pragma once

#include <QFontMetrics>
#include <QSize>
#include <QString>

// Text drawn as a window caption is: line breaks (CR LF, LF or CR) start new lines, tabs
// are expanded, a single & underlines the character after it and && draws one &.
inline constexpr int kCaptionFlags =
    Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextExpandTabs;

struct CaptionLayout {
    // What is drawn, with kCaptionFlags: the lines that can be seen, each cut to what a
    // window can show of it.
    QString drawn;
    // The size of the whole text: as tall as all its lines, as wide as what can be seen.
    QSize size;
};

// Lays out the first linesInSight lines of text; the lines after them count only
// towards its height.
CaptionLayout layOutCaption(const QFontMetrics& metrics, const QString& text,
                            qsizetype linesInSight);
