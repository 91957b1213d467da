/*
 * Qt asks the factory for an interface to a widget, and the factory picks one by class name. The
 * readout's interface fetches its text from the widget at each request. The log's rows are
 * painted, not widgets, so its interface makes a row object when a client first asks for that row
 * and registers it with Qt. It keeps the ids, which give the same object for the same row until
 * the log is cleared or the interface goes.
 */
#include "window/accessibility.h"

#include "window/event_log_view.h"
#include "window/weight_readout.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <limits>

namespace {

class ReadoutAccessible : public QAccessibleWidget {
public:
    explicit ReadoutAccessible(WeightReadout* readout)
        : QAccessibleWidget(readout, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<const WeightReadout*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

class LogAccessible;

// One row of the log, as long as it exists.
class LogRowAccessible : public QAccessibleInterface {
public:
    LogRowAccessible(EventLogView* view, qsizetype row)
        : m_view(view)
        , m_row(row) {}

    // The guarded pointer turns null when the view is destroyed, so it is tested before the count.
    // Methods that read the row from the view check this first, as a client may hold a row for
    // longer than its entry exists.
    bool isValid() const override { return m_view && m_row < m_view->count(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && isValid() ? m_view->rowText(m_row) : QString();
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.selectable = false;
        if (!isValid())
            return state;
        const qsizetype first = m_view->firstVisibleRow();
        // Only whole rows count as visible: with first at 10 and 5 rows in view, rows 10 to 14 are
        // visible and a partly shown row 15 is not.
        state.invisible = m_row < first || m_row >= first + m_view->visibleRowCount();
        state.offscreen = state.invisible;
        state.selected = m_row == m_view->highlighted();
        return state;
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        const int height = m_view->rowHeight();
        // Relative to the viewport: with row 10 first and rows 16 pixels high, row 12 starts at 32
        // and row 8 at -32, above the view.
        const auto top = static_cast<int>((m_row - m_view->firstVisibleRow()) * height);
        const QWidget* viewport = m_view->viewport();
        return {viewport->mapToGlobal(QPoint(0, top)), QSize(viewport->width(), height)};
    }

private:
    QPointer<EventLogView> m_view;
    qsizetype m_row;
};

class LogAccessible : public QAccessibleWidget {
public:
    explicit LogAccessible(EventLogView* view)
        : QAccessibleWidget(view, QAccessible::List) {
        // After a clear the same row numbers stand for new entries, so the old row objects must
        // not be handed out again.
        QObject::connect(&view->log(), &EventLog::cleared, view, [this] { forgetRows(); });
    }
    ~LogAccessible() override { forgetRows(); }

    int childCount() const override {
        return static_cast<int>(
            std::min<qsizetype>(log()->count(), std::numeric_limits<int>::max()));
    }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Looking up the id first keeps a repeated request from registering a second object for
        // the row.
        auto known = m_rows.constFind(index);
        if (known == m_rows.cend())
            known = m_rows.insert(index, QAccessible::registerAccessibleInterface(
                                             new LogRowAccessible(log(), index)));
        return QAccessible::accessibleInterface(known.value());
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        // The search covers only rows already handed out; any other interface gives -1.
        for (auto row = m_rows.cbegin(); row != m_rows.cend(); ++row)
            if (row.value() == id)
                return static_cast<int>(row.key());
        return -1;
    }

private:
    EventLogView* log() const { return static_cast<EventLogView*>(widget()); }

    void forgetRows() {
        // Registration gave Qt ownership of the row objects, so they are deleted through their
        // ids.
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
        m_rows.clear();
    }

    // Mutable because child() is const yet adds rows on demand.
    mutable QHash<qsizetype, QAccessible::Id> m_rows;
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    // A plain widget is a pane to a screen reader; the terminal's window is announced as one.
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("WeightReadout"))
        return new ReadoutAccessible(static_cast<WeightReadout*>(object));
    if (className == QLatin1String("EventLogView"))
        return new LogAccessible(static_cast<EventLogView*>(object));
    // Null leaves the other classes to Qt's own interfaces.
    return nullptr;
}

} // namespace

void installAccessibility() {
    QAccessible::installFactory(accessibleFor);
}
