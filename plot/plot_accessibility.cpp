/*
 * Gives Qt's accessibility layer interfaces for two widgets that paint their own text. Once
 * installed, accessibleFor is asked with an object's class name and makes the matching interface,
 * whose text() asks the widget for its words at each call, so that no copy has to be kept up to
 * date.
 */
#include "plot/plot_accessibility.h"

#include "plot/live_text.h"
#include "plot/plot_view.h"

#include <QAccessibleWidget>
#include <QStringList>

namespace {

class PlotAccessible : public QAccessibleWidget {
public:
    explicit PlotAccessible(PlotView* view)
        : QAccessibleWidget(view, QAccessible::Chart) {}

    QString text(QAccessible::Text kind) const override {
        const auto* view = static_cast<const PlotView*>(widget());
        if (kind != QAccessible::Description)
            return QAccessibleWidget::text(kind);
        QStringList parts{view->latestText(), view->shownText(), view->statisticsText()};
        // An empty part would leave a stray separator in the joined text.
        parts.removeAll(QString());
        return parts.isEmpty() ? QStringLiteral("No readings") : parts.join(QStringLiteral(". "));
    }
};

// Read as a label is: its text, under the name it was given.
class LiveTextAccessible : public QAccessibleWidget {
public:
    explicit LiveTextAccessible(LiveText* text)
        : QAccessibleWidget(text, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Description)
            return static_cast<const LiveText*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String("PlotView"))
        return new PlotAccessible(static_cast<PlotView*>(object));
    if (className == QLatin1String("LiveText"))
        return new LiveTextAccessible(static_cast<LiveText*>(object));
    // Null tells Qt that the class is not known here, and it goes on to its other factories and
    // the base classes.
    return nullptr;
}

} // namespace

void installPlotAccessibility() {
    QAccessible::installFactory(accessibleFor);
}
