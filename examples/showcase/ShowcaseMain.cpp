// The showcase program: the engine's own application runs the manifest
// "properties/application.xml" of the showcase's data folder, with the
// showcase's scene and dialog known to the object factory.
// The exit status is 0 after an orderly run and 1 when the start failed.
#include "engine/app/AppTypeRegistrations.h"
#include "engine/app/Application.h"
#include "engine/core/ObjectFactory.h"
#include "examples/showcase/ShowcaseDialog.h"
#include "examples/showcase/ShowcaseScene.h"
#include "platform/kernel32/WinTypes.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Kb2::registerEngineTypes();
    Kb2::ObjectFactory& factory = *Kb2::ObjectFactory::get();
    factory.registerType(ShowcaseScene::TYPE_NAME, &ShowcaseScene::create);
    factory.registerType(ShowcaseDialog::TYPE_NAME, &ShowcaseDialog::create);
    Kb2::Application* application = new Kb2::Application("properties/application.xml");
    Kb2::Application::setInstance(application);
    application->run();
    bool started = application->hasRunMainLoop();
    Kb2::Application::releaseInstance();
    return started ? 0 : 1;
}
