#pragma once

#include "plot/axis_ticks.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class PlotReadings;
class QPainter;

// The plot of weight over time: the readings of the newest unit, drawn with QPainter in
// device pixels, so that it is sharp at every scale.
//
// Each device-pixel column shows the lowest and the highest reading in it, from the
// series' pyramid, so that no spike is lost however far it is zoomed out, and a frame
// costs the same over ten readings or ten million. The line breaks where the series
// does; connects are thin vertical marks. The time axis reads the local clock, the
// weight axis round steps, named by the unit.
//
// In follow mode the newest reading stays at the right edge. The wheel zooms time around
// the pointer and dragging pans; either leaves follow mode, as do Left and Right (pan),
// and Home (the first reading); + and - zoom, around the right edge when following. End
// follows again, Space pauses and resumes following. A view of readings that are all
// there (a recording's) has nothing to follow: it opens on its newest reading, End shows
// that again, and Space does nothing. Dragging with Shift selects a span,
// a click or Esc drops it. The weight axis fits the readings in view with a small
// margin, or stays where it is when fixed. Hovering shows the nearest reading.
class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(QWidget* parent = nullptr);
    ~PlotView() override;

    // What it draws, which stays the caller's; none while the log is being read.
    void setReadings(const PlotReadings* readings);
    // What it says where there is nothing to draw.
    void setMessage(const QString& message);
    const QString& message() const { return m_message; }

    // The time shown, in milliseconds: a width, or the whole history when all is set.
    void setSpan(qint64 widthMs, bool all = false);
    double widthMs() const { return m_width; }
    bool showsAll() const { return m_all; }
    bool isFollowing() const { return m_following; }
    void setFollowing(bool following);
    // Whether newer readings may come, as they do from the log; live at first. A view that
    // is not live never follows: it shows its newest reading once its readings are set.
    void setLive(bool live);
    // Shows the newest reading at the right edge; a live view follows it from there.
    void showNewest();
    bool isWeightFixed() const { return m_weightFixed; }
    void setWeightFixed(bool fixed);

    // The plot times shown, from the left edge to the right.
    std::pair<double, double> shownTimes() const;
    // The selected plot times, from and to.
    std::optional<std::pair<double, double>> selection() const { return m_selection; }
    void clearSelection();
    // The readings the statistics are of: the selected ones, or else those shown; first
    // and end.
    std::pair<qsizetype, qsizetype> statisticsReadings() const;
    // The plot times of those readings' span: the selection, or else the times shown.
    std::pair<double, double> statisticsTimes() const;
    // Where the readings are drawn, in logical pixels, and the weights at its bottom and
    // top, as last drawn.
    QRectF plotArea() const;
    std::pair<double, double> shownWeights() const;
    // What the pointer is over: the time and weight of the nearest reading, as the tip
    // under it reads; empty when it is over none.
    QString hoverText() const;
    // The statistics line, which the plot reports with its latest weight and the times
    // shown to assistive technology.
    void setStatisticsText(const QString& text) { m_statisticsText = text; }
    const QString& statisticsText() const { return m_statisticsText; }
    // Draws the plot as it would be drawn at the given size and device-pixel ratio.
    void paintOn(QPainter& painter, QSize size, qreal ratio);

    // The time and weight of the newest reading, in words; empty while there is none.
    QString latestText() const;
    // The times shown, in words.
    QString shownText() const;

signals:
    // The times shown, the selection or following changed through the view itself.
    void viewChanged();
    void followingChanged(bool following);
    void menuRequested(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Frame;

    bool hasReadings() const;
    Frame frameFor(QSize size, qreal ratio) const;
    std::pair<double, double> weightsToShow(double from, double to) const;
    // A frame's stages, from the back to the front: the selected span, the grid, the
    // connect marks, the readings, the plot's outline, the axes' labels and the reading
    // under the pointer.
    void draw(QPainter& painter, const Frame& frame, QSize size) const;
    void drawSelection(QPainter& painter, const Frame& frame) const;
    void drawGrid(QPainter& painter, const Frame& frame, const QColor& grid) const;
    void drawConnects(QPainter& painter, const Frame& frame) const;
    void drawReadings(QPainter& painter, const Frame& frame) const;
    void drawOutline(QPainter& painter, const Frame& frame, const QColor& outline) const;
    void drawWeightLabels(QPainter& painter, const Frame& frame) const;
    void drawTimeLabels(QPainter& painter, const Frame& frame, QSize size) const;
    void drawHover(QPainter& painter, const Frame& frame, QSize size, const QColor& outline) const;
    double timeAtX(double x) const;
    std::optional<qsizetype> nearestReading(QPointF at) const;
    void moveTo(double right);
    void zoom(double factor, double anchor);
    void stopFollowing();
    // What All shows becomes a width of its own, for a pan.
    void keepWidth();
    QString weightText(double weight) const;
    // A label, laid out once in the view's font, and drawn once in a colour at a
    // device-pixel ratio: a frame copies the drawing, which costs far less than drawing
    // its glyphs one by one, as the labels move along with the time in every frame.
    struct Label {
        QStaticText text;
        QImage drawn;
        QColor colour;
    };
    Label& knownLabel(const QString& text) const;
    const QStaticText& label(const QString& text) const;
    void drawLabel(QPainter& painter, QPointF topLeft, Label& known, qreal ratio) const;

    const PlotReadings* m_readings = nullptr;
    QString m_message;
    QString m_statisticsText;
    mutable QHash<QString, Label> m_labels;
    mutable LocalClocks m_clocks;
    double m_width;
    bool m_all = false;
    bool m_live = true;
    bool m_following = true;
    // Where the right edge stands while not following.
    double m_right = 0;
    bool m_weightFixed = false;
    std::optional<std::pair<double, double>> m_fixedWeights;
    bool m_drawnOnce = false;
    std::optional<std::pair<double, double>> m_selection;
    // How the last frame was drawn, for what the pointer points at.
    std::unique_ptr<Frame> m_drawn;
    std::optional<QPointF> m_pointer;
    // A drag: where it began, the right edge then, and whether it selects.
    std::optional<QPointF> m_pressedAt;
    double m_pressedRight = 0;
    bool m_selecting = false;
    bool m_dragged = false;
};
