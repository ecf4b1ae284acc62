// The engine's class records: one accessor per class, each building its
// record on first use (the whole table is also built at start-up). A class
// hooks its getClassInfo to its record with KB2_CLASS_RECORD(Name).
#pragma once

#include <vector>

#include "engine/core/ClassInfo.h"

namespace Kb2 {
namespace ClassRecords {

// Dialog has Sprite then iInputListener as bases, so a search finds GameNode, BaseObject and
// Interface through Sprite before it tries iInputListener.
const ClassInfo& Dialog();
const ClassInfo& Sprite();
const ClassInfo& GameNode();
const ClassInfo& GraphicsSettings();
const ClassInfo& ObjectFactory();
const ClassInfo& ModifierAlpha();
// Interface has no bases. GraphicsSettings, iGuiMethod, iInputListener, iRenderTarget, iClippable
// and iRenderable name it directly.
const ClassInfo& Interface();
const ClassInfo& AbstractProperty();
const ClassInfo& PropertyValue();
const ClassInfo& PropertyNode();
const ClassInfo& PropertyVector();
const ClassInfo& PropertyStore();
const ClassInfo& MemoryBuffer_t();
const ClassInfo& iGuiMethod();
const ClassInfo& ModifierFunction();
const ClassInfo& iInputListener();
const ClassInfo& PolygonF();
const ClassInfo& Scene();
const ClassInfo& SceneManager();
const ClassInfo& GameTree();
const ClassInfo& LabelInput();
const ClassInfo& PlayerManager();
const ClassInfo& Sound();
const ClassInfo& ResourceManager();
const ClassInfo& SoundManager();
const ClassInfo& ModifierDelay();
const ClassInfo& MessageData();
const ClassInfo& Message();
const ClassInfo& GameSettings();
const ClassInfo& SettingsManager();
// Switch derives from Button, so it is also a Sprite, an iInputListener and an iGuiMethod.
const ClassInfo& Switch();
const ClassInfo& Slider();
// BaseObject has no bases. Records whose chains end only at Interface, AbstractProperty, iHitMask,
// iMessageListener or AnchorPoint, such as PropertyStore or iRenderable, are not kinds of
// BaseObject.
const ClassInfo& BaseObject();
const ClassInfo& Application();
const ClassInfo& ResourceFont();
const ClassInfo& ResourceImage();
const ClassInfo& ResourceParticle();
const ClassInfo& ResourceSound();
const ClassInfo& ResourceStream();
const ClassInfo& SceneTransitionAlpha();
const ClassInfo& SceneTransitionFadeBlack();
const ClassInfo& ButtonURL();
const ClassInfo& LabelStyle();
// Blueprint's only base is BaseObject; this is the record that Blueprint's getClassInfo returns
// through KB2_CLASS_RECORD.
const ClassInfo& Blueprint();
const ClassInfo& Lua();
const ClassInfo& HighScoreEntry();
const ClassInfo& HighScoreTable();
const ClassInfo& HighScoreManager();
const ClassInfo& AbstractPlayer();
const ClassInfo& Label();
const ClassInfo& Renderer();
const ClassInfo& iHitMask();
const ClassInfo& Modifier();
const ClassInfo& Button();
const ClassInfo& Graphics();
const ClassInfo& AnimTree();
const ClassInfo& SoundNode();
const ClassInfo& ModifierContainer();
const ClassInfo& ModifierScale();
const ClassInfo& ModifierBlink();
const ClassInfo& OnlineHighscoreTask();
// OnlineHighscoreInfo, Range and Submit all derive from OnlineHighscoreTask, which derives from
// HighScoreTable, so each is a kind of HighScoreTable.
const ClassInfo& OnlineHighscoreInfo();
const ClassInfo& OnlineHighscoreRange();
const ClassInfo& OnlineHighscoreSubmit();
const ClassInfo& ModifierLocationLine();
// iMessageListener has no bases, unlike iInputListener. SoundManager, SettingsManager and Renderer
// reach it only as their second base.
const ClassInfo& iMessageListener();
const ClassInfo& MessageHandler();
const ClassInfo& ModifierFrame();
const ClassInfo& ModifierVisible();
const ClassInfo& AnchorPoint();
const ClassInfo& SceneTransition();
const ClassInfo& ModifierRelinkNode();
const ClassInfo& ModifierSkew();
const ClassInfo& ModifierSound();
const ClassInfo& iRenderTarget();
const ClassInfo& Image();
const ClassInfo& ModifierRotation();
const ClassInfo& iClippable();
const ClassInfo& iRenderable();
const ClassInfo& ModifierLuaFunction();
const ClassInfo& ModifierLuaSendCommand();
const ClassInfo& GameWindowWin32();
const ClassInfo& ModifierFraction();
const ClassInfo& ModifierFractionFunc();
const ClassInfo& FileArchive();
const ClassInfo& InputHandler();
// iTask derives from BaseObject, not Interface, so SceneManager, InputHandler and Tooltip are
// kinds of BaseObject. Tooltip is also a kind of Interface through iInputListener.
const ClassInfo& iTask();
const ClassInfo& ResourceSection();
const ClassInfo& ResourceManagerWin32();
const ClassInfo& RendererD3D();
const ClassInfo& GameWindow();
const ClassInfo& ToolTipLabel();
const ClassInfo& Tooltip();
const ClassInfo& ImageManager();
const ClassInfo& BasicProperties();
const ClassInfo& TaskManager();
const ClassInfo& TaskTickUpdate();
const ClassInfo& TaskPurge();
const ClassInfo& TaskRender();
const ClassInfo& ParticleManager();
const ClassInfo& TaskmanagerTimed();
const ClassInfo& CheatInfo();
const ClassInfo& CheatManager();
const ClassInfo& ResourceObject();
const ClassInfo& FontLayer();
const ClassInfo& FontBitmap();
const ClassInfo& iImageLoader();
const ClassInfo& Mask();
const ClassInfo& ParticleLibrary();
const ClassInfo& SoundStream();
const ClassInfo& Font();
const ClassInfo& ModifierLocation();
const ClassInfo& MouseMessageData();
const ClassInfo& KeyboardMessageData();
const ClassInfo& ScrollMessageData();
// ImageDataBufferD3D has two bases, BufferD3D then ImageDataD3D. It is a kind of iRenderTarget and
// Interface through the first, and of ImageData through the second.
const ClassInfo& ImageDataBufferD3D();
const ClassInfo& ImageData();
const ClassInfo& BufferD3D();
const ClassInfo& VertexBufferD3D();
const ClassInfo& IndexBufferD3D();
const ClassInfo& VertexDeclarationD3D();
const ClassInfo& ImageDataD3D();
const ClassInfo& ParticleVertexBuffer();
const ClassInfo& ParticleIndexBuffer();
const ClassInfo& ParticleImageData();
const ClassInfo& ParticleDevice();
const ClassInfo& FormatNewLine();
const ClassInfo& FormatFont();
const ClassInfo& FormatColor();
const ClassInfo& FormatImage();
const ClassInfo& FormatWrapStyle();
const ClassInfo& FormatAlignV();
const ClassInfo& FormatAlignH();
const ClassInfo& FormatTab();
const ClassInfo& FormatWidth();
const ClassInfo& VertexBuffer();
const ClassInfo& IndexBuffer();
const ClassInfo& StyleFormat();
// DragDropMessageData and TemplateMessageData are declared last and sit at the end of all(), after
// StyleFormat.
const ClassInfo& DragDropMessageData();
const ClassInfo& TemplateMessageData();

// Every engine record, in table order.
const std::vector<const ClassInfo*>& all();

} // namespace ClassRecords
} // namespace Kb2
