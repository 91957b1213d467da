/*
 * Builds JSON payloads by appending pieces to one byte array. Both payload functions write the
 * fixed text themselves and pass strings from outside through appendJsonString, which adds quotes
 * and escapes. Nothing is kept between calls.
 */
#include "publish/message_payloads.h"

#include <charconv>
#include <cmath>

namespace {

void appendWeight(QByteArray& out, const Reading& reading) {
    // NAN stands for a missing weight, so one test covers it and infinity, neither of which JSON
    // can write as a number.
    const double value = reading.hasWeight() ? reading.value() : NAN;
    if (!std::isfinite(value)) {
        out.append("null, \"unit\": null");
        return;
    }
    // The shortest form of a double takes at most 24 characters, so the result needs no error
    // check.
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, value);
    out.append(number, written.ptr - number);
    out.append(", \"unit\": ");
    appendJsonString(out, reading.unit);
}

} // namespace

QByteArray readingPayload(QByteArrayView time, const Reading& reading, bool stable,
                          QByteArrayView line) {
    QByteArray out;
    // An estimate, not a limit: a control character can take six bytes, and the array grows as
    // needed.
    out.reserve(80 + time.size() + 2 * line.size());
    out.append("{\"time\": ");
    appendJsonString(out, time);
    out.append(", \"weight\": ");
    appendWeight(out, reading);
    out.append(stable ? ", \"stable\": true, \"text\": " : ", \"stable\": false, \"text\": ");
    appendJsonString(out, line);
    out.append('}');
    return out;
}

QByteArray statusPayload(StationState state, const QString& port, const QString& reason) {
    static const char* const kStates[] = {"connected", "disconnected", "offline"};
    QByteArray out("{\"state\": \"");
    // The names must stay in the order of StationState's values, which index them.
    out.append(kStates[int(state)]);
    out.append('"');
    if (state != StationState::Offline && !port.isEmpty()) {
        out.append(", \"port\": ");
        appendJsonString(out, port.toUtf8());
    }
    if (state == StationState::Disconnected && !reason.isEmpty()) {
        out.append(", \"reason\": ");
        appendJsonString(out, reason.toUtf8());
    }
    out.append('}');
    return out;
}

void appendJsonString(QByteArray& out, QByteArrayView utf8) {
    static const char kHex[] = "0123456789abcdef";
    out.append('"');
    // Start of the run not yet copied: for a"b the quote at 1 flushes a, sets plain to 2, and b
    // follows after the loop.
    qsizetype plain = 0;
    for (qsizetype at = 0; at < utf8.size(); ++at) {
        // Unsigned, or UTF-8 bytes from 0x80 up could count as negative and be escaped as control
        // characters.
        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.sliced(plain, at - plain));
        plain = at + 1;
        // JSON's short escapes where it has one, else the character's code.
        const char* shortEscape = c == '"'    ? "\\\""
                                  : c == '\\' ? "\\\\"
                                  : c == '\t' ? "\\t"
                                  : c == '\r' ? "\\r"
                                  : c == '\n' ? "\\n"
                                              : nullptr;
        if (shortEscape) {
            out.append(shortEscape);
            continue;
        }
        out.append("\\u00");
        out.append(kHex[c >> 4]);
        out.append(kHex[c & 0xf]);
    }
    out.append(utf8.sliced(plain));
    out.append('"');
}
