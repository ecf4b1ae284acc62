/*
 * Shows a title card between scenes. The transition sprite first fades in over the source scene;
 * after a wait, a panel with an optional picture copy, the title, a second text and an ornament
 * fades in. Once the loaded check passes, a click label and the click cursor appear. m_State goes
 * from FADING_IN to SHOWING when the fade-in's function modifier fires, and to FINISHING once a
 * click has come and loading is done; finish then fades out and hands over to the target. activate
 * reads the picture and texts, so the setters must be called before it.
 */
#include "game/hub/SceneTransitionTitle.h"

#include "engine/core/BasicProperties.h"
#include "engine/core/Color.h"
#include "engine/core/GameWindow.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceFont.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Label.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierFunction.h"
#include "engine/scene/Sprite.h"

KB2_DEFINE_CLASS_RECORD(SceneTransitionTitle, "SceneTransitionTitle", &Kb2::SceneTransition::classInfo())

const char* const SceneTransitionTitle::TYPE_NAME = "SceneTransitionTitle";

SceneTransitionTitle::SceneTransitionTitle(const Kb2::PropertyNode* description)
    : Kb2::SceneTransition(description), m_FirstWait(FIRST_WAIT), m_SecondWait(SECOND_WAIT), m_FadeTime(FADE_TIME),
      m_State(FADING_IN), m_ContinueRequested(false), m_SectionsLoaded(false), m_ContentsShown(false),
      m_ClickCursor(2, this)
{
    // Starts transparent and window-sized, so the fade-in in activate brings it over the whole
    // window.
    setColorRgb(Kb2::Color(1.0f, 0.0f, 0.0f, 0.0f));
    setAlpha(0.0f);
    setUntextured(true);
    if (Kb2::GameWindow* window = Kb2::GameWindow::getInstance())
        setSize(static_cast<float>(window->getWidth()), static_cast<float>(window->getHeight()));
}

SceneTransitionTitle::~SceneTransitionTitle()
{
    // Turns the cursor off even if finish never ran.
    m_ClickCursor.setActive(false);
}

Kb2::BaseObject* SceneTransitionTitle::create(Kb2::AbstractProperty* description)
{
    return new SceneTransitionTitle(Kb2::asNode(description));
}

void SceneTransitionTitle::setPicture(Kb2::Sprite* picture)
{
    // Not shown directly; activate adds a copy of it to the panel.
    m_Picture = picture;
}

void SceneTransitionTitle::setTitle(const Kb2::UTF8String& title)
{
    m_Title = title;
}

void SceneTransitionTitle::setSecondText(const Kb2::UTF8String& text)
{
    m_SecondText = text;
}

Kb2::Label* SceneTransitionTitle::makeLabel(float y, const Kb2::UTF8String& text)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::ResourceFont* font =
        dynamic_cast<Kb2::ResourceFont*>(resources ? resources->getResource("FontGeom", "default") : nullptr);
    const float w = width();
    Kb2::Label* label =
        new Kb2::Label(font ? font->getFont() : nullptr, w * 0.5f, y, w - 200.0f, 0.0f, Kb2::Label::WRAP_WORDWRAP);
    label->setAlignment(Kb2::Label::ALIGN_CENTER);
    // Held by its centre, like everything on the panel.
    label->setAnchorPointKind(4);
    label->setText(text);
    Kb2::GameNode::addChild(label, m_Panel.get());
    return label;
}

bool SceneTransitionTitle::activate()
{
    Kb2::SceneTransition::activate();
    // The fade-in runs first, and onShown is chained to fire when it has finished.
    Kb2::ModifierAlpha* fade = new Kb2::ModifierAlpha(m_FadeTime, 0.0f, 1.0f);
    fade->setClient(this);
    Kb2::AnimTree::addModifier(fade, modifierContainer());
    Kb2::AnimTree::addModifier(new Kb2::ModifierFunction(this, &SceneTransitionTitle::onShownMethod, "onShown"), fade);
    // Keeps the source scene visible under the card while it fades in.
    if (Kb2::Scene* scene = source())
        scene->setVisible(true);

    // An image-less sprite at alpha 0 that holds all the card's contents at heights 105, 180, 300,
    // 400 and 550; update and finish fade it.
    m_Panel = new Kb2::Sprite(0.0f, 0.0f, nullptr);
    m_Panel->setAlpha(0.0f);
    Kb2::GameNode::addChild(m_Panel.get(), this);
    const float w = width();
    if (m_Picture) {
        m_PictureCopy = new Kb2::Sprite(*m_Picture);
        m_PictureCopy->setAnchorPointKind(4);
        m_PictureCopy->setPosition(w * 0.5f, 105.0f);
        Kb2::GameNode::addChild(m_PictureCopy.get(), m_Panel.get());
    }
    m_TitleLabel = makeLabel(180.0f, m_Title);
    m_SecondLabel = makeLabel(300.0f, m_SecondText);
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::SmartPtr<Kb2::Image> ornament =
        resources ? resources->getImage("iTransitionOrnament", "default") : Kb2::SmartPtr<Kb2::Image>();
    m_Ornament = new Kb2::Sprite(w * 0.5f, 400.0f, ornament.get());
    m_Ornament->setAnchorPointKind(4);
    Kb2::GameNode::addChild(m_Ornament.get(), m_Panel.get());
    Kb2::BasicProperties* texts = Kb2::BasicProperties::getInstance();
    m_ClickLabel = makeLabel(550.0f, Kb2::UTF8String(texts ? texts->getText("CLICK_TO_CONTINUE") : std::string()));
    // Scaled about its anchor, the middle of its text.
    m_ClickLabel->setScale(CLICK_SCALE);
    // Hidden, and the cursor off, until the wait after the contents has passed and loading is
    // done.
    m_ClickLabel->setVisible(false);
    if (m_ClickCursor.isActive())
        m_ClickCursor.setActive(false);
    return false;
}

void SceneTransitionTitle::onShownMethod(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    if (target && target->isKindOf(SceneTransitionTitle::classInfo()))
        static_cast<SceneTransitionTitle*>(target)->onShown();
}

void SceneTransitionTitle::onShown()
{
    // Only moves out of FADING_IN, so a late call cannot undo FINISHING.
    if (m_State == FADING_IN)
        m_State = SHOWING;
}

bool SceneTransitionTitle::loaded()
{
    return !resourcesPending();
}

void SceneTransitionTitle::update(int32_t time)
{
    // Repeated each frame while fading in, so the source stays visible behind the card.
    if (m_State == FADING_IN) {
        if (Kb2::Scene* scene = source())
            scene->setVisible(true);
    }
    // In FINISHING, update does nothing, so finish runs only once.
    if (m_State != SHOWING)
        return;
    if (!m_ContentsShown) {
        m_FirstWait -= time;
        if (m_FirstWait <= 0) {
            // Once only, even when the wait ends exactly at 0.
            m_ContentsShown = true;
            if (m_Panel)
                m_Panel->addModifier(new Kb2::ModifierAlpha(CONTENT_FADE, 0.0f, 1.0f));
        }
    } else {
        // Counts down only after the contents appear. The click label therefore shows no earlier
        // than the two waits after SHOWING, and from then on loaded() is polled every frame until
        // it is true.
        m_SecondWait -= time;
        if (m_SecondWait <= 0 && !m_SectionsLoaded) {
            m_SectionsLoaded = loaded();
            if (m_SectionsLoaded) {
                m_ClickCursor.setActive(true);
                if (m_ClickLabel) {
                    m_ClickLabel->setVisible(true);
                    m_ClickLabel->addModifier(new Kb2::ModifierAlpha(CONTENT_FADE, 0.0f, 1.0f));
                }
            }
        }
    }
    // A click before the label shows still ends the card, but only once loading is done.
    if (!m_ContinueRequested)
        return;
    if (!m_SectionsLoaded) {
        m_SectionsLoaded = loaded();
        if (!m_SectionsLoaded)
            return;
    }
    m_State = FINISHING;
    finish();
}

bool SceneTransitionTitle::onMouseDown(Kb2::MouseMessageData*)
{
    // The second click of the double click that launched the round comes
    // while the card fades in: it must not take the card away unseen.
    if (m_State != FADING_IN)
        m_ContinueRequested = true;
    return true;
}

void SceneTransitionTitle::finish()
{
    m_ClickCursor.setActive(false);
    // Leaves the source before the fade-out; targetToNextMethod is chained to run when that fade
    // ends.
    leaveSource();
    Kb2::ModifierAlpha* fade = new Kb2::ModifierAlpha(m_FadeTime, 1.0f, 0.0f);
    fade->setClient(this);
    Kb2::AnimTree::addModifier(fade, modifierContainer());
    Kb2::AnimTree::addModifier(
        new Kb2::ModifierFunction(this, &Kb2::SceneTransition::targetToNextMethod, "targetToNext"), fade);
    // The source is hidden and the target shown at once, under the fading card.
    if (Kb2::Scene* scene = source())
        scene->setVisible(false);
    if (Kb2::Scene* scene = target())
        scene->setVisible(true);
    if (m_Panel)
        m_Panel->addModifier(new Kb2::ModifierAlpha(m_FadeTime, m_Panel->alpha(), 0.0f));
}
