/*
 * Holds rules that must stand for whatever bytes come in: received by the window, drawn as a
 * caption or read back as a recording. A broken rule ends the process through require, which a
 * fuzzer reports as a crash; otherwise a target returns 0. The application, window, canvas and
 * folder are made once and kept, so an input to the window meets the state that earlier ones left.
 */
#include "tests/fuzz/fuzz_targets.h"

#include "link/line_text.h"
#include "log/log_export.h"
#include "tests/support/expected_readout.h"
#include "tests/support/form_controls.h"
#include "tests/support/own_port_list.h"
#include "tests/support/recording_files.h"
#include "tests/support/window_fixture.h"
#include "window/caption_text.h"
#include "window/event_log_view.h"
#include "window/main_window.h"
#include "window/weight_readout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The window lives on from input to input and its log grows, so it is cleared at this size to
// bound memory and time.
constexpr qsizetype kEntriesBeforeClearing = 10'000;

// Aborts by itself instead of using assert, so the rules also hold in builds with NDEBUG.
void require(bool rule, const char* what) {
    if (!rule) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The fuzzers have no application of their own; the replaying test has one.
void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // Qt picks its platform as the application is made, so this must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The form is made at the first call, after the application, which widgets need. The folder is
// declared first and so outlives the form.
TForm1& window() {
    ensureApplication();
    static QTemporaryDir noPorts;
    static TForm1 form({ownPortList(noPorts)});
    return form;
}

} // namespace

int fuzzReceivedBytes(const std::uint8_t* data, std::size_t size) {
    TForm1& form = window();
    if (form.eventLog().size() >= kEntriesBeforeClearing)
        form.btnClearClick();
    const QString text = lineText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    require(size == 0 || !text.isEmpty(), "no byte is dropped when decoding");
    // Read before the text is received, to compare with when it holds no marker.
    const QString before = ui(form).Label1->text();
    receive(form, text);

    const qsizetype nul = text.indexOf(QChar(0));
    const QString kept = nul < 0 ? text : text.left(nul);
    require(form.eventLog().at(form.eventLog().size() - 1) == kept,
            "the entry is the text before a NUL");
    // The marker is sought in the whole text, not in kept, so the rule also covers one that comes
    // after a NUL.
    require(ui(form).Label1->text() ==
                (text.contains(QStringLiteral("Weight")) ? expectedReadout(text) : before),
            "the readout changes exactly when the text holds the marker, to its newest reading");
    return 0;
}

// An odd last byte is left out: 5 bytes give 2 characters.
int fuzzCaption(const std::uint8_t* data, std::size_t size) {
    ensureApplication();
    // Pairs of bytes as UTF-16, so that lone surrogates and every control character come.
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    static const QFont font(QStringLiteral("Liberation Sans"), 18, QFont::Bold);
    const QFontMetrics metrics(font);
    constexpr qsizetype kLinesInSight = 16;
    const CaptionLayout layout = layOutCaption(metrics, text, kLinesInSight);
    require(layout.size.width() >= 0 && layout.size.height() >= 0, "a caption has a size");
    // Fewer than 16 line breaks means at most 16 lines.
    require(layout.drawn.count(u'\n') < kLinesInSight, "no more lines are laid out than are seen");

    // Nothing looks at the picture, so the canvas is not cleared between inputs; the drawing only
    // has to get through.
    static QImage canvas(320, 480, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.drawText(canvas.rect(), kCaptionFlags, layout.drawn);
    return 0;
}

int fuzzRecording(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("2026-12-22T12-46-17_COM3.log"));
    require(writeFile(path, bytes), "the recording is written");
    const ReadBack back({path});
    require(back.read.outcome == RecordingsRead::Read, "a file that opens is read");
    const EventLog& log = *back.log;
    // A CSV may have a UTF-8 byte order mark ahead of its header row. Its quoted fields need not
    // stand in the file as the log holds them, so the last check in the loop passes over it.
    const bool csv = bytes.startsWith(kCsvHeaderRow) ||
                     bytes.startsWith("\xEF\xBB\xBF" + QByteArray(kCsvHeaderRow));
    QByteArray scratch;
    for (qsizetype i = 0; i < log.size(); ++i) {
        const QByteArrayView text = log.utf8(i, scratch);
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString decoded = decode(text);
        require(!decode.hasError() && !text.contains('\0'), "an entry is UTF-8 without NUL");
        require(i == 0 || log.receivedAt(i) >= log.receivedAt(i - 1), "times never go back");
        // A row's text is unquoted, a file's own connect is made: the rest stand in the file.
        require(csv || (i == 0 && log.kind(0) == EntryKind::Connect) || bytes.contains(text),
                "no entry is made up");
    }
    // A file with 3 line breaks has at most 4 lines, and its own connect makes 5, which is 3 + 2.
    require(back.read.unreadCount + log.size() <= bytes.count('\n') + 2,
            "a line gives an entry or is left out, and a file one connect more");
    return 0;
}
