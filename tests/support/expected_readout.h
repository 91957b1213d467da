#pragma once

#include <QRegularExpression>
#include <QString>

// What the readout shows of a piece that holds the weight marker, worked out apart from the
// window, for tests that feed it any text: the piece, or when it is of several lines (its
// own line ending left aside) the last line that holds the marker with the line ending
// that closes it, and of that the text before a NUL.
inline QString expectedReadout(const QString& piece) {
    static const QRegularExpression lineEnds(QStringLiteral("[\\r\\n]+\\z"));
    static const QRegularExpression markedLine(
        QStringLiteral("(?:^|(?<=[\\r\\n]))[^\\r\\n]*Weight[^\\r\\n]*"));
    const QString body = QString(piece).remove(lineEnds);
    QString shown = piece;
    if (body.contains(u'\r') || body.contains(u'\n')) {
        QRegularExpressionMatch last;
        for (const QRegularExpressionMatch& match : markedLine.globalMatch(body))
            last = match;
        qsizetype end = last.capturedEnd();
        if (end >= body.size())
            end = piece.size();
        else
            end += piece.mid(end, 2) == QStringLiteral("\r\n") ? 2 : 1;
        shown = piece.sliced(last.capturedStart(), end - last.capturedStart());
    }
    const qsizetype nul = shown.indexOf(QChar(0));
    return nul < 0 ? shown : shown.left(nul);
}
