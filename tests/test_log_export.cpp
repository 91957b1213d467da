/*
 * Checks the path from device text to a saved log: finding line ends, reading weights and units,
 * quoting CSV fields, rendering a store of entries, and replacing a file on disk. The small
 * parsing and quoting tests pin down the rules, and the format tests then run the shared sample
 * entries through those rules together and compare whole files byte by byte. Expected files carry
 * placeholders for the receive times, which are filled in for the machine's time zone. The last
 * tests save to a temporary folder, and check that a cancelled or failed save leaves the old file
 * in place.
 */
#include "log/log_export.h"
#include "log/reading.h"
#include "tests/support/saved_log.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// The receive time of entry i of storeOf(), as the machine's local time.
QByteArray timeOf(qsizetype i) {
    // Entries lie one second apart, so entry 3 is expected 3000 ms after kSomeTime. The conversion
    // uses the machine's own zone, so the expected text moves with it and the tests don't depend
    // on where they run.
    return QDateTime::fromMSecsSinceEpoch(kSomeTime + 1000 * i)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        .toLatin1();
}

// The expected text with each {i} replaced by the receive time of entry i.
QByteArray withTimes(QByteArray text) {
    // The closing brace is part of the search text, so {1} does not match inside {10}. Each pass
    // replaces repeats too, as {4} needs for its three lines. The bound of 20 covers the entries 0
    // to 10 of kEntries; a placeholder numbered 20 or more would stay in the text unreplaced.
    for (int i = 0; i < 20; ++i)
        text.replace("{" + QByteArray::number(i) + "}", timeOf(i));
    return text;
}

// The log of a simulator run, with what a device may send besides.
const QStringList kEntries{
    QStringLiteral("Connected to com port /tmp/ttySCALE"),
    QStringLiteral("Weight: 12.5 g\r\n"),
    QStringLiteral("Weight: -3.25 g\r\n"),
    QStringLiteral("Status, \"ok\"; Weight: 7 g\r\n"),
    QStringLiteral("Weight: 62.0 g\r\nWeight: 63.0 g\r\nWeight: 64.0 g"),
    QStringLiteral("Вес, Weight: 5,0 г\r\n"),
    QStringLiteral("Weight unknown\n"),
    QString(),
    QStringLiteral("tare done\r"),
    QStringLiteral("=HYPERLINK(\"http://x\") Weight: 1 g\r\n"),
    QStringLiteral("ready\r\n2026-12-22T11:46:17.042\tWeight: 9 g\rnext\n"),
};

} // namespace

// Qt Test runs the private slots as tests. A slot with a partner ending in _data runs once for
// each row of that table, and QFETCH finds a column by name and type, so both must match between
// the two.
class TestLogExport : public QObject {
    Q_OBJECT

private slots:
    // An empty weight means that no reading is expected. The decimals of such a row are only a
    // filler, since reading() skips them.
    void reading_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("weight");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<int>("decimals");
        QTest::newRow("a reading")
            << QByteArray("Weight: 12.5 g") << QByteArray("12.5") << QByteArray("g") << 1;
        QTest::newRow("negative") << QByteArray("Weight: -3.25 g") << QByteArray("-3.25")
                                  << QByteArray("g") << 2;
        QTest::newRow("plus, no leading digit")
            << QByteArray("Weight:+.5 kg") << QByteArray("+.5") << QByteArray("kg") << 1;
        QTest::newRow("unit against the number")
            << QByteArray("Weight: 5g, ok") << QByteArray("5") << QByteArray("g") << 0;
        QTest::newRow("in the middle")
            << QByteArray("ok; Weight: 7 g") << QByteArray("7") << QByteArray("g") << 0;
        // The weight is expected with a point whichever mark the device used, so a comma can't
        // split the CSV column.
        QTest::newRow("decimal comma")
            << QByteArray("Weight: 12,5 g") << QByteArray("12.5") << QByteArray("g") << 1;
        QTest::newRow("exponent") << QByteArray("Weight: 1e9 g") << QByteArray("1e9")
                                  << QByteArray("g") << 0;
        // Decimals as the weight reads without its exponent: 0.00250 and 12.5.
        QTest::newRow("exponent with sign and fraction")
            << QByteArray("Weight: 2.50E-3 kg") << QByteArray("2.50E-3") << QByteArray("kg") << 5;
        // Two fraction digits less an exponent of 1 leave one decimal. The row above goes the
        // other way: 2 digits plus 3 make 5.
        QTest::newRow("exponent that takes decimals")
            << QByteArray("Weight: 1.25e1 g") << QByteArray("1.25e1") << QByteArray("g") << 1;
        // An e followed by a letter is no exponent, so the number ends at 12 and the e begins the
        // unit.
        QTest::newRow("a word that begins with e")
            << QByteArray("Weight: 12eggs") << QByteArray("12") << QByteArray("eggs") << 0;
        // Here a sign follows the e but no digit does. The whole token is refused rather than cut
        // down to 1.5.
        QTest::newRow("an exponent without digits")
            << QByteArray("Weight: 1.5e+ g") << QByteArray() << QByteArray() << 0;
        // A point with no digit after it is dropped from the weight, so it adds no decimal.
        QTest::newRow("full stop after the number")
            << QByteArray("Weight: 5.") << QByteArray("5") << QByteArray() << 0;
        QTest::newRow("decimal point with no digit after it")
            << QByteArray("Weight: 5. g") << QByteArray("5") << QByteArray("g") << 0;
        QTest::newRow("more digits than a double holds")
            << QByteArray("Weight: 0.30000000000000004 g") << QByteArray("0.30000000000000004")
            << QByteArray("g") << 17;
        // The token has 83 characters: the leading 1, the point, 80 zeros and the last 1. All of
        // them must come through, and the 81 after the point are the decimals.
        QTest::newRow("a token longer than 64 characters")
            << QByteArray("Weight: 1." + QByteArray(80, '0') + "1 g")
            << QByteArray("1." + QByteArray(80, '0') + "1") << QByteArray("g") << 81;
        // A malformed token gives no reading at all; taking the leading 1.2 would log a weight the
        // device did not send.
        QTest::newRow("two decimal points")
            << QByteArray("Weight: 1.2.3 g") << QByteArray() << QByteArray() << 0;
        QTest::newRow("hexadecimal")
            << QByteArray("Weight: 0x10 g") << QByteArray() << QByteArray() << 0;
        QTest::newRow("a fraction")
            << QByteArray("Weight: 5/3 g") << QByteArray() << QByteArray() << 0;
        QTest::newRow("digits after the unit")
            << QByteArray("Weight: 5g5") << QByteArray() << QByteArray() << 0;
        // The comma becomes a point, and the full stop after the unit is not part of it. The unit
        // itself is compared as UTF-8 bytes.
        QTest::newRow("a unit beyond ASCII")
            << QByteArray("Weight: 5,0 г.") << QByteArray("5.0") << QByteArray("г") << 1;
        // The weight stands even though no unit can be read after it.
        QTest::newRow("a sign beyond ASCII is no word")
            << QByteArray("Weight: 5 °C") << QByteArray("5") << QByteArray() << 0;
        QTest::newRow("no number")
            << QByteArray("Weight: - g") << QByteArray() << QByteArray() << 0;
        QTest::newRow("no colon") << QByteArray("Weight 5 g") << QByteArray() << QByteArray() << 0;
        QTest::newRow("lower case")
            << QByteArray("weight: 5 g") << QByteArray() << QByteArray() << 0;
        QTest::newRow("no unit") << QByteArray("Weight: 5") << QByteArray("5") << QByteArray() << 0;
    }

    // The weight is the whole token after "Weight:" when it is a plain decimal.
    void reading() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, weight);
        QFETCH(QByteArray, unit);
        QFETCH(int, decimals);
        const Reading found = readingIn(line);
        // appendWeight() adds to what the array holds, so it starts empty. Without a weight it
        // must add nothing, which is what the rows with an empty weight check.
        QByteArray weightText;
        found.appendWeight(weightText);
        QCOMPARE(weightText, weight);
        QCOMPARE(found.hasWeight(), !weight.isEmpty());
        QCOMPARE(found.unit.toByteArray(), unit);
        if (found.hasWeight()) {
            QCOMPARE(found.value(), weight.toDouble());
            QCOMPARE(found.decimals(), decimals);
        }
    }

    void readingValue_data() {
        QTest::addColumn<QByteArray>("weight");
        QTest::addColumn<double>("value");
        // NaN marks the rows where the text is a well-formed weight but has no value as a double.
        constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("decimal comma") << QByteArray("12,5") << 12.5;
        QTest::newRow("plus sign") << QByteArray("+.5") << 0.5;
        // In doubles 0.1 + 0.2 is not the double nearest 0.3 but its neighbour, so a conversion
        // that is one bit off fails here.
        QTest::newRow("the last digits a double holds")
            << QByteArray("0.30000000000000004") << 0.1 + 0.2;
        QTest::newRow("the largest double")
            << QByteArray("1.7976931348623157e308") << std::numeric_limits<double>::max();
        // The smallest double is about 4.94e-324, and 4.9e-324 must round to it and not to zero.
        QTest::newRow("the smallest double")
            << QByteArray("4.9e-324") << std::numeric_limits<double>::denorm_min();
        // The last 1 stands 81 places after the point, far below what a double can tell apart from
        // 1, so the value is exactly 1.0.
        QTest::newRow("more digits than 64") << QByteArray("1." + QByteArray(80, '0') + "1") << 1.0;
        QTest::newRow("beyond the largest double") << QByteArray("1e999") << kNone;
        QTest::newRow("beyond the largest double, negative") << QByteArray("-1e999") << kNone;
        // The size comes from the digits alone here, with no exponent that could give it away.
        QTest::newRow("400 digits") << QByteArray("1" + QByteArray(400, '0')) << kNone;
        // A number too small for a double has no value either; it must not turn into a weight of
        // zero.
        QTest::newRow("below the smallest double") << QByteArray("1e-400") << kNone;
    }

    // The number a weight stands for, to the last bit a double holds; a number beyond
    // what a double holds is none.
    void readingValue() {
        QFETCH(QByteArray, weight);
        QFETCH(double, value);
        const QByteArray line = "Weight: " + weight + " g";
        const Reading reading = readingIn(line);
        // The weight member keeps the token as the device sent it, so 12,5 still has its comma
        // here. The point appears only in what appendWeight() writes.
        QCOMPARE(reading.weight.toByteArray(), weight);
        // NaN has many bit patterns, so it is recognised by isnan(). Other values are compared by
        // their 64 bits, because a plain QCOMPARE of doubles would accept a neighbouring value.
        if (std::isnan(value))
            QVERIFY2(std::isnan(reading.value()), qPrintable(QString::number(reading.value())));
        else
            QCOMPARE(std::bit_cast<quint64>(reading.value()), std::bit_cast<quint64>(value));
    }

    void lines_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("lines");
        using Lines = QList<QByteArray>;
        QTest::newRow("one") << QByteArray("a") << Lines{"a"};
        // The pair counts as one end; taken as two, it would put an empty line between a and b.
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << Lines{"a", "b"};
        QTest::newRow("LF") << QByteArray("a\nb") << Lines{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb") << Lines{"a", "b"};
        // Only CR followed by LF forms a pair. In the opposite order the LF ends a, and the CR
        // ends an empty line.
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
        QTest::newRow("an end at the end makes no line") << QByteArray("a\r\n") << Lines{"a"};
        // The first CR LF ends an empty line, the second ends a, the third ends another empty
        // line, and b runs to the end of the text.
        QTest::newRow("empty lines kept")
            << QByteArray("\r\na\r\n\r\nb") << Lines{"", "a", "", "b"};
        // Empty text still makes one empty line. That is why the empty entry 7 of kEntries has a
        // line of its own in the log file, with a time and nothing after the tab.
        QTest::newRow("empty") << QByteArray() << Lines{""};
    }

    void lines() {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, lines);
        QList<QByteArray> found;
        // The callback gets a view of the line, so the test copies the bytes into the list.
        // Comparing whole lists checks the order and the number of lines as well.
        forEachLine(text, [&](QByteArrayView line) { found.append(line.toByteArray()); });
        QCOMPARE(found, lines);
    }

    // The csv column is what appendCsvField() writes and asText what appendCsvText() writes. They
    // differ only where the field begins with a character that could start a formula.
    void csvField_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QByteArray>("asText");
        QTest::newRow("plain") << QByteArray("Weight: 1 g") << QByteArray("Weight: 1 g")
                               << QByteArray("Weight: 1 g");
        QTest::newRow("comma") << QByteArray("a,b") << QByteArray("\"a,b\"")
                               << QByteArray("\"a,b\"");
        QTest::newRow("quotes doubled")
            << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"")
            << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("CR LF inside")
            << QByteArray("a\r\nb") << QByteArray("\"a\r\nb\"") << QByteArray("\"a\r\nb\"");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("formula") << QByteArray("=1+1") << QByteArray("=1+1") << QByteArray("'=1+1");
        // The apostrophe goes inside the quotes, directly before the equals sign, so that it is
        // the first character of the field once the quotes are taken off.
        QTest::newRow("formula with a comma") << QByteArray("=HYPERLINK(\"a\",\"b\")")
                                              << QByteArray("\"=HYPERLINK(\"\"a\"\",\"\"b\"\")\"")
                                              << QByteArray("\"'=HYPERLINK(\"\"a\"\",\"\"b\"\")\"");
        QTest::newRow("plus") << QByteArray("+5") << QByteArray("+5") << QByteArray("'+5");
        // Text that begins with a negative number is marked as well, because only the first
        // character decides. The weight column of the CSV file has no such mark: there -3.25 stays
        // a number.
        QTest::newRow("minus") << QByteArray("-5 g") << QByteArray("-5 g") << QByteArray("'-5 g");
        QTest::newRow("at") << QByteArray("@SUM(A1)") << QByteArray("@SUM(A1)")
                            << QByteArray("'@SUM(A1)");
        QTest::newRow("tab") << QByteArray("\tx") << QByteArray("\tx") << QByteArray("'\tx");
        // CR calls for both measures, the quotes because it could end a row and the apostrophe
        // because it comes first. The tab above needs the apostrophe alone.
        QTest::newRow("CR") << QByteArray("\rx") << QByteArray("\"\rx\"") << QByteArray("\"'\rx\"");
        QTest::newRow("a sign further in")
            << QByteArray("a=b") << QByteArray("a=b") << QByteArray("a=b");
    }

    // As RFC 4180 quotes it; device text that a spreadsheet would run as a formula is
    // kept as text.
    void csvField() {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, csv);
        QFETCH(QByteArray, asText);
        QByteArray out;
        appendCsvField(out, field);
        QCOMPARE(out, csv);
        // Both functions append, so without this the second result would follow the first.
        out.clear();
        appendCsvText(out, field);
        QCOMPARE(out, asText);
    }

    void clipboard() {
        const EventLogEntries store = storeOf(kEntries);
        // The numbers are the first entry and a count, here entries 1 to 5. Each entry loses its
        // own final line end and an LF joins it to the next, with none after the last; the CR LF
        // pairs within entry 4 stay.
        QCOMPARE(clipboardText(store, 1, 5),
                 QStringLiteral("Weight: 12.5 g\n"
                                "Weight: -3.25 g\n"
                                "Status, \"ok\"; Weight: 7 g\n"
                                "Weight: 62.0 g\r\nWeight: 63.0 g\r\nWeight: 64.0 g\n"
                                "Вес, Weight: 5,0 г"));
        // Entries 6, 7 and 8: the empty entry 7 leaves the two LFs side by side, and the lone CR
        // at the end of entry 8 is dropped.
        QCOMPARE(clipboardText(store, 6, 3), QStringLiteral("Weight unknown\n\ntare done"));
    }

    // The log file gives a line to each line of each entry, repeating the entry's time, as {4}
    // shows. The CSV leaves out the entries 0, 7 and 8 and the outer lines of entry 10, which lack
    // the marker. Entry 6 has the marker but no number, so it keeps its row with weight and unit
    // empty.
    void formats_data() {
        QTest::addColumn<LogFileFormat>("format");
        QTest::addColumn<QByteArray>("file");
        // Every line begins with a time: text from the device that looks like one can
        // only stand after it.
        QTest::newRow("log file") << LogFileFormat::Text
                                  << withTimes("{0}\tConnected to com port /tmp/ttySCALE\n"
                                               "{1}\tWeight: 12.5 g\n"
                                               "{2}\tWeight: -3.25 g\n"
                                               "{3}\tStatus, \"ok\"; Weight: 7 g\n"
                                               "{4}\tWeight: 62.0 g\n"
                                               "{4}\tWeight: 63.0 g\n"
                                               "{4}\tWeight: 64.0 g\n"
                                               "{5}\tВес, Weight: 5,0 г\n"
                                               "{6}\tWeight unknown\n"
                                               "{7}\t\n"
                                               "{8}\ttare done\n"
                                               "{9}\t=HYPERLINK(\"http://x\") Weight: 1 g\n"
                                               "{10}\tready\n"
                                               "{10}\t2026-12-22T11:46:17.042\tWeight: 9 g\n"
                                               "{10}\tnext\n");
        // A row a reading: each line that holds the marker.
        QTest::newRow("CSV") << LogFileFormat::Csv
                             << withTimes(
                                    "time,weight,unit,text\r\n"
                                    "{1},12.5,g,Weight: 12.5 g\r\n"
                                    "{2},-3.25,g,Weight: -3.25 g\r\n"
                                    "{3},7,g,\"Status, \"\"ok\"\"; Weight: 7 g\"\r\n"
                                    "{4},62.0,g,Weight: 62.0 g\r\n"
                                    "{4},63.0,g,Weight: 63.0 g\r\n"
                                    "{4},64.0,g,Weight: 64.0 g\r\n"
                                    "{5},5.0,г,\"Вес, Weight: 5,0 г\"\r\n"
                                    "{6},,,Weight unknown\r\n"
                                    "{9},1,g,\"'=HYPERLINK(\"\"http://x\"\") Weight: 1 g\"\r\n"
                                    "{10},9,g,2026-12-22T11:46:17.042\tWeight: 9 g\r\n");
    }

    void formats() {
        QFETCH(LogFileFormat, format);
        QFETCH(QByteArray, file);
        QCOMPARE(written(storeOf(kEntries), format), file);
    }

    void span_data() {
        QTest::addColumn<LogFileFormat>("format");
        QTest::addColumn<bool>("gramsOnly");
        QTest::addColumn<QByteArray>("file");
        // The span ends before entry 7, so {6} is the last line.
        QTest::newRow("log file") << LogFileFormat::Text << false
                                  << withTimes("{3}\tStatus, \"ok\"; Weight: 7 g\n"
                                               "{4}\tWeight: 62.0 g\n"
                                               "{4}\tWeight: 63.0 g\n"
                                               "{4}\tWeight: 64.0 g\n"
                                               "{5}\tВес, Weight: 5,0 г\n"
                                               "{6}\tWeight unknown\n");
        // A span still gets the header, and entry 6 its row, though it has no weight.
        QTest::newRow("CSV, every reading")
            << LogFileFormat::Csv << false
            << withTimes("time,weight,unit,text\r\n"
                         "{3},7,g,\"Status, \"\"ok\"\"; Weight: 7 g\"\r\n"
                         "{4},62.0,g,Weight: 62.0 g\r\n"
                         "{4},63.0,g,Weight: 63.0 g\r\n"
                         "{4},64.0,g,Weight: 64.0 g\r\n"
                         "{5},5.0,г,\"Вес, Weight: 5,0 г\"\r\n"
                         "{6},,,Weight unknown\r\n");
        // The filter drops entry 5, whose unit is the Cyrillic letter, and entry 6, which has no
        // weight.
        QTest::newRow("CSV, the readings kept")
            << LogFileFormat::Csv << true
            << withTimes("time,weight,unit,text\r\n"
                         "{3},7,g,\"Status, \"\"ok\"\"; Weight: 7 g\"\r\n"
                         "{4},62.0,g,Weight: 62.0 g\r\n"
                         "{4},63.0,g,Weight: 63.0 g\r\n"
                         "{4},64.0,g,Weight: 64.0 g\r\n");
    }

    // A span of entries, and of their readings only those kept, in the same rows.
    void span() {
        QFETCH(LogFileFormat, format);
        QFETCH(bool, gramsOnly);
        QFETCH(QByteArray, file);
        // The first number is the first entry and the second the one after the last, so this takes
        // entries 3 to 6. With the third member left empty no reading is filtered out.
        LogSpan span{3, 7, {}};
        if (gramsOnly)
            span.keep = [](const Reading& reading) {
                return reading.hasWeight() && reading.unit == "g";
            };
        QCOMPARE(written(storeOf(kEntries), format, span), file);
    }

    // The rows of a fast device's entries: every reading, none lost.
    void everyReadingARow() {
        QStringList entries;
        int readings = 0;
        // Entries hold 1 to 7 lines in turn. Fourteen full rounds of 28 lines and the 1 and 2
        // lines of the last two entries make 395 readings.
        for (int entry = 0; entry < 100; ++entry) {
            QString text;
            // The counter runs on across entries, so each weight equals its place among the
            // readings and a lost, doubled or swapped row shows.
            for (int line = 0; line <= entry % 7; ++line, ++readings)
                text += QStringLiteral("Weight: %1.0 g\r\n").arg(readings);
            entries.append(text);
        }
        const QByteArray csv = written(storeOf(entries), LogFileFormat::Csv);
        // Splitting at LF leaves a CR at the end of each row, and an empty piece after the last
        // one. That piece and the header are the 2 added below: 397 pieces for 395 readings.
        const QList<QByteArray> rows = csv.split('\n');
        // The header, a row a reading, and nothing after the last CR LF.
        QCOMPARE(rows.size(), readings + 2);
        // Row 0 is the header, hence the shift by one. The comma in front keeps weight 7 from
        // matching 17, and the unit column after it keeps the match out of the text column.
        for (int i = 0; i < readings; ++i)
            QVERIFY2(rows[i + 1].contains("," + QByteArray::number(i) + ".0,g,"), rows[i + 1]);
    }

    void emptyLogMakesAHeaderOnly() {
        // The header does not depend on there being entries, while a log file has no header and so
        // stays empty.
        QCOMPARE(written(EventLogEntries(), LogFileFormat::Csv),
                 QByteArray("time,weight,unit,text\r\n"));
        QCOMPARE(written(EventLogEntries(), LogFileFormat::Text), QByteArray());
    }

    // Entries that span the store's text blocks are written whole.
    void longEntriesWrittenWhole() {
        // Each entry comes to 700,012 bytes in UTF-8. Two of them also check that the second
        // begins where the first ends.
        const QString big = QStringLiteral("Weight: 1 g ") + QString(700'000, u'x');
        const EventLogEntries store = storeOf({big, big});
        const QByteArray expected =
            timeOf(0) + "\t" + big.toUtf8() + "\n" + timeOf(1) + "\t" + big.toUtf8() + "\n";
        QCOMPARE(written(store, LogFileFormat::Text), expected);
    }

    void savedFileIsComplete() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("log.csv"));
        // The save counts its progress here. Both flags are atomics handed over by reference, so
        // another thread could read the count or cancel while a save runs.
        std::atomic<qsizetype> done{0};
        const std::atomic<bool> cancelled{false};
        const EventLogEntries store = storeOf(kEntries);
        const LogFileSaved saved = saveLogFile(path, store, LogFileFormat::Csv, done, cancelled);
        QCOMPARE(saved.outcome, LogFileSaved::Saved);
        QCOMPARE(contentsOf(path), written(store, LogFileFormat::Csv));
        // The count is in entries, not in rows: it ends at 11, though these entries make 10 rows
        // below the CSV header.
        QCOMPARE(done.load(), store.size());
    }

    // Whatever stops a save, the file there before stays as it was and no part of the new
    // one is left in the folder.
    void stoppedSaveLeavesNothingHalf() {
        SaveOverOldLog cancelled;
        // The second argument has the save cancelled. A cancel is not a failure, so the reason
        // stays empty.
        const LogFileSaved stopped = cancelled.save(cancelled.path(), true);
        QCOMPARE(stopped.outcome, LogFileSaved::Cancelled);
        QVERIFY(stopped.reason.isEmpty());
        QVERIFY(cancelled.oldLogIntact());

        // A cancel that lands as the last bytes go still stops it: the new file never
        // takes the name.
        SaveOverOldLog cancelledAtTheEnd;
        // This must exist before the call, because the writing function sets it and the save reads
        // it. An atomic can't be copied, so both work on the same flag.
        std::atomic<bool> cancelLanded{false};
        const LogFileSaved late = saveAtomically(
            cancelledAtTheEnd.path(),
            [&](QIODevice& file) {
                file.write("the new log\n");
                // The flag is set after the last write, and the function still reports success.
                // Only a check made after it returns, before the file takes its name, can give
                // Cancelled.
                cancelLanded = true;
                return true;
            },
            cancelLanded);
        QCOMPARE(late.outcome, LogFileSaved::Cancelled);
        QVERIFY(cancelledAtTheEnd.oldLogIntact());

        // The path goes through the old log as if it were a folder, so the new file can't be
        // created. Unlike a cancel, this must give a reason.
        SaveOverOldLog throughAFile;
        const LogFileSaved failed =
            throughAFile.save(throughAFile.path() + QStringLiteral("/log.txt"));
        QCOMPARE(failed.outcome, LogFileSaved::Failed);
        QVERIFY(!failed.reason.isEmpty());
        QVERIFY(throughAFile.oldLogIntact());
    }
};

// The tests need no windows, so this main function creates a QCoreApplication and runs without a
// display. The .moc file included below it holds the meta-object code for the class, which is how
// Qt Test finds the slots.
QTEST_GUILESS_MAIN(TestLogExport)
#include "test_log_export.moc"
