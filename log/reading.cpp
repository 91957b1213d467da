#include "log/reading.h"

#include "log/byte_append.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

const QByteArrayView kWeightLabel("Weight:");

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDecimalSeparator(char c) {
    return c == '.' || c == ',';
}

qsizetype skipBlanks(QByteArrayView text, qsizetype at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

qsizetype skipDigits(QByteArrayView text, qsizetype at) {
    while (at < text.size() && isAsciiDigit(text[at]))
        ++at;
    return at;
}

// Where the plain decimal at the start of text ends: an optional sign, digits with at most
// one decimal separator and a digit on at least one side of it, then an optional exponent.
// A separator with no digit after it is no part of the number ("5." ends a sentence).
// 0 when text does not start with one.
qsizetype numberEnd(QByteArrayView text) {
    const qsizetype start = !text.isEmpty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const qsizetype intEnd = skipDigits(text, start);
    qsizetype end = intEnd;
    if (end < text.size() && isDecimalSeparator(text[end])) {
        const qsizetype fractionEnd = skipDigits(text, end + 1);
        if (fractionEnd > end + 1)
            end = fractionEnd;
    }
    if (end == start)
        return 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        qsizetype exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        const qsizetype exponentEnd = skipDigits(text, exponent);
        if (exponentEnd > exponent)
            end = exponentEnd;
    }
    return end;
}

// The word at the start of text: its letters, in any script.
QByteArrayView wordAt(QByteArrayView text) {
    qsizetype end = 0;
    while (end < text.size() && isAsciiLetter(text[end]))
        ++end;
    if (end == text.size() || !(text[end] & 0x80))
        return text.first(end);
    // Characters beyond ASCII follow: which of them are letters is told by decoding just
    // the run of them and the ASCII letters before.
    while (end < text.size() && (isAsciiLetter(text[end]) || text[end] & 0x80))
        ++end;
    const QString word = QString::fromUtf8(text.first(end));
    qsizetype letters = 0;
    while (letters < word.size() && word[letters].isLetter())
        ++letters;
    return text.first(word.first(letters).toUtf8().size());
}

// Whether a token ends at text[at]: at the end, at a blank, or at signs that close a phrase
// ("5 g," or "(5 g)") followed by the end or a blank.
bool endsToken(QByteArrayView text, qsizetype at) {
    while (at < text.size() && QByteArrayView(",.;:)]").contains(text[at]))
        ++at;
    return at == text.size() || isBlank(text[at]);
}

// Where the trailing run of CR and LF begins.
template <class Text> qsizetype lineEndStart(Text entry) {
    qsizetype end = entry.size();
    while (end > 0 && (entry[end - 1] == u'\r' || entry[end - 1] == u'\n'))
        --end;
    return end;
}

} // namespace

void Reading::appendWeight(QByteArray& out) const {
    const qsizetype at = out.size();
    appendBytes(out, weight);
    std::replace(out.begin() + at, out.end(), ',', '.');
}

double Reading::value() const {
    // A weight longer than this is no reading a scale makes; it reads as not a number.
    constexpr qsizetype kLongest = 64;
    if (weight.size() > kLongest)
        return std::numeric_limits<double>::quiet_NaN();
    char text[kLongest];
    const auto end = std::replace_copy(weight.begin(), weight.end(), text, ',', '.');
    // from_chars takes no plus sign.
    const char* first = text + (text[0] == '+' ? 1 : 0);
    double parsed = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(first, end, parsed);
    return parsed;
}

int Reading::decimals() const {
    qsizetype separator = weight.indexOf('.');
    if (separator < 0)
        separator = weight.indexOf(',');
    if (separator < 0)
        return 0;
    return int(skipDigits(weight, separator + 1) - separator - 1);
}

Reading readingIn(QByteArrayView line) {
    const qsizetype label = line.indexOf(kWeightLabel);
    if (label < 0)
        return {};
    const qsizetype start = skipBlanks(line, label + kWeightLabel.size());
    const QByteArrayView rest = line.sliced(start);
    const qsizetype end = numberEnd(rest);
    if (end == 0)
        return {};
    // The unit stands against the number ("5g") or after blanks ("5 g").
    const QByteArrayView attached = wordAt(rest.sliced(end));
    if (!attached.isEmpty()) {
        if (!endsToken(rest, end + attached.size()))
            return {};
        return {rest.first(end), attached};
    }
    if (!endsToken(rest, end))
        return {};
    return {rest.first(end), wordAt(rest.sliced(skipBlanks(rest, end)))};
}

QByteArrayView withoutLineEnd(QByteArrayView entry) {
    return entry.first(lineEndStart(entry));
}

QStringView withoutLineEnd(QStringView entry) {
    return entry.first(lineEndStart(entry));
}
