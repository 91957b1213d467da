#pragma once

#include <QComboBox>

// The port box: an editable list of port names that completes typing inline from its
// list, case ignored, with the added rest selected so that typing on replaces it.
// Its text is the port name, used exactly as it stands.
class PortBox : public QComboBox {
    Q_OBJECT
public:
    explicit PortBox(QWidget* parent = nullptr);

    // Replaces the names in the list; the text stays as it was.
    void replaceList(const QStringList& names);
};
