#pragma once

#include "window/frame_pacer.h"

#include <QString>
#include <QWidget>

// The weight readout: a text drawn as a window caption is, growing right and down from
// its top-left corner with the text. Line breaks (CR LF, LF or CR) start new lines, tabs
// are expanded, a single & underlines the character after it and && draws one &.
// Like the log it keeps only the text before a NUL. It grows as far as its text does, under
// whatever covers it (the log does) and past it.
//
// A scale in full flow replaces the text far more often than a screen can show it, so
// the text is laid out at most once a frame, not once a reading, and only as far down
// as the window shows it.
//
// The text is drawn green only while it is live: the latest reading received on the open
// link. Anything else is drawn greyed (the text it starts with, a reading from a link
// that has closed, hung up or failed, or one from before the link was opened again), so
// that a scale that has gone never looks like a scale under a steady load.
// What the readout shows of a piece of text that holds the weight marker. A piece of one
// line, its own line ending left aside, is shown whole, as it came. Of a piece of several
// lines (a fast board sends several readings at once, and a board may send a message and
// its next reading together) only the last line that holds the marker is shown: the
// newest reading, whole and with the line ending that closes it, just as it would be shown
// had it come alone. Lines end at CR LF, LF or a lone CR.
QString readingToShow(const QString& piece);

class WeightReadout : public QWidget {
    Q_OBJECT
public:
    explicit WeightReadout(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    bool isLive() const { return m_live; }
    void setLive(bool live);
    // The size the whole text takes, covered or not.
    QSize textSize() const { return m_textSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    qsizetype linesInSight() const;
    void layOut();

    QString m_text;
    QString m_drawn;
    QSize m_textSize;
    bool m_live = false;
    FramePacer m_pacer{this, [this] {
                           layOut();
                       }};
};
