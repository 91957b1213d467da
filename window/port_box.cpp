#include "port_box.h"

#include <QCompleter>
#include <QLineEdit>

namespace {
constexpr int kVisibleNames = 8;
}

PortBox::PortBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // A typed name is used as typed; it never joins the list.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(kVisibleNames);
    setDuplicatesEnabled(true);
    completer()->setCompletionMode(QCompleter::InlineCompletion);
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
}

void PortBox::replaceList(const QStringList& names) {
    const QString text = currentText();
    const QSignalBlocker quiet(this);
    clear();
    addItems(names);
    setEditText(text);
}
