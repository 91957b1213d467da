/*
 * Hands the log's entries and the line's changes from the window's thread to a worker on a thread
 * of its own. Entries go through a locked inbox that one queued call empties; line changes, start
 * and stop are queued calls of their own. Each start makes a new Run with its own thread, worker,
 * counts and inbox, and stop gives the Run up at once while its thread ends in its own time.
 * Without a Run, whatever comes in is dropped.
 */
#include "publish/reading_publisher.h"

#include "link/serial_link.h"
#include "log/event_log.h"
#include "log/reading.h"
#include "publish/publisher_worker.h"

#include <QDeadlineTimer>
#include <QThread>

// What one start made. The counts and the inbox are shared with the worker, which may still use
// them after this Run is gone; the thread and worker are plain pointers, so dropping the Run
// deletes neither.
struct ReadingPublisher::Run {
    // Which start it is: what a run stopped since tells is not heard.
    int number = 0;
    QThread* thread = nullptr;
    PublisherWorker* worker = nullptr;
    std::shared_ptr<PublisherWorker::Counts> counts;
    std::shared_ptr<PublisherWorker::Inbox> inbox;
};

ReadingPublisher::ReadingPublisher(const EventLog* log, const ScaleLink* link, QObject* parent)
    : QObject(parent)
    , m_log(log)
    , m_link(link) {
    connect(log, &EventLog::appended, this, &ReadingPublisher::handOver);
    connect(log, &EventLog::cleared, this, [this] {
        PublisherWorker::Entry clearing;
        clearing.clearsLog = true;
        post(std::move(clearing));
    });
    connect(link, &ScaleLink::connected, this, [this](const QString& port) {
        // The worker's pointer is captured, not m_run, which may be reset or replaced before the
        // call runs on the other thread.
        if (m_run)
            QMetaObject::invokeMethod(
                m_run->worker, [worker = m_run->worker, port] { worker->linkConnected(port); },
                Qt::QueuedConnection);
    });
    connect(link, &ScaleLink::stopped, this, [this](const QString& why) {
        if (m_run)
            QMetaObject::invokeMethod(
                m_run->worker, [worker = m_run->worker, why] { worker->linkStopped(why); },
                Qt::QueuedConnection);
    });
}

ReadingPublisher::~ReadingPublisher() {
    stop();
    // The goodbyes go out within a moment; a thread still looking up a name or waiting
    // for a broker that does not answer is left to end with the program.
    const QDeadlineTimer deadline(kGoodbyeWait);
    // One deadline serves all the threads, so several runs still ending don't add up their waits.
    // The handlers of finished are queued to this thread, so none changes m_ending during the
    // loop.
    for (QThread* thread : m_ending)
        if (thread->wait(deadline))
            delete thread;
}

void ReadingPublisher::start(const PublishSettings& settings,
                             const std::optional<QString>& password, const QString& port) {
    // This comes before the check of enabled, so that settings turned off also end a run that is
    // going.
    stop();
    if (!settings.enabled)
        return;
    auto run = std::make_unique<Run>();
    run->number = ++m_runs;
    run->counts = std::make_shared<PublisherWorker::Counts>();
    run->inbox = std::make_shared<PublisherWorker::Inbox>();
    run->thread = new QThread;
    run->thread->setObjectName(QStringLiteral("MQTT publisher"));
    // The worker gets no parent, since Qt can't move an object with a parent to another thread.
    run->worker =
        new PublisherWorker({settings, password, port, m_link->isOpen()}, run->counts, run->inbox);
    run->worker->moveToThread(run->thread);
    // Qt carries out the deferred deletes of a thread as it finishes, so the worker is destroyed
    // on its own thread.
    connect(run->thread, &QThread::finished, run->worker, &QObject::deleteLater);
    connect(run->worker, &PublisherWorker::stateChanged, this,
            [this, number = run->number](const PublisherState& state) {
                // A signal of run 1 may still be queued when run 2 has begun: 1 is not 2, so it is
                // passed over and can't overwrite the new run's state.
                if (m_run && m_run->number == number) {
                    m_state = state;
                    emit stateChanged();
                }
            });
    connect(run->worker, &PublisherWorker::refused, this,
            [this, number = run->number](const QString& why) {
                if (m_run && m_run->number == number)
                    emit refused(why);
            });
    run->thread->start();
    // Posted before m_run is set, so start() comes ahead of every entry and line change.
    QMetaObject::invokeMethod(
        run->worker, [worker = run->worker] { worker->start(); }, Qt::QueuedConnection);
    m_run = std::move(run);
}

void ReadingPublisher::stop() {
    if (!m_run)
        return;
    QThread* thread = m_run->thread;
    // Queued behind the calls already posted, so the worker meets those first.
    QMetaObject::invokeMethod(
        m_run->worker, [worker = m_run->worker] { worker->stop(); }, Qt::QueuedConnection);
    m_run.reset();
    m_ending.push_back(thread);
    connect(thread, &QThread::finished, this, [this, thread] {
        std::erase(m_ending, thread);
        thread->deleteLater();
    });
    m_state = {};
    emit stateChanged();
}

qsizetype ReadingPublisher::waiting() const {
    return m_run ? m_run->counts->waiting.load(std::memory_order_relaxed) : 0;
}

qint64 ReadingPublisher::dropped() const {
    if (!m_run)
        return 0;
    // Adds the readings handOver let go to the worker's own count. Each is loaded by itself, so
    // the sum may mix two close moments.
    return m_run->counts->dropped.load(std::memory_order_relaxed) +
           m_run->counts->notTaken.load(std::memory_order_relaxed);
}

void ReadingPublisher::handOver(qsizetype index) {
    if (!m_run)
        return;
    QByteArray scratch;
    const QByteArrayView utf8 = m_log->utf8(index, scratch);
    const EntryKind kind = m_log->kind(index);
    PublisherWorker::Counts& counts = *m_run->counts;
    // The check comes before the adding, so the entry that crosses the limit still goes in: at
    // exactly 33,554,432 bytes one more is taken, and those after it are let go while the count
    // stays above.
    if (counts.handedBytes.load(std::memory_order_relaxed) > kMostHandedBytes) {
        // Its readings, told by their marker, a quick count that needs no parsing.
        if (kind == EntryKind::Received)
            counts.notTaken.fetch_add(utf8.count(QByteArrayView(kWeightMarker)),
                                      std::memory_order_relaxed);
        return;
    }
    // Counted before the entry is posted, so the count holds these bytes by the time the other
    // thread can see the entry.
    counts.handedBytes.fetch_add(utf8.size(), std::memory_order_relaxed);
    // The entry's own copy: the log goes on while the publisher's thread reads it.
    post({utf8.toByteArray(), m_log->receivedAt(index), kind,
          kind == EntryKind::Connect ? m_log->connectPort(index) : QString(),
          m_chosenTolerance ? m_chosenTolerance() : std::nullopt});
}

void ReadingPublisher::post(PublisherWorker::Entry entry) {
    if (!m_run)
        return;
    bool call = false;
    {
        const std::lock_guard lock(m_run->inbox->mutex);
        m_run->inbox->entries.push_back(std::move(entry));
        // exchange gives the old value: the first entry finds false and calls, and those after it
        // find true until the flag is cleared. The push and the flag change under one lock, so no
        // entry is left without a call.
        call = !std::exchange(m_run->inbox->called, true);
    }
    if (call)
        QMetaObject::invokeMethod(
            m_run->worker, [worker = m_run->worker] { worker->takeInbox(); }, Qt::QueuedConnection);
}
