// The program's start: the game's classes are registered, then the game's
// application runs the manifest "properties/application.xml".
// The exit status is 0 after an orderly run and 1 when the start failed.
#include "engine/app/AppTypeRegistrations.h"
#include "engine/app/Application.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/ObjectFactory.h"
#include "game/GameTypeRegistrations.h"
#include "game/Vellumore5Main.h"
#include "platform/kernel32/WinTypes.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Kb2::registerEngineTypes();
    registerGameTypes(*Kb2::ObjectFactory::get());
    Vellumore5Main* application = new Vellumore5Main();
    Kb2::Application::setInstance(application);
    application->run();
    // A run that ended because the window closed has its running flag
    // cleared too; a start that failed never reached the main loop.
    bool started = application->hasRunMainLoop();
    Kb2::Application::releaseInstance();
    return started ? 0 : 1;
}
