/*
 * Loads an optional plugin at run time and keeps the controller it returns. start() finds the
 * file, loads it and resolves two functions, and only then fills the single process-wide State.
 * hasController() and checkForUpdates() read that State, so before a successful start they report
 * nothing and do nothing.
 */
#include "app/platform/Updates.h"

#include "core/notifications/Sandbox.h"
#include "core/support/Log.h"
#include "core/support/ThreadChecker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace Updates {

namespace {

using StartFunction = void* (*)(int);
using CheckFunction = void (*)(void*);

struct State {
    QLibrary* library = nullptr; // never unloaded: the controller's code lives in it
    void* controller = nullptr;
    CheckFunction check = nullptr;
};

State& state()
{
    [[maybe_unused]] static const ThreadChecker stateThread;
    SORVANE_CHECK_THREAD(stateThread);
    static State s;
    return s;
}

} // namespace

void start()
{
    start(QCoreApplication::applicationDirPath());
}

void start(const QString& folder)
{
    State& s = state();
    if (s.controller || Sandbox::isActive())
        return;
    // QDir takes an empty path as the working directory, so without this test the plugin would be
    // looked for there.
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(QString::fromLatin1(kLibraryName));
    if (!QFileInfo(path).isFile())
        return; // not shipped: quietly without updates
    auto* library = new QLibrary(path);
    if (!library->load()) {
        // The error text belongs to the library object, so it is logged before the delete.
        Log::write("updates: the update framework did not load: " + library->errorString().toStdString());
        delete library;
        return;
    }
    auto startFunction = reinterpret_cast<StartFunction>(library->resolve(kStartSymbol));
    auto checkFunction = reinterpret_cast<CheckFunction>(library->resolve(kCheckSymbol));
    // Both functions are required before either is called: a plugin lacking one has not been
    // started and can still be unloaded.
    if (!startFunction || !checkFunction) {
        Log::write("updates: the update controller was not found");
        library->unload();
        delete library;
        return;
    }
    // From here the library stays loaded, even when the start function returns null.
    s.library = library;
    s.controller = startFunction(1);
    s.check = checkFunction;
    Log::write(s.controller ? "updates: the update framework started" : "updates: the update framework did not start");
}

bool hasController()
{
    return state().controller != nullptr;
}

void checkForUpdates()
{
    const State& s = state();
    if (s.controller && s.check)
        s.check(s.controller);
}

} // namespace Updates
