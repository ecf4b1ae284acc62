/*
 * Defines one accessor per engine class record, plus a table of all of them. Each accessor builds
 * its record on first call as a function-local static and takes its bases' addresses by calling
 * their accessors. So a base is always built before any record that names it, whatever order the
 * definitions below are in. isKindOf compares records by address, so a class's record must only be
 * reached through its accessor; a second ClassInfo with the same name text would never match it.
 */
#include "engine/core/ClassRecords.h"

namespace Kb2 {
namespace ClassRecords {

// The name text is the macro argument made into a string, so the accessor and its record share one
// name. The bases keep the order given, which is the order isKindOf searches them. Under C++11 a
// local static is initialised exactly once even when several threads call at the same time, so
// start-up code, all() and every getClassInfo see the same object. A record with no bases gets a
// list holding only the terminating null.
#define KB2_RECORD(Name, ...) \
    const ClassInfo& Name() \
    { \
        static const ClassInfo record(#Name, {__VA_ARGS__}); \
        return record; \
    }

// These base lists form the tree that isKindOf walks depth-first from the first base. For example,
// isKindOf(Scene, Interface) goes Scene, Dialog, Sprite, GameNode, BaseObject (no bases, no
// match), back to Sprite's second base iRenderable, and then Interface, which matches. Interface,
// AbstractProperty, BaseObject, iHitMask, iMessageListener and AnchorPoint have no bases and end a
// search. A record with two bases, such as ImageDataBufferD3D, is a kind of whatever either chain
// reaches.
KB2_RECORD(Dialog, &Sprite(), &iInputListener())
KB2_RECORD(Sprite, &GameNode(), &iRenderable(), &GraphicsSettings(), &iClippable())
KB2_RECORD(GameNode, &BaseObject())
KB2_RECORD(GraphicsSettings, &Interface())
KB2_RECORD(ObjectFactory, &BaseObject())
KB2_RECORD(ModifierAlpha, &Modifier())
KB2_RECORD(Interface)
KB2_RECORD(AbstractProperty)
KB2_RECORD(PropertyValue, &AbstractProperty())
KB2_RECORD(PropertyNode, &AbstractProperty())
KB2_RECORD(PropertyVector, &AbstractProperty())
KB2_RECORD(PropertyStore, &PropertyNode())
KB2_RECORD(MemoryBuffer_t, &BaseObject())
KB2_RECORD(iGuiMethod, &Interface())
KB2_RECORD(ModifierFunction, &Modifier())
KB2_RECORD(iInputListener, &Interface())
KB2_RECORD(PolygonF, &BaseObject())
KB2_RECORD(Scene, &Dialog())
KB2_RECORD(SceneManager, &iTask())
KB2_RECORD(GameTree, &GameNode())
KB2_RECORD(LabelInput, &Sprite(), &iInputListener(), &iGuiMethod())
KB2_RECORD(PlayerManager, &BaseObject())
KB2_RECORD(Sound, &GameNode())
KB2_RECORD(ResourceManager, &BaseObject())
KB2_RECORD(SoundManager, &BaseObject(), &iMessageListener())
KB2_RECORD(ModifierDelay, &Modifier())
KB2_RECORD(MessageData, &BaseObject())
KB2_RECORD(Message, &BaseObject())
KB2_RECORD(GameSettings, &BaseObject())
KB2_RECORD(SettingsManager, &BaseObject(), &iMessageListener())
KB2_RECORD(Switch, &Button())
KB2_RECORD(Slider, &Sprite(), &iInputListener(), &iGuiMethod())
KB2_RECORD(BaseObject)
KB2_RECORD(Application, &BaseObject())
KB2_RECORD(ResourceFont, &ResourceObject())
KB2_RECORD(ResourceImage, &ResourceObject())
KB2_RECORD(ResourceParticle, &ResourceObject())
KB2_RECORD(ResourceSound, &ResourceObject())
KB2_RECORD(ResourceStream, &ResourceObject())
KB2_RECORD(SceneTransitionAlpha, &SceneTransition())
KB2_RECORD(SceneTransitionFadeBlack, &SceneTransition())
KB2_RECORD(ButtonURL, &Button())
KB2_RECORD(LabelStyle, &Sprite())
KB2_RECORD(Blueprint, &BaseObject())
KB2_RECORD(Lua, &BaseObject())
KB2_RECORD(HighScoreEntry, &BaseObject())
KB2_RECORD(HighScoreTable, &BaseObject())
KB2_RECORD(HighScoreManager, &BaseObject())
KB2_RECORD(AbstractPlayer, &BaseObject())
KB2_RECORD(Label, &Sprite())
KB2_RECORD(Renderer, &BaseObject(), &iMessageListener())
KB2_RECORD(iHitMask)
KB2_RECORD(Modifier, &BaseObject())
KB2_RECORD(Button, &Sprite(), &iInputListener(), &iGuiMethod())
KB2_RECORD(Graphics, &BaseObject(), &GraphicsSettings())
KB2_RECORD(AnimTree, &ModifierContainer())
KB2_RECORD(SoundNode, &GameNode())
KB2_RECORD(ModifierContainer, &Modifier())
KB2_RECORD(ModifierScale, &ModifierFraction())
KB2_RECORD(ModifierBlink, &Modifier())
KB2_RECORD(OnlineHighscoreTask, &HighScoreTable())
KB2_RECORD(OnlineHighscoreInfo, &OnlineHighscoreTask())
KB2_RECORD(OnlineHighscoreRange, &OnlineHighscoreTask())
KB2_RECORD(OnlineHighscoreSubmit, &OnlineHighscoreTask())
KB2_RECORD(ModifierLocationLine, &ModifierLocation())
KB2_RECORD(iMessageListener)
KB2_RECORD(MessageHandler, &BaseObject())
KB2_RECORD(ModifierFrame, &Modifier())
KB2_RECORD(ModifierVisible, &Modifier())
KB2_RECORD(AnchorPoint)
KB2_RECORD(SceneTransition, &Scene())
KB2_RECORD(ModifierRelinkNode, &Modifier())
KB2_RECORD(ModifierSkew, &Modifier())
KB2_RECORD(ModifierSound, &Modifier())
KB2_RECORD(iRenderTarget, &Interface())
KB2_RECORD(Image, &BaseObject())
KB2_RECORD(ModifierRotation, &Modifier())
KB2_RECORD(iClippable, &Interface())
KB2_RECORD(iRenderable, &Interface())
KB2_RECORD(ModifierLuaFunction, &Modifier())
KB2_RECORD(ModifierLuaSendCommand, &Modifier())
KB2_RECORD(GameWindowWin32, &GameWindow())
KB2_RECORD(ModifierFraction, &Modifier())
KB2_RECORD(ModifierFractionFunc, &ModifierFraction())
KB2_RECORD(FileArchive, &BaseObject())
KB2_RECORD(InputHandler, &iTask())
KB2_RECORD(iTask, &BaseObject())
KB2_RECORD(ResourceSection, &BaseObject())
KB2_RECORD(ResourceManagerWin32, &ResourceManager())
KB2_RECORD(RendererD3D, &Renderer())
KB2_RECORD(GameWindow, &BaseObject())
KB2_RECORD(ToolTipLabel, &Label())
KB2_RECORD(Tooltip, &iTask(), &iInputListener())
KB2_RECORD(ImageManager, &iTask())
KB2_RECORD(BasicProperties, &BaseObject())
KB2_RECORD(TaskManager, &BaseObject())
KB2_RECORD(TaskTickUpdate, &iTask())
KB2_RECORD(TaskPurge, &iTask())
KB2_RECORD(TaskRender, &iTask())
KB2_RECORD(ParticleManager, &BaseObject())
KB2_RECORD(TaskmanagerTimed, &TaskManager())
KB2_RECORD(CheatInfo, &BaseObject())
KB2_RECORD(CheatManager, &BaseObject())
KB2_RECORD(ResourceObject, &BaseObject())
KB2_RECORD(FontLayer, &BaseObject())
KB2_RECORD(FontBitmap, &Font())
KB2_RECORD(iImageLoader, &BaseObject())
KB2_RECORD(Mask, &ResourceObject())
KB2_RECORD(ParticleLibrary, &BaseObject())
KB2_RECORD(SoundStream, &BaseObject())
KB2_RECORD(Font, &BaseObject())
KB2_RECORD(ModifierLocation, &ModifierFraction())
KB2_RECORD(MouseMessageData, &MessageData())
KB2_RECORD(KeyboardMessageData, &MessageData())
KB2_RECORD(ScrollMessageData, &MessageData())
KB2_RECORD(ImageDataBufferD3D, &BufferD3D(), &ImageDataD3D())
KB2_RECORD(ImageData, &BaseObject())
KB2_RECORD(BufferD3D, &iRenderTarget())
KB2_RECORD(VertexBufferD3D, &VertexBuffer())
KB2_RECORD(IndexBufferD3D, &IndexBuffer())
KB2_RECORD(VertexDeclarationD3D, &BaseObject())
KB2_RECORD(ImageDataD3D, &ImageData())
KB2_RECORD(ParticleVertexBuffer, &BaseObject())
KB2_RECORD(ParticleIndexBuffer, &BaseObject())
KB2_RECORD(ParticleImageData, &BaseObject())
KB2_RECORD(ParticleDevice, &BaseObject())
KB2_RECORD(FormatNewLine, &StyleFormat())
KB2_RECORD(FormatFont, &StyleFormat())
KB2_RECORD(FormatColor, &StyleFormat())
KB2_RECORD(FormatImage, &StyleFormat())
KB2_RECORD(FormatWrapStyle, &StyleFormat())
KB2_RECORD(FormatAlignV, &StyleFormat())
KB2_RECORD(FormatAlignH, &StyleFormat())
KB2_RECORD(FormatTab, &StyleFormat())
KB2_RECORD(FormatWidth, &StyleFormat())
KB2_RECORD(VertexBuffer, &BaseObject())
KB2_RECORD(IndexBuffer, &BaseObject())
KB2_RECORD(StyleFormat, &BaseObject())

// Message data kinds told apart by their records.
KB2_RECORD(DragDropMessageData, &MessageData())
KB2_RECORD(TemplateMessageData, &MessageData())

#undef KB2_RECORD

const std::vector<const ClassInfo*>& all()
{
    // Calling every accessor here builds each record, and through it each base, once. The vector
    // keeps their addresses in the order listed, which is the order all() reports. A record
    // defined above but left out of this list is still built on first use, but all() does not
    // return it. The vector is itself a local static, so this list is only evaluated on the first
    // call.
    static const std::vector<const ClassInfo*> records = {
        &Dialog(), &Sprite(), &GameNode(), &GraphicsSettings(),
        &ObjectFactory(), &ModifierAlpha(), &Interface(), &AbstractProperty(),
        &PropertyValue(), &PropertyNode(), &PropertyVector(), &PropertyStore(),
        &MemoryBuffer_t(), &iGuiMethod(), &ModifierFunction(), &iInputListener(),
        &PolygonF(), &Scene(), &SceneManager(), &GameTree(),
        &LabelInput(), &PlayerManager(), &Sound(), &ResourceManager(),
        &SoundManager(), &ModifierDelay(), &MessageData(), &Message(),
        &GameSettings(), &SettingsManager(), &Switch(), &Slider(),
        &BaseObject(), &Application(), &ResourceFont(), &ResourceImage(),
        &ResourceParticle(), &ResourceSound(), &ResourceStream(), &SceneTransitionAlpha(),
        &SceneTransitionFadeBlack(), &ButtonURL(), &LabelStyle(), &Blueprint(),
        &Lua(), &HighScoreEntry(), &HighScoreTable(), &HighScoreManager(),
        &AbstractPlayer(), &Label(), &Renderer(), &iHitMask(),
        &Modifier(), &Button(), &Graphics(), &AnimTree(),
        &SoundNode(), &ModifierContainer(), &ModifierScale(), &ModifierBlink(),
        &OnlineHighscoreTask(), &OnlineHighscoreInfo(), &OnlineHighscoreRange(), &OnlineHighscoreSubmit(),
        &ModifierLocationLine(), &iMessageListener(), &MessageHandler(), &ModifierFrame(),
        &ModifierVisible(), &AnchorPoint(), &SceneTransition(), &ModifierRelinkNode(),
        &ModifierSkew(), &ModifierSound(), &iRenderTarget(), &Image(),
        &ModifierRotation(), &iClippable(), &iRenderable(), &ModifierLuaFunction(),
        &ModifierLuaSendCommand(), &GameWindowWin32(), &ModifierFraction(), &ModifierFractionFunc(),
        &FileArchive(), &InputHandler(), &iTask(), &ResourceSection(),
        &ResourceManagerWin32(), &RendererD3D(), &GameWindow(), &ToolTipLabel(),
        &Tooltip(), &ImageManager(), &BasicProperties(), &TaskManager(),
        &TaskTickUpdate(), &TaskPurge(), &TaskRender(), &ParticleManager(),
        &TaskmanagerTimed(), &CheatInfo(), &CheatManager(), &ResourceObject(),
        &FontLayer(), &FontBitmap(), &iImageLoader(), &Mask(),
        &ParticleLibrary(), &SoundStream(), &Font(), &ModifierLocation(),
        &MouseMessageData(), &KeyboardMessageData(), &ScrollMessageData(), &ImageDataBufferD3D(),
        &ImageData(), &BufferD3D(), &VertexBufferD3D(), &IndexBufferD3D(),
        &VertexDeclarationD3D(), &ImageDataD3D(), &ParticleVertexBuffer(), &ParticleIndexBuffer(),
        &ParticleImageData(), &ParticleDevice(), &FormatNewLine(), &FormatFont(),
        &FormatColor(), &FormatImage(), &FormatWrapStyle(), &FormatAlignV(),
        &FormatAlignH(), &FormatTab(), &FormatWidth(), &VertexBuffer(),
        &IndexBuffer(), &StyleFormat(), &DragDropMessageData(), &TemplateMessageData(),
    };
    // The vector is const and built once, so every call returns the same vector with the same
    // addresses in the same order; callers may keep the reference.
    return records;
}

namespace {
// Builds every record before the program's entry point runs.
const bool s_recordsBuilt = !all().empty();
}

} // namespace ClassRecords
} // namespace Kb2
