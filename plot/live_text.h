#pragma once

#include <QString>
#include <QWidget>

// A line of text that changes with every reading, such as the statistics line: word
// wrapped into as many lines as it was made for. A QLabel lays its window out again
// whenever its text changes, which would cost more than the plot; this one only draws.
class LiveText : public QWidget {
    Q_OBJECT
public:
    explicit LiveText(int lines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_lines;
    QString m_text;
};
