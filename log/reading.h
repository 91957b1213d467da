#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// What makes a piece of the device's text a weight reading, and the reading in it.
//
// A piece that holds the marker anywhere is a reading. Within it, each line that holds the
// marker is one reading of its own (a fast device sends several in one piece, and a board
// may send a message and a reading together), and the weight in that line is the token
// after "Weight:", the unit the word after the weight. The readings work on UTF-8 bytes,
// so that millions of entries are read without decoding them; the lines are found in
// decoded text too, for the readout.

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
QStringView withoutLineEnd(QStringView entry);

namespace reading_detail {

template <class Text, class Each> void forEachLineOf(Text text, Each each) {
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != u'\r' && text[at] != u'\n')
            continue;
        each(text.sliced(start, at - start));
        if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
            ++at;
        start = at + 1;
    }
    if (start < text.size() || start == 0)
        each(text.sliced(start));
}

} // namespace reading_detail

// Calls each(line) for every line of text, in order: lines end at CR LF, LF or a lone CR,
// and a line ending at the very end makes no empty line after it. UTF-8 bytes and UTF-16
// text have their lines in the same places.
template <class Each> void forEachLine(QByteArrayView text, Each each) {
    reading_detail::forEachLineOf(text, each);
}
template <class Each> void forEachLine(QStringView text, Each each) {
    reading_detail::forEachLineOf(text, each);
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
