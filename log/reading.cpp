#include "log/reading.h"

#include "log/byte_append.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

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
// A separator with no digit after it is no part of the number ("5." may end a sentence).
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
    // from_chars takes a decimal point and no plus sign. A weight of a few characters, as
    // a scale writes it, is copied on the stack; a longer one is a number all the same.
    constexpr qsizetype kOnStack = 64;
    char onStack[kOnStack];
    std::unique_ptr<char[]> onHeap;
    char* text = onStack;
    if (weight.size() > kOnStack) {
        onHeap = std::make_unique_for_overwrite<char[]>(std::size_t(weight.size()));
        text = onHeap.get();
    }
    const auto end = std::replace_copy(weight.begin(), weight.end(), text, ',', '.');
    const char* first = text + (text[0] == '+' ? 1 : 0);
    // Beyond what a double holds either way, it leaves the number as it was.
    double parsed = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(first, end, parsed);
    return parsed;
}

int Reading::decimals() const {
    qsizetype exponentAt = weight.indexOf('e');
    if (exponentAt < 0)
        exponentAt = weight.indexOf('E');
    const QByteArrayView number = exponentAt < 0 ? weight : weight.first(exponentAt);
    qsizetype separator = number.indexOf('.');
    if (separator < 0)
        separator = number.indexOf(',');
    const int fraction = separator < 0 ? 0 : int(number.size() - separator - 1);
    if (exponentAt < 0)
        return fraction;
    // An exponent moves the decimal point: 2.50e-3 has five decimals, 1.25e1 one. Far
    // beyond any weight a double holds, it stops counting.
    constexpr int kFarthest = 100'000;
    qsizetype at = exponentAt + 1;
    const bool negative = weight[at] == '-';
    if (weight[at] == '+' || weight[at] == '-')
        ++at;
    int exponent = 0;
    for (; at < weight.size() && exponent < kFarthest; ++at)
        exponent = exponent * 10 + (weight[at] - '0');
    return std::max(0, fraction + (negative ? exponent : -exponent));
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
    // A decimal point that no digit follows is the number's own ("5. g"), not a word's.
    const qsizetype afterPoint = end < rest.size() && rest[end] == '.' ? end + 1 : end;
    return {rest.first(end), wordAt(rest.sliced(skipBlanks(rest, afterPoint)))};
}

QByteArrayView withoutLineEnd(QByteArrayView entry) {
    return entry.first(lineEndStart(entry));
}

QStringView withoutLineEnd(QStringView entry) {
    return entry.first(lineEndStart(entry));
}
