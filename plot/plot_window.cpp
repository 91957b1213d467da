/*
 * Builds the plot window and keeps its view, stable sign and statistics in step with one
 * PlotReadings object. For a log, a worker thread fills that object from a snapshot and hands it
 * over by a queued call; after that, the log's signals ask m_pacer for a refresh, which takes the
 * new entries, feeds the sign and redraws. For a finished set of readings, the object is there
 * from the start and no thread runs. m_building divides the two phases: while it is set,
 * readings() gives null and refresh does nothing. Apart from the worker's filling, everything runs
 * in the window's own thread.
 */
#include "plot/plot_window.h"

#include "log/event_log.h"
#include "plot/live_text.h"
#include "plot/plot_menu.h"
#include "plot/plot_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kTitle = QStringLiteral("Weight plot");
constexpr QSize kDefaultSize(720, 400);
constexpr QSize kLeastSize(480, 320);
constexpr int kReadProgressMs = 100;
// When the tolerance changes, the stable sign reads again this far back: far enough for
// any settling a load does.
constexpr qint64 kSignReplayMs = 10 * 60'000;

// A name's index is its button's id, so the order must be that of kSpansMs, with All last at
// kAllSpan.
const QStringList kSpanNames{QStringLiteral("10 s"), QStringLiteral("1 min"),
                             QStringLiteral("10 min"), QStringLiteral("1 h"),
                             QStringLiteral("All")};
constexpr int kDefaultSpan = 1;

// The settling is asked for only while stable. Took leaves the switch for the last line, the one
// case that has a time to tell.
QString stableWords(bool stable, const StableSign& sign) {
    if (!stable)
        return QStringLiteral("Not stable");
    switch (sign.settling()) {
    case StableSign::Settling::Unseen:
        return QStringLiteral("Stable");
    case StableSign::Settling::AtOnce:
        return QStringLiteral("Stable, settled at once");
    case StableSign::Settling::Took:
        break;
    }
    return QStringLiteral("Stable, settled in %1").arg(durationText(sign.settleMs()));
}

} // namespace

PlotWindow::PlotWindow(const EventLog* log, SaveFileChooser chooseFile, QWidget* owner)
    : QWidget(owner, Qt::Window)
    , m_log(log) {
    setUp(std::move(chooseFile), {});
    m_readProgress.setInterval(kReadProgressMs);
    m_readProgress.callOnTimeout(this, [this] {
        // At least 1, so that an empty log doesn't divide by zero. 500 entries read of 2000 show
        // 25 %; the cap of 99 holds until takeReadings replaces the message.
        const qsizetype total = std::max<qsizetype>(1, m_log->size());
        m_view->setMessage(QStringLiteral("Reading the log… %1 %")
                               .arg(std::min<qsizetype>(99, m_read.load() * 100 / total)));
    });
    // An append only asks for a refresh, which then takes everything the log holds, so a burst of
    // entries can share one.
    connect(log, &EventLog::appended, this, [this] { m_pacer.request(); });
    connect(log, &EventLog::cleared, this, [this] { restart(); });
    startReading();
}

// The readings must not be null: m_building stays false here, so refresh uses them without a
// check.
PlotWindow::PlotWindow(std::shared_ptr<PlotReadings> readings, SpanReader readSpan,
                       SaveFileChooser chooseFile, QWidget* owner)
    : QWidget(owner, Qt::Window)
    , m_log(nullptr)
    , m_readings(std::move(readings)) {
    setUp(std::move(chooseFile), std::move(readSpan));
    m_view->setLive(false);
    m_view->setMessage(QStringLiteral("No readings"));
    m_view->setReadings(m_readings.get());
    m_pacer.flush();
}

// Shared by both constructors. m_log must be set before this runs, since the controls are made and
// connected differently without a log, and the owner must not be null, since its events are
// filtered.
void PlotWindow::setUp(SaveFileChooser chooseFile, SpanReader readSpan) {
    setObjectName(QStringLiteral("plotWindow"));
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kLeastSize);
    resize(kDefaultSize);
    createControls();
    m_menu = new PlotMenu(this, m_log, std::move(readSpan), std::move(chooseFile));
    // While this timer runs, a live reading counts as recent (see heardLately). It is no longer
    // active when it fires, so showStableSign then finds the sign out.
    m_quiet.setSingleShot(true);
    m_quiet.callOnTimeout(this, [this] { showStableSign(); });
    parentWidget()->installEventFilter(this);
    // Its keys (Space, End, Home, the arrows, + and -) work at once.
    m_view->setFocus(Qt::OtherFocusReason);
}

// The worker uses m_cancelled and m_read, and destroying a std::thread that is still joinable ends
// the program, so it is joined first.
PlotWindow::~PlotWindow() {
    stopReading();
}

void PlotWindow::createControls() {
    auto* top = new QHBoxLayout;
    m_spans = new QButtonGroup(this);
    for (int i = 0; i < kSpanNames.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(kSpanNames[i]);
        button->setAccessibleName(QStringLiteral("Show ") + kSpanNames[i]);
        button->setCheckable(true);
        button->setAutoRaise(true);
        m_spans->addButton(button, i);
        top->addWidget(button);
    }
    m_spans->button(kDefaultSpan)->setChecked(true);
    top->addSpacing(12);
    m_follow = createFollowButton();
    top->addWidget(m_follow);
    top->addStretch();
    m_fixedWeights = new QCheckBox(QStringLiteral("Fixed weight axis"), this);
    m_fixedWeights->setAccessibleName(QStringLiteral("Fixed weight axis"));
    top->addWidget(m_fixedWeights);

    m_view = new PlotView(this);
    m_view->setAccessibleName(kTitle);
    m_view->setSpan(PlotWindow::kSpansMs[kDefaultSpan]);

    auto* bottom = new QHBoxLayout;
    m_stableLabel = new QLabel(this);
    bottom->addWidget(m_stableLabel);
    bottom->addStretch();
    auto* toleranceLabel = new QLabel(QStringLiteral("Stable within"), this);
    m_tolerance = new QDoubleSpinBox(this);
    m_tolerance->setAccessibleName(QStringLiteral("Stable within"));
    m_tolerance->setRange(0, 1e9);
    // Typing a number gives one change at its end rather than one for each digit; every change
    // reads up to ten minutes of readings again.
    m_tolerance->setKeyboardTracking(false);
    toleranceLabel->setBuddy(m_tolerance);
    bottom->addWidget(toleranceLabel);
    bottom->addWidget(m_tolerance);

    m_statisticsLine = new LiveText(2, this);
    m_statisticsLine->setAccessibleName(QStringLiteral("Statistics"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    layout->addWidget(m_statisticsLine);
    m_note = new QLabel(this);
    m_note->setAccessibleName(QStringLiteral("Note"));
    m_note->hide();
    layout->addWidget(m_note);

    // idClicked comes from clicks alone, not from setChecked, so showSpan can press buttons
    // without setting the span again. All's id is one past the end of kSpansMs and must not index
    // it.
    connect(m_spans, &QButtonGroup::idClicked, this, [this](int id) {
        m_view->setSpan(id == kAllSpan ? 0 : kSpansMs[id], id == kAllSpan);
        m_pacer.request();
    });
    if (m_log) {
        // The two connections don't circle: setChecked with the state the button already has emits
        // nothing.
        connect(m_follow, &QAbstractButton::toggled, m_view, &PlotView::setFollowing);
        connect(m_view, &PlotView::followingChanged, m_follow, &QAbstractButton::setChecked);
    } else {
        connect(m_follow, &QAbstractButton::clicked, m_view, &PlotView::showNewest);
    }
    connect(m_fixedWeights, &QCheckBox::toggled, m_view, &PlotView::setWeightFixed);
    connect(m_view, &PlotView::viewChanged, this, [this] {
        showSpan();
        m_pacer.request();
    });
    connect(m_tolerance, &QDoubleSpinBox::valueChanged, this, [this] {
        m_toleranceChosen = true;
        restartStableSign();
        showStableSign();
    });
}

QAbstractButton* PlotWindow::createFollowButton() {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    if (!m_log) {
        // Nothing comes to follow.
        button->setText(QStringLiteral("Newest"));
        button->setAccessibleName(QStringLiteral("Show the newest reading"));
        return button;
    }
    button->setText(QStringLiteral("Follow"));
    button->setAccessibleName(QStringLiteral("Follow the newest reading"));
    button->setCheckable(true);
    button->setChecked(true);
    return button;
}

// The filter sees the close before the owner has handled it, so whether the owner is still visible
// is asked later, by a queued call. The event itself is passed on.
bool PlotWindow::eventFilter(QObject* watched, QEvent* event) {
    // Once the terminal's window has closed, so does this one; a close it refused, or its
    // being minimised, leaves this open.
    if (watched == parent() && event->type() == QEvent::Close)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!parentWidget()->isVisible())
                    close();
            },
            Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PlotWindow::setNote(const QString& text, const QString& details) {
    m_note->setText(text);
    m_note->setToolTip(details);
    m_note->setAccessibleDescription(details.isEmpty() ? text : text + u'\n' + details);
    m_note->setVisible(!text.isEmpty());
}

QAbstractButton* PlotWindow::spanButton(int index) const {
    return m_spans->button(index);
}

QAbstractButton* PlotWindow::followButton() const {
    return m_follow;
}

// Must not run while m_reader is joinable, as assigning to such a thread ends the program. The
// flag and the counter are reset before the thread starts, because it uses both.
void PlotWindow::startReading() {
    m_building = true;
    m_view->setReadings(nullptr);
    m_view->setMessage(QStringLiteral("Reading the log…"));
    m_read = 0;
    m_cancelled = false;
    m_readProgress.start();
    // The worker gets its own copy of the snapshot and never touches m_log, which may grow
    // meanwhile.
    const EventLogEntries snapshot = m_log->snapshot();
    m_reader = std::thread([this, snapshot] {
        auto readings = std::make_shared<PlotReadings>();
        if (!readings->addEntries(snapshot, snapshot.size(), m_cancelled, m_read))
            return;
        QMetaObject::invokeMethod(
            this, [this, readings] { takeReadings(readings); }, Qt::QueuedConnection);
    });
}

// Blocks until the worker notices the flag. With no worker, or one already joined, it does nothing
// more than set the flag. A handover that was already queued still arrives, and takeReadings drops
// it by m_building.
void PlotWindow::stopReading() {
    m_cancelled = true;
    if (m_reader.joinable())
        m_reader.join();
}

void PlotWindow::takeReadings(std::shared_ptr<PlotReadings> readings) {
    // Read from a log that has been cleared since: the plot went on without them.
    if (!m_building)
        return;
    stopReading();
    m_readProgress.stop();
    m_readings = std::move(readings);
    // Cleared before the flush below, since refresh returns at once while it is set.
    m_building = false;
    m_view->setMessage(QStringLiteral("No readings yet"));
    m_view->setReadings(m_readings.get());
    // On to what came while the snapshot was read.
    m_pacer.flush();
    emit readingsReady();
}

void PlotWindow::restart() {
    // The log is empty now: there is nothing to read, and what was being read is gone.
    stopReading();
    m_readProgress.stop();
    m_readings = std::make_shared<PlotReadings>();
    m_building = false;
    // Makes the next feedStableSign start over, whatever the new series' address or size.
    m_signSeries = nullptr;
    m_view->clearSelection();
    m_view->setMessage(QStringLiteral("No readings yet"));
    m_view->setReadings(m_readings.get());
    m_pacer.flush();
}

void PlotWindow::refresh() {
    if (m_building)
        return;
    if (m_log) {
        // The same call as the worker's, but run to its end in this thread: the flag is never set
        // and the count is not used.
        const std::atomic<bool> never{false};
        std::atomic<qsizetype> taken{0};
        m_readings->addEntries(*m_log, m_log->size(), never, taken);
    }
    feedStableSign();
    showSpan();
    m_figuresPacer.request();
    m_view->update();
}

std::optional<double> PlotWindow::chosenTolerance() const {
    return m_toleranceChosen ? std::optional(m_tolerance->value()) : std::nullopt;
}

void PlotWindow::showStatistics() {
    if (m_building)
        return;
    m_statisticsLine->setText(
        ::statisticsLine(m_view->selection() ? QStringLiteral("Selected") : QStringLiteral("Shown"),
                         statistics(), wording()));
    m_view->setStatisticsText(m_statisticsLine->text());
}

SpanStatistics PlotWindow::statistics() const {
    if (!readings())
        return {};
    const auto [first, end] = m_view->statisticsReadings();
    // The range leaves out its end. An empty one must not reach the series, which reads the times
    // at first and at end - 1.
    return first < end ? m_readings->series().statistics(first, end) : SpanStatistics{};
}

StatisticsWording PlotWindow::wording() const {
    if (!readings())
        return {};
    return {QString::fromUtf8(m_readings->unit()), m_readings->decimals()};
}

// Either starts the sign over, returns because nothing is new, or adds the new readings. m_signFed
// is the index of the next reading to add, so each is added once and in order.
void PlotWindow::feedStableSign() {
    const ReadingSeries& series = m_readings->series();
    const int decimals = m_readings->decimals();
    const bool newDecimals = !m_toleranceChosen && decimals != m_toleranceDecimals;
    if (&series != m_signSeries || series.size() < m_signFed || newDecimals) {
        // Another unit, a new log, or readings of other decimals for a tolerance that
        // follows them: the sign and its tolerance start again.
        m_signSeries = &series;
        if (!m_toleranceChosen) {
            // Without this, setting the default would look like the user's choice and set
            // m_toleranceChosen, and the tolerance would stop following the readings.
            const QSignalBlocker quiet(m_tolerance);
            m_toleranceDecimals = decimals;
            // Decimals come before the value, which the box rounds to them. With 2 decimals the
            // step is 0.01.
            m_tolerance->setDecimals(decimals);
            m_tolerance->setSingleStep(std::pow(10.0, -decimals));
            m_tolerance->setValue(StableSign::defaultTolerance(decimals));
        }
        m_tolerance->setSuffix(m_readings->unit().isEmpty()
                                   ? QString()
                                   : u' ' + QString::fromUtf8(m_readings->unit()));
        // Takes the tolerance from the box, so it follows the lines that set it. It leaves
        // m_signFed at the series' size, so the loop below adds nothing and the shortened quiet
        // time set here stands.
        restartStableSign();
        // What was read again came a while ago: the sign holds for what is left of the
        // window after the newest reading's time.
        m_quiet.stop();
        if (m_log && !series.isEmpty()) {
            const qint64 since = QDateTime::currentMSecsSinceEpoch() -
                                 (series.timeAt(series.size() - 1) - m_readings->clockSetBack());
            // With a window of 2000 ms, a newest reading 500 ms old leaves 1500 ms. An older one,
            // or one later than the clock, leaves the timer stopped and the sign out.
            if (since >= 0 && since < StableSign::kWindowMs)
                m_quiet.start(int(StableSign::kWindowMs - since));
        }
    } else if (series.size() == m_signFed) {
        // Leaves the quiet timer alone: entries that brought no reading must not keep the sign
        // lit.
        return;
    }
    if (m_signFed < series.size()) {
        for (; m_signFed < series.size(); ++m_signFed)
            m_stableSign.add(series.timeAt(m_signFed), series.weightAt(m_signFed));
        // Only the live sign goes out after a quiet (see heardLately).
        if (m_log)
            m_quiet.start(int(StableSign::kWindowMs));
    }
    showStableSign();
}

// Without readings, only the tolerance is taken; feedStableSign adds the readings once they are
// there.
void PlotWindow::restartStableSign() {
    m_stableSign = StableSign(m_tolerance->value());
    m_signFed = 0;
    if (!readings() || m_readings->series().isEmpty())
        return;
    const ReadingSeries& series = m_readings->series();
    // With the newest reading at 1,000,000 ms, it starts from the first one at or after 400,000
    // ms; a shorter series is read from its start.
    m_signFed = series.firstAtOrAfter(double(series.timeAt(series.size() - 1) - kSignReplayMs));
    for (; m_signFed < series.size(); ++m_signFed)
        m_stableSign.add(series.timeAt(m_signFed), series.weightAt(m_signFed));
}

void PlotWindow::showStableSign() {
    if (!readings() || m_readings->series().isEmpty()) {
        m_stableLabel->clear();
        return;
    }
    const bool stable = m_stableSign.isStable() && heardLately();
    const QString words = stableWords(stable, m_stableSign);
    // Equal words also mean an equal colour, since the words for stable and not stable always
    // differ.
    if (words == m_stableLabel->text())
        return;
    m_stableLabel->setText(words);
    QPalette palette = m_stableLabel->palette();
    palette.setColor(QPalette::WindowText,
                     stable ? QColor(0, 128, 0) : this->palette().color(QPalette::PlaceholderText));
    m_stableLabel->setPalette(palette);
}

// Needs at least one reading; showStableSign checks that before it calls.
bool PlotWindow::heardLately() const {
    // A load that sends nothing has not been seen to be stable: the live sign goes out two
    // seconds after the newest reading came. Readings that are all there tell of their
    // end, the last entry's time, however long ago that was: had they been watched live,
    // the sign would have shown so then.
    if (m_log)
        return m_quiet.isActive();
    const ReadingSeries& series = m_readings->series();
    return m_readings->lastEntryTime() - series.timeAt(series.size() - 1) < StableSign::kWindowMs;
}

void PlotWindow::showSpan() {
    // The span button that matches what is shown stays pressed; a zoom of one's own
    // presses none.
    const bool all = m_view->showsAll();
    // No button has the id -1, so a width that matches no span leaves all of them unpressed.
    int matching = all ? kAllSpan : -1;
    for (int i = 0; !all && i < kAllSpan; ++i)
        if (m_view->widthMs() == double(kSpansMs[i]))
            matching = i;
    // An exclusive group doesn't let its pressed button be released without another being pressed,
    // so it is made non-exclusive while the buttons are set.
    m_spans->setExclusive(false);
    for (QAbstractButton* button : m_spans->buttons())
        button->setChecked(m_spans->id(button) == matching);
    m_spans->setExclusive(true);
}
