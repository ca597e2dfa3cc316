#pragma once

#include <QString>
#include <functional>

class QObject;
class QQmlApplicationEngine;
class QQuickWindow;
class QUrl;

// The run of the tiloma_epos program around its one window, the same on every system.
namespace host {

inline constexpr int kExitClosed = 0;   // the window was closed and the event loop ended
inline constexpr int kExitNoWindow = 1; // the window (or the view in it) could not be created
inline constexpr char kNoViewLine[] = "Failed to create view controller.";

// Puts the QML module compiled into the application ahead of every import folder, so that no
// folder on disk (beside the program, or named by the environment) can stand in for it.
void useCompiledModule(QQmlApplicationEngine &engine);

// Loads the root screen with its window hidden. Returns the window; none when the QML fails or
// its root object is not a window.
QQuickWindow *loadHiddenWindow(QQmlApplicationEngine &engine, const QUrl &root);

// Loads the root screen, hands its hidden window to show, which readies it and makes it visible,
// and runs the event loop until the window is closed: kExitClosed. Without a window, kNoViewLine
// goes to printError and the result is kExitNoWindow, with no event loop.
int runWindow(QQmlApplicationEngine &engine, const QUrl &root, const std::function<void(QQuickWindow &)> &show,
              const std::function<void(const QString &)> &printError);

// Runs callback once, on the context's thread, after the window's next frame has been drawn;
// never once the context is gone.
void afterNextFrame(QQuickWindow &window, QObject *context, std::function<void()> callback);

// Has the font database read the system's fonts again (they were installed or removed while the
// program runs); the application's own fonts stay registered. Not while a window draws: a shown
// window asks through FontReload.
void reloadSystemFonts();

} // namespace host
