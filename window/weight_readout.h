#pragma once

#include <QWidget>

// The weight readout: a text drawn as a window caption is, growing right and down from
// its top-left corner with the text. Line breaks (CR LF, LF or CR) start new lines, tabs
// are expanded, a single & underlines the character after it and && draws one &.
// Like the log it keeps only the text before a NUL.
//
// A scale in full flow replaces the text far more often than a screen can show it, so
// the text is laid out once per pass of the event loop, not once per reading.
class WeightReadout : public QWidget {
    Q_OBJECT
public:
    explicit WeightReadout(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layOut();

    QString m_text;
    QString m_drawn;
    bool m_layoutDue = false;
};
