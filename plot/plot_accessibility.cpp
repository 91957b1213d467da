#include "plot_accessibility.h"

#include "plot_view.h"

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
        parts.removeAll(QString());
        return parts.isEmpty() ? QStringLiteral("No readings") : parts.join(QStringLiteral(". "));
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String("PlotView"))
        return new PlotAccessible(static_cast<PlotView*>(object));
    return nullptr;
}

} // namespace

void installPlotAccessibility() {
    QAccessible::installFactory(accessibleFor);
}
