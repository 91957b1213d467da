// Replays the fuzzers' kept corpus through the same targets, so that every input that
// once reached new code keeps being checked by the ordinary test run.

#include "fuzz/fuzz_targets.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFuzzCorpus : public QObject {
    Q_OBJECT

    static int replay(const QString& folder, int (*target)(const std::uint8_t*, std::size_t)) {
        const QDir corpus(QStringLiteral(CORPUS_DIR "/") + folder);
        int inputs = 0;
        for (const QString& name : corpus.entryList(QDir::Files)) {
            QFile input(corpus.filePath(name));
            if (!input.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = input.readAll();
            target(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                   std::size_t(bytes.size()));
            ++inputs;
        }
        return inputs;
    }

private slots:
    void receivedBytes() { QVERIFY(replay(QStringLiteral("receive"), fuzzReceivedBytes) > 0); }
    void caption() { QVERIFY(replay(QStringLiteral("caption"), fuzzCaption) > 0); }
    void recording() { QVERIFY(replay(QStringLiteral("recording"), fuzzRecording) > 0); }
};

QTEST_MAIN(TestFuzzCorpus)
#include "test_fuzz_corpus.moc"
