#pragma once

#include <QByteArray>
#include <QByteArrayView>

// What makes a piece of the device's text a weight reading, and the reading in it.
//
// A piece that holds the marker anywhere is a reading: the readout shows it whole. Within
// it, each line that holds the marker is one reading of its own (a fast device sends
// several in one piece), and the weight in that line is the token after "Weight:", the
// unit the word after the weight. All of it works on UTF-8 bytes, so that millions of
// entries are read without decoding them.

// The weight marker: capital W, the rest lower case, matched case-sensitively.
inline constexpr char kWeightMarker[] = "Weight";

// The weight and unit of one line. The weight is the whole token after "Weight:" when it
// is a plain decimal: an optional sign, digits with a decimal point or a decimal comma,
// and an optional exponent (12.5, -3, +.5, 12,5, 1e9); a token of any other form gives
// neither weight nor unit. The unit is the word (letters of any script) that follows the
// number, against it or after blanks, also after a decimal point that no digit follows
// ("5. g"); it may be empty.
struct Reading {
    // The weight as the device wrote it, a decimal comma included.
    QByteArrayView weight;
    QByteArrayView unit;

    bool hasWeight() const { return !weight.isEmpty(); }
    // Appends the weight with a decimal point, as a spreadsheet reads it.
    void appendWeight(QByteArray& out) const;
    // The weight as a number: the double nearest to it, however many digits it has; not
    // a number when it lies beyond what a double holds (1e999, or 1e-400 below the
    // smallest).
    double value() const;
    // How many decimals the weight has when written without an exponent: the digits after
    // its decimal point or comma (0 for 12, 1 for 12.5), less its exponent (5 for 2.50e-3,
    // 0 for 1e3).
    int decimals() const;
};

// The reading in one line of text; empty when the line has no "Weight:" or the token after
// it is no plain decimal.
Reading readingIn(QByteArrayView line);

// The entry's text without its own line ending: trailing CR and LF dropped, any others
// kept.
QByteArrayView withoutLineEnd(QByteArrayView entry);

// Calls each(line) for every line of text, in order: lines end at CR LF, LF or a lone CR,
// and a line ending at the very end makes no empty line after it.
template <class Each> void forEachLine(QByteArrayView text, Each each) {
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != '\r' && text[at] != '\n')
            continue;
        each(text.sliced(start, at - start));
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    if (start < text.size() || start == 0)
        each(text.sliced(start));
}

// Calls each(line) for every line of the entry that holds the weight marker.
template <class Each> void forEachReadingLine(QByteArrayView entry, Each each) {
    if (!entry.contains(QByteArrayView(kWeightMarker)))
        return;
    forEachLine(withoutLineEnd(entry), [&](QByteArrayView line) {
        if (line.contains(QByteArrayView(kWeightMarker)))
            each(line);
    });
}
