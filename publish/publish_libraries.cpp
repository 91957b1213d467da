/*
 * Loads the publishing module from a folder found relative to the program, calls its entry
 * function and keeps the outcome, good or bad, for the rest of the run.
 */
#include "publish/publish_libraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

struct Loaded {
    const PublishLibraries* libraries = nullptr;
    QString error;
};

// The module's folder, from the program's (see publish/CMakeLists.txt).
QString moduleFolder() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral(PUBLISH_MODULE_FOLDER));
}

Loaded load() {
    QLibrary module(QDir(moduleFolder()).filePath(QStringLiteral(PUBLISH_MODULE_FILE)));
    if (!module.load())
        return {nullptr, module.errorString()};
    // The module stays loaded until the program ends.
    using Entry = const PublishLibraries* (*)();
    if (const auto entry = reinterpret_cast<Entry>(module.resolve(kPublishLibrariesEntry)))
        return {entry(), {}};
    return {nullptr, module.errorString()};
}

} // namespace

const PublishLibraries* publishLibraries(QString& error) {
    // A static local is initialised once while other threads wait, so a failed load is not tried
    // again.
    static const Loaded loaded = load();
    // Written on success too, which clears an older message.
    error = loaded.error;
    return loaded.libraries;
}
