/*
 * Fade-through-colour transition with an optional loading label. activate fades the cover in from
 * alpha 0 to 1, and a callback hung under that fade moves the phase from fading in to covered.
 * While covered, update counts down the label's delay and show time, animates trailing dots and
 * waits for resources. fadeOut then leaves the source, fades the cover out and hands the target to
 * the manager.
 */
#include "engine/scene/SceneTransitionFadeBlack.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/GameWindow.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Label.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierFunction.h"
#include "engine/scene/Sprite.h"
#include "platform/kernel32/kernel32.h"

namespace Kb2 {

SceneTransitionFadeBlack::SceneTransitionFadeBlack(const PropertyNode* description)
    : SceneTransition(description),
      m_label(nullptr),
      m_showDelay(DEFAULT_SHOW_DELAY),
      m_showTime(DEFAULT_SHOW_TIME),
      m_dotsTimer(0),
      m_wait(true),
      m_time(DEFAULT_TIME),
      m_phase(PHASE_FADING_IN)
{
    // The colour set here is the default; a "color" key replaces it with a packed value.
    setColorRgb(Color(1.0f, 0.0f, 0.0f, 0.0f));
    if (description) {
        if (description->hasChild("color"))
            setColorPacked(static_cast<uint32_t>(asInt(description->getProperty("color"))));
        if (description->hasChild("time"))
            m_time = asInt(description->getProperty("time"));
        if (description->hasChild("showtime"))
            m_showTime = asInt(description->getProperty("showtime"));
        if (description->hasChild("showdelay"))
            m_showDelay = asInt(description->getProperty("showdelay"));
        if (description->hasChild("wait"))
            m_wait = asBool(description->getProperty("wait"));
    }
    // The cover starts transparent until activate's fade and is sized to the game window when one
    // exists.
    setAlpha(0.0f);
    if (GameWindow* window = GameWindow::getInstance())
        setSize(static_cast<float>(window->getWidth()), static_cast<float>(window->getHeight()));
    // The cover is the outline filled with the colour.
    setUntextured(true);
}

BaseObject* SceneTransitionFadeBlack::create(AbstractProperty* description)
{
    return new SceneTransitionFadeBlack(asNode(description));
}

bool SceneTransitionFadeBlack::activate()
{
    Scene::activate();
    ModifierAlpha* fade = new ModifierAlpha(m_time, 0.0f, 1.0f);
    fade->setClient(this);
    AnimTree::addModifier(fade, modifierContainer());
    AnimTree::addModifier(new ModifierFunction(this, &SceneTransitionFadeBlack::coveredMethod, "covered"), fade);
    // The source stays visible beneath the cover while it fades in.
    if (Scene* scene = source())
        scene->setVisible(true);
    // "LOADING_LABEL" is searched below this node, and only a Label is taken. It becomes a direct
    // child of the transition, and its text is kept as the base for the dots.
    GameNode* label = findChild("LOADING_LABEL", true);
    if (label && label->isKindOf(Label::classInfo())) {
        m_label = static_cast<Sprite*>(label);
        m_label->setAlpha(0.0f);
        m_labelText = labelText(m_label);
        GameNode::addChild(m_label, this);
    }
    return false;
}

void SceneTransitionFadeBlack::coveredMethod(BaseObject* target, BaseObject*)
{
    if (target && target->isKindOf(SceneTransitionFadeBlack::classInfo())) {
        SceneTransitionFadeBlack* transition = static_cast<SceneTransitionFadeBlack*>(target);
        // Only a fading-in transition becomes covered, so a late callback cannot move the phase
        // back.
        if (transition->m_phase == PHASE_FADING_IN)
            transition->m_phase = PHASE_COVERED;
    }
}

void SceneTransitionFadeBlack::update(int32_t time)
{
    if (m_phase == PHASE_FADING_IN) {
        if (Scene* scene = source())
            scene->setVisible(true);
        return;
    }
    if (m_phase != PHASE_COVERED)
        return;
    if (m_label) {
        // A non-negative delay counts down. The update that first takes it below zero starts the
        // label fade-in and restores the base text.
        if (m_showDelay >= 0) {
            m_showDelay -= time;
            if (m_showDelay < 0) {
                m_label->addModifier(new ModifierAlpha(LABEL_FADE_IN_TIME, 0.0f, 1.0f));
                setLabelText(m_label, m_labelText);
            }
        }
        if (m_showDelay < 0) {
            m_showTime -= time;
            // The timer wraps at DOT_CYCLE, and the dot count is the timer divided by DOT_TIME.
            m_dotsTimer = (m_dotsTimer + time) % DOT_CYCLE;
            setLabelText(m_label, m_labelText + std::string(static_cast<size_t>(m_dotsTimer / DOT_TIME), '.'));
        }
    }
    // While loading continues, each update sleeps WAIT_SLEEP ms and returns; the label keeps
    // animating above.
    if (m_wait && resourcesPending()) {
        Sleep(WAIT_SLEEP);
        return;
    }
    // With a label, the fade-out also holds until its delay is over and its show time has run out.
    if (m_label && m_showDelay < 1 && m_showTime > 0)
        return;
    // The phase changes before fadeOut, so fadeOut runs only once.
    m_phase = PHASE_FADING_OUT;
    fadeOut();
}

void SceneTransitionFadeBlack::fadeOut()
{
    leaveSource();
    ModifierAlpha* fade = new ModifierAlpha(m_time, 1.0f, 0.0f);
    fade->setClient(this);
    AnimTree::addModifier(fade, modifierContainer());
    AnimTree::addModifier(new ModifierFunction(this, &SceneTransition::targetToNextMethod, "targetToNext"), fade);
    // The source is hidden and the target shown beneath the cover as it fades out.
    if (Scene* scene = source())
        scene->setVisible(false);
    if (Scene* scene = target())
        scene->setVisible(true);
    if (m_label)
        m_label->addModifier(new ModifierAlpha(m_time, m_label->alpha(), 0.0f));
}

std::string SceneTransitionFadeBlack::labelText(Sprite* label)
{
    // The cast relies on activate keeping only a Label.
    return static_cast<Label*>(label)->text().bytes();
}

void SceneTransitionFadeBlack::setLabelText(Sprite* label, const std::string& text)
{
    static_cast<Label*>(label)->setText(UTF8String(text));
}

} // namespace Kb2
