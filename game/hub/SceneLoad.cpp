/*
 * Runs the loading screen. On load it starts the menu music unless that stream is already playing,
 * removes the splash scene and its resource section, builds partner logos from a property file and
 * clips the progress bar to nothing. Each update then sleeps while the resource manager loads, and
 * clips the bar to the share loaded since the first update. Once all sections are loaded and
 * MINIMUM_TIME has passed, it adds a one-shot modifier that calls openMainMenu. The busy cursor is
 * held from loadComponents until loading ends, the scene is left or it is destroyed.
 */
#include "game/hub/SceneLoad.h"

#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/SystemServices.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/SoundManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Sprite.h"
#include "platform/kernel32/kernel32.h"

KB2_DEFINE_CLASS_RECORD(SceneLoad, "SceneLoad", &SceneVellumore5::classInfo())

const char* const SceneLoad::TYPE_NAME = "SceneLoad";

namespace {

const char* const PARTNERS_FILE = "properties/partners.xml";

} // namespace

SceneLoad::SceneLoad(const Kb2::PropertyNode* description)
    : SceneVellumore5(description), m_elapsed(0), m_finished(false), m_startProgress(-1.0f),
      m_progressBar(nullptr), m_barWidth(0.0f), m_barHeight(0.0f), m_busyCursor(BUSY_CURSOR, this)
{
}

SceneLoad::~SceneLoad()
{
    m_busyCursor.setActive(false);
}

Kb2::BaseObject* SceneLoad::create(Kb2::AbstractProperty* description)
{
    return new SceneLoad(Kb2::asNode(description));
}

// Measures progress from start: a start of 0.4 and a progress of 0.7 give 0.3 / 0.6 = 0.5. A start
// of 1 or more gives a full bar; results below 0 or not a number give 0, and results above 1 give
// 1.
float SceneLoad::barFraction(float start, float progress)
{
    if (1.0f - start <= 0.0f)
        return 1.0f;
    float fraction = (progress - start) / (1.0f - start);
    if (!(fraction > 0.0f))
        return 0.0f;
    return fraction > 1.0f ? 1.0f : fraction;
}

void SceneLoad::loadComponents()
{
    SceneVellumore5::loadComponents();
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    if (resources && sound && Kb2::SoundManager::isSoundAvailable()) {
        Kb2::ResourceObject* music = resources->getResource("Music_Menu_Loop", "music");
        Kb2::ResourceStream* resource = dynamic_cast<Kb2::ResourceStream*>(music);
        Kb2::SoundStream* stream = resource ? resource->stream() : nullptr;
        // Music already playing this stream is left alone so the loop does not restart; any other
        // music is stopped first.
        if (stream && sound->currentMusic() != stream) {
            if (sound->currentMusic())
                sound->stopMusic();
            sound->playStream(stream, MUSIC_MODE);
        }
    }
    if (resources)
        resources->removeSection("splash", false);
    if (Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance()) {
        if (Kb2::Scene* splash = scenes->findScene("SCENE_SPLASH"))
            scenes->removeScene(splash);
    }

    Kb2::SmartPtr<Kb2::PropertyStore> partners(new Kb2::PropertyStore(PARTNERS_FILE));
    // canLoad chooses between loading and diagnosing; only a loaded file with a "partners" child
    // builds components.
    if (Kb2::PropertyStore::canLoad(PARTNERS_FILE, partners.get())) {
        if (partners->load() && partners->hasChild("partners"))
            createComponents(*partners->getVector("partners"));
    } else {
        // A missing file shows no logos without a word; one that is there
        // but cannot be read is named.
        std::string detail;
        if (Kb2::PropertyStore::diagnoseLoad(PARTNERS_FILE, partners.get(), &detail) !=
            Kb2::PropertyStore::LOAD_FILE_MISSING)
            Kb2::debugPrintf("The file '%s' could not be read: %s; the loading scene shows no partner logos.\n",
                             PARTNERS_FILE, detail.c_str());
    }

    Kb2::GameNode* bar = findChild("PROGRESS_BAR", true);
    m_progressBar = bar && bar->isKindOf(Kb2::Sprite::classInfo()) ? static_cast<Kb2::Sprite*>(bar) : nullptr;
    // The size is read before clipBar(0.0f), so later clips scale from the whole bar.
    m_barWidth = m_progressBar ? m_progressBar->width() : 0.0f;
    m_barHeight = m_progressBar ? m_progressBar->height() : 0.0f;
    clipBar(0.0f);
    m_busyCursor.setActive(true);
}

void SceneLoad::setProgressClip(float x, float y, float width, float height)
{
    if (m_progressBar)
        m_progressBar->setClipRect(x, y, width, height);
}

void SceneLoad::clipBar(float fraction)
{
    if (!m_progressBar)
        return;
    // A sprite's polygon is its size and its clip: the whole bar's size is
    // the one it had before the first clip.
    setProgressClip(0.0f, 0.0f, m_barWidth * fraction, m_barHeight);
}

void SceneLoad::update(int32_t ms)
{
    SceneVellumore5::update(ms);
    // Once the menu is scheduled, nothing more happens, so the modifier is added only once.
    if (m_finished)
        return;
    m_elapsed += ms;
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    if (!resources)
        return;
    if (resources->sectionsLoaded()) {
        clipBar(1.0f);
        // With everything loaded but less than 3000 ms elapsed, the full bar stays shown and this
        // check repeats each frame.
        if (m_elapsed < MINIMUM_TIME)
            return;
        m_finished = true;
        m_busyCursor.setActive(false);
        Kb2::Modifier* open = new Kb2::ModifierMethod<SceneLoad>(&SceneLoad::openMainMenu);
        open->setClient(this);
        Kb2::AnimTree::addModifier(open, modifierContainer());
        return;
    }
    Sleep(LOADING_SLEEP);
    const float progress = resources->loadProgress();
    // The first loading frame records its progress as the start, so the bar begins empty however
    // much was loaded before.
    if (m_startProgress < 0.0f)
        m_startProgress = progress;
    clipBar(barFraction(m_startProgress, progress));
}

void SceneLoad::openMainMenu()
{
    // Without a scene manager nothing is switched and the loading scene stays.
    Kb2::SceneManager* scenes = Kb2::SceneManager::getInstance();
    if (!scenes)
        return;
    scenes->addScene("SCENE_SELECTION", std::string());
    scenes->setTransition("TRANSITION_DEFAULT");
    scenes->setNextScene(scenes->findScene("SCENE_SELECTION"));
}

void SceneLoad::deactivate()
{
    if (m_busyCursor.isActive())
        m_busyCursor.setActive(false);
    SceneVellumore5::deactivate();
}
