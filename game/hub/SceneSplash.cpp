/*
 * Plays the start-up splash as a chain of animation steps while the "preloading" section loads,
 * then hands over to the loading scene. loadComponents adds a full-screen cover sprite, reads the
 * optional timing from the branding file and runs the first step. Each nextStep appends delays and
 * alpha fades to the scene's modifier container through chain. Unless the sequence is over, the
 * step ends with a function modifier that calls showNextStep again. update waits until the
 * sequence is over and preloading is done, then switches once, guarded by m_switched.
 */
#include "game/hub/SceneSplash.h"

#include <cmath>

#include "engine/core/PropertyTyping.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"
#include "engine/media/ResourceImage.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/core/Color.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ModifierFunction.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Sprite.h"
#include "game/hub/SplashPicture.h"

KB2_DEFINE_CLASS_RECORD(SceneSplash, "SceneSplash", &Kb2::Scene::classInfo())

const char* const SceneSplash::TYPE_NAME = "SceneSplash";

namespace {

const char* const BRANDING_FILE = "splash/branding.xml";
const char* const PRELOADING = "preloading";

// Adds the modifier under the one before it, so it starts when that one
// has finished; it becomes the one before the next.
void chain(Kb2::Modifier*& previous, Kb2::Modifier* modifier, Kb2::GameNode* client)
{
    // A null client leaves the modifier's client unset; the delays and the function modifier pass
    // null.
    if (client)
        modifier->setClient(client);
    // If addModifier fails, previous stays, so the next modifier is chained after the last one
    // that was added.
    if (Kb2::AnimTree::addModifier(modifier, previous))
        previous = modifier;
}

} // namespace

// m_picturesShown starts at 0, so the first picture step looks for "splash1".
SceneSplash::SceneSplash(const Kb2::PropertyNode* description)
    : Kb2::Scene(description), m_showBranding(true), m_sequenceFinished(false), m_switched(false),
      m_displayTime(DEFAULT_DISPLAY_TIME), m_fadeTime(DEFAULT_FADE_TIME), m_picturesShown(0), m_cover(nullptr)
{
}

SceneSplash::~SceneSplash() = default;

Kb2::BaseObject* SceneSplash::create(Kb2::AbstractProperty* description)
{
    return new SceneSplash(Kb2::asNode(description));
}

int32_t SceneSplash::centredX(int32_t width)
{
    // Half the leftover width, floored. Example: width 640 gives (800 - 640) * 0.5 = 80; width 801
    // gives floor(-0.5) = -1, so a wider picture starts left of the screen.
    return static_cast<int32_t>(std::floor((SCREEN_WIDTH - width) * 0.5));
}

int32_t SceneSplash::centredY(int32_t height)
{
    return static_cast<int32_t>(std::floor((SCREEN_HEIGHT - height) * 0.5));
}

std::string SceneSplash::pictureFile(int32_t number)
{
    // The ".jpg" file wins when both exist.
    const std::string stem = "splash/splash" + Kb2::intToString(number);
    if (Kb2::fileExists(stem + ".jpg"))
        return stem + ".jpg";
    if (Kb2::fileExists(stem + ".png"))
        return stem + ".png";
    return std::string();
}

void SceneSplash::loadComponents()
{
    Kb2::Scene::loadComponents();
    // A full-screen untextured sprite added as a component; m_cover keeps a plain pointer to it.
    Kb2::Sprite* cover = new Kb2::Sprite(0.0f, 0.0f, static_cast<float>(SCREEN_WIDTH),
                                         static_cast<float>(SCREEN_HEIGHT));
    cover->setColorRgb(Kb2::Color(0xFF000000u));
    cover->setUntextured(true);
    addComponent(cover, true);
    m_cover = cover;
    readBranding();
    // The first step runs at once; later steps are started by their own function modifiers.
    showNextStep(this, nullptr);
}

void SceneSplash::readBranding()
{
    Kb2::SmartPtr<Kb2::PropertyStore> branding(new Kb2::PropertyStore(BRANDING_FILE));
    if (!Kb2::PropertyStore::canLoad(BRANDING_FILE, branding.get())) {
        // A missing file keeps the usual timing without a word; one that is
        // there but cannot be read is named.
        std::string detail;
        if (Kb2::PropertyStore::diagnoseLoad(BRANDING_FILE, branding.get(), &detail) !=
            Kb2::PropertyStore::LOAD_FILE_MISSING)
            Kb2::debugPrintf("The file '%s' could not be read: %s; the splash keeps its usual timing.\n",
                             BRANDING_FILE, detail.c_str());
        return;
    }
    // A file that is there but fails to load is skipped without a message, keeping the defaults.
    if (!branding->load())
        return;
    if (branding->hasChild("SPLASH_FADE_TIME"))
        m_fadeTime = Kb2::stringToInt(Kb2::asString(branding->getProperty("SPLASH_FADE_TIME")));
    if (branding->hasChild("SPLASH_DISPLAY_TIME"))
        m_displayTime = Kb2::stringToInt(Kb2::asString(branding->getProperty("SPLASH_DISPLAY_TIME")));
    if (branding->hasChild("SHOW_BRACKWATER_ANIMATION")) {
        const std::string show = Kb2::asString(branding->getProperty("SHOW_BRACKWATER_ANIMATION"));
        // Example: "false" or an empty value turns the branding off, while "0" or "no" leaves it
        // on.
        m_showBranding = !show.empty() && show != "false";
    }
}

void SceneSplash::showNextStep(Kb2::BaseObject* scene, Kb2::BaseObject*)
{
    if (scene && scene->isKindOf(classInfo()))
        static_cast<SceneSplash*>(scene)->nextStep();
}

void SceneSplash::nextStep()
{
    // The first modifier of each step is added to the container itself.
    Kb2::Modifier* previous = modifierContainer();
    Kb2::SmartPtr<Kb2::Image> picture;
    // The first picture was most often loaded on a thread beside the
    // start-up; it is taken over here. A picture that does not load ends
    // the sequence as a missing one does.
    const std::string file = pictureFile(m_picturesShown + 1);
    if (!file.empty()) {
        Kb2::SmartPtr<Kb2::ResourceImage> resource = SplashPicture::takeDecodedAhead(file);
        if (!resource) {
            resource = new Kb2::ResourceImage(file, std::string(), 1);
            resource->load();
        }
        // Only the status tested here lets the picture be used; any other leaves picture null,
        // which ends the sequence as a missing file does.
        if (resource->getStatus() == -1)
            picture = resource->firstImage();
    }

    // Only the first step can enter here. The cover is made fully transparent for displayTime +
    // 400 ms (2100 ms with the defaults), then faded in over the fade time, but only when a
    // picture follows.
    if (m_showBranding) {
        if (m_cover)
            m_cover->setAlpha(0.0f);
        chain(previous, new Kb2::ModifierDelay(m_displayTime + BRANDING_EXTRA_TIME), nullptr);
        if (picture && m_cover)
            chain(previous, new Kb2::ModifierAlpha(m_fadeTime, 0.0f, 1.0f), m_cover);
    }

    if (picture) {
        // Added after the cover, so it is drawn above it. Each picture takes fade in, hold and
        // fade out: 500 + 1700 + 500 = 2700 ms with the defaults.
        Kb2::Sprite* sprite = new Kb2::Sprite(0.0f, 0.0f, picture.get());
        sprite->setPosition(static_cast<float>(centredX(sprite->frameWidth())),
                            static_cast<float>(centredY(sprite->frameHeight())));
        sprite->setAlpha(0.0f);
        chain(previous, new Kb2::ModifierAlpha(m_fadeTime, 0.0f, 1.0f), sprite);
        chain(previous, new Kb2::ModifierDelay(m_displayTime), sprite);
        Kb2::Modifier* fadeOut = new Kb2::ModifierAlpha(m_fadeTime, 1.0f, 0.0f);
        fadeOut->addOptions(Kb2::Modifier::OPTION_CLIENT_OBSOLETE);
        chain(previous, fadeOut, sprite);
        addComponent(sprite, true);
        ++m_picturesShown;
    }

    // The sequence ends at the first step with neither branding nor a picture. Example: branding
    // on and one picture gives steps for the branding and splash1, then a third step that finds no
    // splash2 and finishes. Branding off and no pictures finishes on the first step.
    m_sequenceFinished = !m_showBranding && !picture;
    m_showBranding = false;
    if (!m_sequenceFinished)
        chain(previous, new Kb2::ModifierFunction(this, &SceneSplash::showNextStep, "Splash next step"), nullptr);
}

void SceneSplash::update(int32_t ms)
{
    Kb2::Scene::update(ms);
    // Nothing happens until the sequence is over, and nothing happens again after the one switch.
    if (!m_sequenceFinished || m_switched)
        return;
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (resources && resources->loadSection(PRELOADING)) {
        // Still loading: the splash stays, and asks again next frame. A run
        // under the fixed frame clock waits for the load here instead, so
        // that the loading scene and the main menu (and its animations)
        // start at the same frame however fast the loader reads.
        if (!resources->waitUnderFrameClock() || resources->loadSection(PRELOADING))
            return;
    }
    // Set before switching, so a frame that runs during the transition cannot queue the loading
    // scene twice.
    m_switched = true;
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance()) {
        scenes->setTransition("TRANSITION_SPLASH");
        scenes->setNextScene(scenes->findScene("SCENE_LOAD"));
    }
}

bool SceneSplash::confirmQuit()
{
    return false;
}
