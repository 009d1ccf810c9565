/*
 * Tries the plug-in's possible paths in turn and keeps the first root object that implements
 * DocumentPrinter. A failure is not remembered, so the next call tries every path again.
 */
#include "DocumentPrinter.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

using namespace Qt::StringLiterals;

namespace {
// Where the build puts the plug-in, then beside the program.
QStringList printerPluginCandidates()
{
    const QString file = QStringLiteral(BUS_PRINTING_PLUGIN_FILE);
    QStringList candidates{QStringLiteral(BUS_PRINTING_PLUGIN_DIR) + u'/' + file};
    // The program's folder is known only once the application object exists.
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath(file);
    return candidates;
}
} // namespace

DocumentPrinter *DocumentPrinter::instance(QString *error)
{
    static DocumentPrinter *loaded = nullptr;
    if (loaded)
        return loaded;
    QStringList reasons;
    for (const QString &path : printerPluginCandidates()) {
        // Never unloaded: the printer lives to the end of the process.
        QPluginLoader loader(path);
        QObject *plugin = loader.instance();
        // Matches on the interface id declared in the header; a plug-in that did not load is null
        // and fails the cast as well.
        if (auto *printer = qobject_cast<DocumentPrinter *>(plugin)) {
            loaded = printer;
            return loaded;
        }
        reasons << path + u": "_s + (plugin ? u"not a document printer"_s : loader.errorString());
    }
    if (error)
        *error = reasons.join(u"; "_s);
    return nullptr;
}
