#pragma once

#include "plot/plot_menu.h"
#include "plot/plot_readings.h"
#include "plot/stable_sign.h"
#include "plot/statistics_text.h"
#include "window/frame_pacer.h"
#include "window/save_file_chooser.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

class EventLog;
class LiveText;
class PlotView;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;

// The window "Weight plot": the log's readings over time (PlotView), the spans to show,
// Follow, a fixed weight axis, the stable sign with its tolerance, the statistics line
// and the plot's menu.
//
// It opens at once: the readings already in the log are read on a worker thread from a
// snapshot of it while the window goes on, then the entries that came meanwhile, and
// from then on each entry as it comes, at most once a frame through the log's own frame
// pacing (the statistics line a few times a second). Clearing the log clears it.
//
// Or it shows readings that are all there, a recording's: nothing comes to follow, its
// button shows the newest reading instead, and its stable sign tells of the readings as
// they were at their end. It belongs to the terminal's window, which closes it.
class PlotWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSpansMs[] = {10'000, 60'000, 600'000, 3'600'000};
    // The span button of All, after those of kSpansMs.
    static constexpr int kAllSpan = int(std::size(kSpansMs));

    // The plot of the log, live.
    PlotWindow(const EventLog* log, SaveFileChooser chooseFile, QWidget* owner);
    // The plot of readings that are all there, whose entries readSpan reads back for Save
    // Span As CSV.
    PlotWindow(std::shared_ptr<PlotReadings> readings, SpanReader readSpan,
               SaveFileChooser chooseFile, QWidget* owner);
    ~PlotWindow() override;

    PlotView* view() const { return m_view; }
    PlotMenu* menu() const { return m_menu; }
    // While the log's readings are still being read, there are none.
    const PlotReadings* readings() const { return m_building ? nullptr : m_readings.get(); }
    // The buttons of the spans in kSpansMs, then that of All.
    QAbstractButton* spanButton(int index) const;
    // Follow, or for readings that are all there, the button that shows the newest.
    QAbstractButton* followButton() const;
    QCheckBox* fixedWeightBox() const { return m_fixedWeights; }
    QDoubleSpinBox* toleranceBox() const { return m_tolerance; }
    // The stable sign's tolerance once the user has set it; none while it follows the
    // readings.
    std::optional<double> chosenTolerance() const;
    QLabel* stableLabel() const { return m_stableLabel; }
    LiveText* statisticsLine() const { return m_statisticsLine; }
    // A line under the statistics that tells what the readings leave out (the lines of a
    // recording not understood), with details in its tip; hidden while empty.
    void setNote(const QString& text, const QString& details = {});
    QLabel* noteLabel() const { return m_note; }
    // The statistics of the selected or shown readings, and their words.
    SpanStatistics statistics() const;
    StatisticsWording wording() const;

signals:
    // The log's readings have been read; the plot is live from here on.
    void readingsReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp(SaveFileChooser chooseFile, SpanReader readSpan);
    void createControls();
    QAbstractButton* createFollowButton();
    void startReading();
    void takeReadings(std::shared_ptr<PlotReadings> readings);
    void stopReading();
    void restart();
    void refresh();
    void showStatistics();
    void feedStableSign();
    void restartStableSign();
    void showStableSign();
    bool heardLately() const;
    void showSpan();

    const EventLog* m_log;
    PlotView* m_view = nullptr;
    PlotMenu* m_menu = nullptr;
    QButtonGroup* m_spans = nullptr;
    QAbstractButton* m_follow = nullptr;
    QCheckBox* m_fixedWeights = nullptr;
    QDoubleSpinBox* m_tolerance = nullptr;
    QLabel* m_stableLabel = nullptr;
    LiveText* m_statisticsLine = nullptr;
    QLabel* m_note = nullptr;

    std::shared_ptr<PlotReadings> m_readings;
    bool m_building = false;
    std::thread m_reader;
    std::atomic<bool> m_cancelled{false};
    std::atomic<qsizetype> m_read{0};
    QTimer m_readProgress;

    StableSign m_stableSign{0};
    const ReadingSeries* m_signSeries = nullptr;
    qsizetype m_signFed = 0;
    // Until the user sets it, the tolerance follows the readings' decimals.
    bool m_toleranceChosen = false;
    int m_toleranceDecimals = -1;
    // The sign goes out when no reading has come for its window.
    QTimer m_quiet;

    FramePacer m_pacer{this, [this] {
                           refresh();
                       }};
    // The statistics change with every reading, but no one reads them faster than this;
    // they change along with a reading, not at a wake-up of their own.
    FramePacer m_figuresPacer{this, [this] { showStatistics(); }, std::chrono::milliseconds(250),
                              FramePacer::Waiting::ForALaterRequest};
};
