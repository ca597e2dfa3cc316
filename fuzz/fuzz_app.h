#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

// The Qt application object some readers need (event loops, fonts), made once per fuzz run.
template<typename App = QCoreApplication>
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never deleted: at exit Qt's own globals are gone before any destructor of ours would run.
    new App(argc, argv);
}
