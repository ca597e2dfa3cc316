#include "host_program.h"

#include "printing/receipt_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>

namespace host {

void useCompiledModule(QQmlApplicationEngine &engine)
{
    // addImportPath puts the path first.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QQuickWindow *loadHiddenWindow(QQmlApplicationEngine &engine, const QUrl &root)
{
    // The root window declares itself visible; it is readied first and shown by the host.
    engine.setInitialProperties({{QStringLiteral("visible"), false}});
    engine.load(root);
    const QList<QObject *> roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}

int runWindow(QQmlApplicationEngine &engine, const QUrl &root, const std::function<void(QQuickWindow &)> &show,
              const std::function<void(const QString &)> &printError)
{
    QQuickWindow *window = loadHiddenWindow(engine, root);
    if (!window) {
        if (printError)
            printError(QString::fromLatin1(kNoViewLine));
        return kExitNoWindow;
    }
    show(*window);
    return QCoreApplication::exec();
}

void afterNextFrame(QQuickWindow &window, QObject *context, std::function<void()> callback)
{
    // frameSwapped comes from the render thread when there is one.
    QObject::connect(&window, &QQuickWindow::frameSwapped, context, std::move(callback),
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void reloadSystemFonts()
{
    // Qt has no public call for this. Registering and unregistering a font makes the database
    // drop its lists and caches; they are rebuilt from the system, with the application's fonts
    // registered again, on next use.
    const QString probe = QDir(QString::fromLatin1(ReceiptFonts::kDefaultAssetRoot))
                              .filePath(QString::fromLatin1(ReceiptFonts::kFamilies[0].regular));
    const int id = QFontDatabase::addApplicationFont(probe);
    if (id >= 0)
        QFontDatabase::removeApplicationFont(id);
}

} // namespace host
