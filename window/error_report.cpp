/*
 * A handler's exception is turned into text by its type and then shown in a modal box, whose title
 * comes from the executable's name.
 */
#include "window/error_report.h"

#include "platform/com_error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>

QString applicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    // The cut is at the first full stop: "SCALE.v2.exe" becomes "SCALE", then "Scale" below.
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    return name.left(1) + name.mid(1).toLower();
}

QString withFullStop(const QString& text) {
    // By character code, "?" gets a full stop too, while "!" and ")" lie below it and get none.
    if (!text.isEmpty() && text.back() > u'.')
        return text + u'.';
    return text;
}

void showErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical,
                    applicationTitle(QCoreApplication::applicationFilePath()), withFullStop(text),
                    QMessageBox::Ok, parent);
    box.exec();
}

void runReportingErrors(QWidget* parent, const std::function<void()>& handler) noexcept {
    QString text;
    try {
        handler();
        return;
    } catch (const EComPort& e) {
        text = e.text();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    // An exception leaving this noexcept function would end the program, so the box needs its own
    // guard.
    try {
        showErrorBox(parent, text);
    } catch (...) {
        // Nothing is left that could tell the user; the event loop must go on.
    }
}
