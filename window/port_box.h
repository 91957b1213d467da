#pragma once

#include <QComboBox>

#include <functional>

// The port box: an editable list of port names that completes typing inline from its
// list, case ignored, with the added rest selected so that typing on replaces it.
// Its text is the port name, used exactly as it stands. Each time the list drops down
// it is read again, so that a board plugged in meanwhile is there.
class PortBox : public QComboBox {
    Q_OBJECT
public:
    explicit PortBox(QWidget* parent = nullptr);

    // Replaces the names in the list; the text stays as it was.
    void replaceList(const QStringList& names);

    // Where the list is read from when it drops down. When reading throws, the list
    // stays as it was and nothing is shown.
    void setListSource(std::function<QStringList()> source) { m_source = std::move(source); }

    void showPopup() override;

private:
    std::function<QStringList()> m_source;
};
