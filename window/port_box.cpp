#include "window/port_box.h"

#include <QCompleter>
#include <QLineEdit>

namespace {
constexpr int kVisibleNames = 8;
}

PortBox::PortBox(QWidget* parent)
    : QComboBox(parent) {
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

void PortBox::showPopup() {
    if (m_source) {
        try {
            replaceList(m_source());
        } catch (const std::exception&) {
            // The list of the last good reading is still right but for the newest board.
        }
    }
    QComboBox::showPopup();
}
