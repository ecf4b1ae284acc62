/*
 * Reads sprite descriptions from property nodes and script tables, and turns animation tables into
 * modifiers, as the singleton set-up that Sprite calls through iSpriteSetUp once installed.
 * applyProperties runs applyKeys in a fixed order (size, look, image, frames, anchor, pivot,
 * texts) and then gives the script class; applyTable does the same for a script table's smaller
 * set of fields. animateFromTable first reads and checks the whole table into an AnimationRequest,
 * so any script error is raised before a modifier exists. buildAnimation then makes and attaches
 * one modifier per requested effect and returns the one with the longest duration. The name lists
 * end in null, and a name's position in its list is its option value.
 */
#include "engine/scene/SpriteSetUp.h"

#include <cstring>
#include <string>

#include <lua.hpp>

#include "engine/core/AnchorPoint.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/Color.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ResourceImage.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierLuaFunction.h"
#include "engine/scene/ModifierLuaSendCommand.h"
#include "engine/scene/ModifierRotation.h"
#include "engine/scene/ModifierScale.h"
#include "engine/scene/ModifierSetter.h"
#include "engine/scene/ModifierSkew.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/ModifierVisible.h"
#include "engine/scene/ScriptBindingsAnimation.h"
#include "engine/scene/ScriptBindingsGameNode.h"
#include "engine/scene/ScriptBindingsSprite.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

// The position of each name is the anchor kind it selects, from topleft at 0 to bottomright at 8.
// The null entry ends the list for countOf and findName.
const char* const SpriteSetUp::ANCHOR_KINDS[] = {"topleft",    "top",    "topright",    "left", "center",
                                                 "right",      "bottomleft", "bottom", "bottomright", nullptr};
// The position of a name is the value passed to setBlendMode.
const char* const SpriteSetUp::BLEND_MODES[] = {"blend", "additive", "multiply", "copy", "copy_color", "buffer",
                                                nullptr};
// Position 1, "backward", is the one tested against 1 to run frames backward.
const char* const SpriteSetUp::FRAME_DIRECTIONS[] = {"forward", "backward", nullptr};
// Position 1, "pingpong", is tested the same way to select the ping-pong type.
const char* const SpriteSetUp::FRAME_TYPES[] = {"loop", "pingpong", nullptr};

namespace {

// This is pi / 180, used to turn script degrees into radians.
const float DEGREES_TO_RADIANS = 0.017453292f;

// The loop relies on the list's null terminator.
int countOf(const char* const* names)
{
    int count = 0;
    while (names[count])
        ++count;
    return count;
}

// The option index of a description value; the default when the key is
// missing or its text is not a name of the list.
int optionOf(const PropertyNode& properties, const char* key, const char* const* names, int defaultValue)
{
    const int count = countOf(names);
    std::string table[16];
    // getEnum takes std::string names. The lists in this file hold at most nine names, which fits
    // the sixteen slots.
    for (int i = 0; i < count && i < 16; ++i)
        table[i] = names[i];
    return properties.getEnum(key, table, count, defaultValue);
}

float floatOf(const PropertyNode& properties, const char* key)
{
    return asFloat(properties.getProperty(key));
}

Image* imageOf(const std::string& name, const std::string& section, SmartPtr<Image>& keep)
{
    ResourceManager* resources = ResourceManager::getInstance();
    // Without a resource manager there is no image, and setImage(null) then clears any earlier
    // one.
    if (!resources)
        return nullptr;
    // keep holds the image while the raw pointer is handed on to setImage.
    keep = resources->getImage(name, section);
    return keep.get();
}

// The image kept under a sheet name by an image resource.
Image* sheetImageOf(const std::string& name, const std::string& section, const std::string& sheet,
                    SmartPtr<Image>& keep)
{
    ResourceManager* resources = ResourceManager::getInstance();
    if (!resources)
        return nullptr;
    ResourceObject* resource = resources->getResource(name, section);
    // Only an image resource has sheets; any other kind of resource gives null.
    if (!resource || !resource->isKindOf(ResourceImage::classInfo()))
        return nullptr;
    keep = static_cast<ResourceImage*>(resource)->getImage(sheet);
    return keep.get();
}

ModifierFrame* frameModifierOf(const Sprite& sprite)
{
    // The first frame modifier found is used; null entries in the list are skipped.
    for (const SmartPtr<Modifier>& modifier : sprite.modifiers()) {
        if (modifier && modifier->isKindOf(ModifierFrame::classInfo()))
            return static_cast<ModifierFrame*>(modifier.get());
    }
    return nullptr;
}

void applyKeys(Sprite& sprite, const PropertyNode& p)
{
    // Width and height go through setWidth and setHeight one at a time. For example, width 40 on a
    // sprite without a clip gives 40 by 0, and height 20 then gives 40 by 20.
    if (p.hasChild("width"))
        sprite.setWidth(floatOf(p, "width"));
    if (p.hasChild("height"))
        sprite.setHeight(floatOf(p, "height"));
    if (p.hasChild("alpha"))
        sprite.setAlpha(floatOf(p, "alpha"));
    if (p.hasChild("color"))
        sprite.setColorRgb(Color(static_cast<uint32_t>(asInt(p.getProperty("color")))));
    // The sprite's own use of its image's alpha channel: alpha blending.
    if (p.hasChild("usealphachannel"))
        sprite.setBlend(asBool(p.getProperty("usealphachannel")));
    if (p.hasChild("rotation"))
        sprite.setRotation(floatOf(p, "rotation"));
    if (p.hasChild("skewx"))
        sprite.setSkewX(floatOf(p, "skewx"));
    if (p.hasChild("skewy"))
        sprite.setSkewY(floatOf(p, "skewy"));
    // A single "scale" key sets both axes, and scalex and scaley are then ignored.
    if (p.hasChild("scale")) {
        sprite.setScaleX(floatOf(p, "scale"));
        sprite.setScaleY(floatOf(p, "scale"));
    } else {
        if (p.hasChild("scalex"))
            sprite.setScaleX(floatOf(p, "scalex"));
        if (p.hasChild("scaley"))
            sprite.setScaleY(floatOf(p, "scaley"));
    }
    if (p.hasChild("flip")) {
        const std::string flip = asString(p.getProperty("flip"));
        // flip only ever turns flags on; any other text, such as "none", leaves both flags as they
        // are.
        if (flip == "both" || flip == "horizontal")
            sprite.setFlipImageHorizontal(true);
        if (flip == "both" || flip == "vertical")
            sprite.setFlipImageVertical(true);
    }
    if (p.hasChild("blendmode"))
        sprite.setBlendMode(optionOf(p, "blendmode", SpriteSetUp::BLEND_MODES, sprite.blendMode()));
    if (p.hasChild("image")) {
        const std::string name = asString(p.getProperty("image"));
        const std::string section = asString(p.getProperty("section"));
        SmartPtr<Image> keep;
        // A sheetid key selects an image kept under that sheet name by an image resource, instead
        // of the plain image.
        if (p.hasChild("sheetid"))
            sprite.setImage(sheetImageOf(name, section, asString(p.getProperty("sheetid")), keep));
        else
            sprite.setImage(imageOf(name, section, keep));
        // If no image is found, setImage(null) has already cleared the old one and no frame is
        // set. If one is found, the frame index and size are applied again explicitly.
        if (sprite.image()) {
            sprite.setFrame(0);
            if (sprite.autoSize())
                sprite.autoSizeToFrame();
        }
    }
    // This comes after the image so the index counts frames of the newly set image.
    if (p.hasChild("currentframe"))
        sprite.setFrame(asInt(p.getProperty("currentframe")));
    if (p.hasChild("frametime")) {
        const int32_t frameTime = asInt(p.getProperty("frametime"));
        ModifierFrame* frames = frameModifierOf(sprite);
        // There are four cases. An existing frame modifier is disabled when the time is 0 or less,
        // or given the new time otherwise. With no frame modifier, one is added only for a
        // positive time, and nothing happens for 0 or less.
        if (frames && frameTime <= 0)
            frames->setDisabled(true);
        else if (frames)
            frames->setFrameTime(frameTime);
        else if (frameTime > 0)
            frames = static_cast<ModifierFrame*>(sprite.addModifier(new ModifierFrame(frameTime)));
        if (frames && frameTime > 0)
            frames->setBackward(optionOf(p, "framedirection", SpriteSetUp::FRAME_DIRECTIONS,
                                         frames->isBackward() ? 1 : 0) == 1);
    }
    if (p.hasChild("anchorpoint")) {
        // Anchor and pivot come after the image and size keys because the setters resolve against
        // the clip size those keys set. A kind by name wins over the x and y keys, and an unknown
        // name keeps the current kind.
        sprite.setAnchorPointKind(optionOf(p, "anchorpoint", SpriteSetUp::ANCHOR_KINDS, sprite.anchorPoint().kind));
    } else if (p.hasChild("anchorpointx") || p.hasChild("anchorpointy")) {
        sprite.setAnchorPointXY(floatOf(p, "anchorpointx"), floatOf(p, "anchorpointy"));
    }
    if (p.hasChild("pivotpoint")) {
        sprite.setPivotPointKind(optionOf(p, "pivotpoint", SpriteSetUp::ANCHOR_KINDS, sprite.pivotPoint().kind));
    } else if (p.hasChild("pivotpointx") || p.hasChild("pivotpointy")) {
        sprite.setPivotPointXY(floatOf(p, "pivotpointx"), floatOf(p, "pivotpointy"));
    }
    if (p.hasChild("tooltip")) {
        // The key is looked up as a text id; without the text store, no tooltip is set.
        if (BasicProperties* texts = BasicProperties::getInstance())
            sprite.setTooltip(UTF8String(texts->getText(asString(p.getProperty("tooltip")).c_str())));
    }
    if (p.hasChild("command"))
        sprite.setCommand(asString(p.getProperty("command")));
}

// --- script tables --------------------------------------------------------

// The field's text when it is a string or a number (numbers converted in
// the table's copy on the stack only); null otherwise. Pops nothing: the
// caller pops the field.
const char* fieldText(lua_State* L, int index, const char* field)
{
    lua_getfield(L, index, field);
    int type = lua_type(L, -1);
    // Any other type, nil included, gives null, but the field stays pushed either way.
    return type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : nullptr;
}

// The index of the text in names, or -1.
int findName(const char* text, const char* const* names)
{
    // A null text matches nothing and gives -1.
    for (int i = 0; text && names[i]; ++i) {
        if (std::strcmp(text, names[i]) == 0)
            return i;
    }
    return -1;
}

// Pushes the first present of the two fields (nil when neither is).
void pushEitherField(lua_State* L, int index, const char* first, const char* second)
{
    lua_getfield(L, index, first);
    // Exactly one value is left pushed either way, so the caller pops one.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_getfield(L, index, second);
    }
}

// An anchor or pivot field of a set-up table: a kind by name, or a free
// point from a table. Kind -1 when the field is absent or not usable.
struct PointField {
    int kind;
    bool hasX;
    bool hasY;
    double x;
    double y;
};

PointField readPointField(lua_State* L, int index, const char* first, const char* second)
{
    PointField field = {-1, false, false, 0.0, 0.0};
    pushEitherField(L, index, first, second);
    // The absolute index stays valid while the x and y fields are pushed above it.
    int value = lua_gettop(L);
    switch (lua_type(L, value)) {
    case LUA_TSTRING:
    // A number is looked up by its text, so a value such as 4 matches no name and gives kind -1,
    // which leaves the point unchanged.
    case LUA_TNUMBER: field.kind = findName(lua_tostring(L, value), SpriteSetUp::ANCHOR_KINDS); break;
    case LUA_TTABLE:
        field.kind = AnchorPoint::KIND_FREE;
        lua_getfield(L, value, "x");
        // A non-number x or y clears its flag; lua_tonumber then gives 0, which the caller does
        // not use.
        field.hasX = lua_isnumber(L, -1) != 0;
        field.x = lua_tonumber(L, -1);
        lua_getfield(L, value, "y");
        field.hasY = lua_isnumber(L, -1) != 0;
        field.y = lua_tonumber(L, -1);
        lua_pop(L, 2);
        break;
    default: break;
    }
    // This pops the field pushed by pushEitherField, leaving the stack as it was on entry.
    lua_pop(L, 1);
    return field;
}

void checkPointField(lua_State* L, int index, const char* first, const char* second)
{
    pushEitherField(L, index, first, second);
    int value = lua_gettop(L);
    int type = lua_type(L, value);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        SpriteSetUp::checkOption(L, value, index, SpriteSetUp::ANCHOR_KINDS);
    else if (type != LUA_TNIL && type != LUA_TTABLE)
        luaL_argerror(L, index, lua_pushfstring(L, "%s expected, got %s", "table", luaL_typename(L, value)));
    lua_pop(L, 1);
}

// --- animation tables -----------------------------------------------------

// A pair of settings (scale, skew) asked for on either axis.
struct AxisPair {
    bool x;
    bool y;
    double xValue;
    double yValue;
    bool any() const { return x || y; }
};

// Everything an animation table asks for, read (and checked) before any
// modifier is made. Texts point into the table, which stays on the stack.
struct AnimationRequest {
    bool eased;
    bool move;
    bool relative;
    bool hasX;
    bool hasY;
    double x;
    double y;
    bool hasAlpha;
    double alpha;
    bool hasColor;
    double colorA;
    double colorR;
    double colorG;
    double colorB;
    int rotation;  // 0 none, 1 to an angle, 2 turning
    double angle;
    bool clockwise;
    bool hasTurnBy;
    double turnBy;
    AxisPair scale;
    AxisPair skew;
    bool hasFrame;
    int frame;
    bool frames;
    int startFrame;
    int endFrame;
    int frameTime;
    int loops;
    int direction;
    int type;
    int visible;  // -1 none, 0 hide, 1 show, 2 flip
    const char* sound;
    std::size_t soundLength;
    int callReference;
    GameNode* target;
    const char* command;
    std::size_t commandLength;
    bool hasDelay;
    int delay;
};

void typeError(lua_State* L, int arg, const char* expected, int valueIndex)
{
    // luaL_argerror raises a script error, so control does not come back to the caller.
    luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got %s", expected, luaL_typename(L, valueIndex)));
}

// A number field: false when absent; a script error when it is neither a
// number nor a numeric text.
bool numberField(lua_State* L, int index, const char* field, double* out)
{
    lua_getfield(L, index, field);
    bool present = !lua_isnil(L, -1);
    if (present) {
        // lua_isnumber also accepts numeric text such as "12", which lua_tonumber then converts.
        if (!lua_isnumber(L, -1))
            typeError(L, index, "number", lua_gettop(L));
        *out = lua_tonumber(L, -1);
    }
    lua_pop(L, 1);
    return present;
}

bool numberField2(lua_State* L, int index, const char* first, const char* second, double* out)
{
    // The second spelling is read only when the first is absent.
    return numberField(L, index, first, out) || numberField(L, index, second, out);
}

// A text field (a number counts as its text); false when absent. A present
// value stays on the stack, so the text stays valid while the stack does.
bool textField(lua_State* L, int index, const char* field, const char** text, std::size_t* length)
{
    lua_getfield(L, index, field);
    int type = lua_type(L, -1);
    if (type == LUA_TNIL) {
        lua_pop(L, 1);
        return false;
    }
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        typeError(L, index, "string", lua_gettop(L));
    *text = lua_tolstring(L, -1, length);
    return true;
}

// An option field checked against the names; the default when absent.
int optionField(lua_State* L, int index, const char* field, const char* const* names, int defaultValue)
{
    lua_getfield(L, index, field);
    int result = defaultValue;
    if (!lua_isnil(L, -1))
        result = SpriteSetUp::checkOption(L, lua_gettop(L), index, names);
    lua_pop(L, 1);
    return result;
}

// A pair given by one field for both axes, else by a field for each axis
// (each in two spellings).
void readAxisPair(lua_State* L, int t, const char* both, const char* x, const char* xCamel, const char* y,
                  const char* yCamel, AxisPair& pair)
{
    double value = 0.0;
    // One "scale" or "skew" value sets both axes and wins over the per-axis fields.
    if (numberField(L, t, both, &value)) {
        pair.x = pair.y = true;
        pair.xValue = pair.yValue = value;
        return;
    }
    pair.x = numberField2(L, t, x, xCamel, &pair.xValue);
    pair.y = numberField2(L, t, y, yCamel, &pair.yValue);
}

void readAnimation(lua_State* L, int t, Sprite& sprite, AnimationRequest& s)
{
    // This zeroes every field. The two fields whose "none" value is not zero are set just after.
    std::memset(&s, 0, sizeof s);
    s.visible = -1;
    s.callReference = LUA_NOREF;

    const char* text = nullptr;
    std::size_t length = 0;
    if (textField(L, t, "style", &text, &length))
        s.eased = std::strcmp(text, "easeInOut") == 0;

    double dx = 0.0;
    double dy = 0.0;
    bool hasDx = numberField(L, t, "dx", &dx);
    bool hasDy = numberField(L, t, "dy", &dy);
    s.hasX = numberField(L, t, "x", &s.x);
    s.hasY = numberField(L, t, "y", &s.y);
    // dx and dy win over x and y and make the move relative; a missing one stays 0. For example,
    // dx = 5 alone moves by (5, 0).
    if (hasDx || hasDy) {
        s.move = true;
        s.relative = true;
        s.x = dx;
        s.y = dy;
    } else if (s.hasX || s.hasY) {
        s.move = true;
        // A missing absolute coordinate keeps the current one. For example, x = 200 on a sprite at
        // (10, 30) targets (200, 30).
        if (!s.hasX)
            s.x = sprite.x();
        if (!s.hasY)
            s.y = sprite.y();
    }

    s.hasAlpha = numberField(L, t, "alpha", &s.alpha);

    lua_getfield(L, t, "color");
    if (!lua_isnil(L, -1)) {
        int color = lua_gettop(L);
        if (!lua_istable(L, color))
            typeError(L, t, "table", color);
        s.hasColor = true;
        // A missing colour component defaults to 1.0, so {red = 0} gives alpha 1, red 0, green 1
        // and blue 1.
        s.colorA = s.colorR = s.colorG = s.colorB = 1.0;
        numberField(L, color, "alpha", &s.colorA);
        numberField(L, color, "red", &s.colorR);
        numberField(L, color, "green", &s.colorG);
        numberField(L, color, "blue", &s.colorB);
    }
    lua_pop(L, 1);

    lua_getfield(L, t, "rotation");
    switch (lua_type(L, -1)) {
    case LUA_TNIL: break;
    case LUA_TNUMBER:
        s.rotation = 1;
        s.angle = lua_tonumber(L, -1) * DEGREES_TO_RADIANS;
        break;
    case LUA_TSTRING: {
        s.rotation = 2;
        const char* way = lua_tostring(L, -1);
        // Only the four counter names turn anticlockwise; any other text, such as "cw", turns
        // clockwise.
        s.clockwise = !(std::strcmp(way, "ccw") == 0 || std::strcmp(way, "counterclockwise") == 0 ||
                        std::strcmp(way, "counter") == 0 || std::strcmp(way, "anticlockwise") == 0);
        break;
    }
    default: typeError(L, t, "number", lua_gettop(L));
    }
    lua_pop(L, 1);
    // drotation is in degrees and turns by that amount from the current angle.
    if (numberField(L, t, "drotation", &s.turnBy)) {
        s.hasTurnBy = true;
        s.turnBy *= DEGREES_TO_RADIANS;
    }

    readAxisPair(L, t, "scale", "scalex", "scaleX", "scaley", "scaleY", s.scale);
    readAxisPair(L, t, "skew", "skewx", "skewX", "skewy", "skewY", s.skew);

    double number = 0.0;
    if (numberField(L, t, "frame", &number)) {
        s.hasFrame = true;
        s.frame = static_cast<int>(number);
    }

    // An index of -1 stands for the first or last frame; buildAnimation resolves it.
    s.startFrame = -1;
    s.endFrame = -1;
    s.frameTime = 100;
    s.loops = 1;
    if (numberField2(L, t, "startframe", "startFrame", &number)) {
        s.frames = true;
        s.startFrame = static_cast<int>(number);
    }
    if (numberField2(L, t, "endframe", "endFrame", &number)) {
        s.frames = true;
        s.endFrame = static_cast<int>(number);
    }
    if (numberField2(L, t, "frametime", "frameTime", &number)) {
        s.frames = true;
        s.frameTime = static_cast<int>(number);
    }
    lua_getfield(L, t, "loops");
    if (!lua_isnil(L, -1)) {
        s.frames = true;
        // Only "forever" or "infinite" give -1, which means endless. Any other text must be
        // numeric.
        if (lua_type(L, -1) == LUA_TSTRING &&
            (std::strcmp(lua_tostring(L, -1), "forever") == 0 || std::strcmp(lua_tostring(L, -1), "infinite") == 0))
            s.loops = -1;
        else if (lua_isnumber(L, -1))
            s.loops = static_cast<int>(lua_tonumber(L, -1));
        else
            typeError(L, t, "number", lua_gettop(L));
    }
    lua_pop(L, 1);
    lua_getfield(L, t, "direction");
    // A direction or type alone is enough to ask for a frame animation. The two pushes are popped
    // together afterwards.
    s.frames = s.frames || !lua_isnil(L, -1);
    lua_getfield(L, t, "type");
    s.frames = s.frames || !lua_isnil(L, -1);
    lua_pop(L, 2);
    // The fields are read again to check their names.
    s.direction = optionField(L, t, "direction", SpriteSetUp::FRAME_DIRECTIONS, 0);
    s.type = optionField(L, t, "type", SpriteSetUp::FRAME_TYPES, 0);

    lua_getfield(L, t, "visible");
    switch (lua_type(L, -1)) {
    case LUA_TNIL: break;
    // A boolean shows (1) or hides (0), while "flip" or "invert" toggles (2).
    case LUA_TBOOLEAN: s.visible = lua_toboolean(L, -1) ? 1 : 0; break;
    default:
        if (lua_type(L, -1) == LUA_TSTRING &&
            (std::strcmp(lua_tostring(L, -1), "flip") == 0 || std::strcmp(lua_tostring(L, -1), "invert") == 0))
            s.visible = 2;
        else
            typeError(L, t, "boolean", lua_gettop(L));
    }
    lua_pop(L, 1);

    // An absent sound leaves the pointer null, which means no sound step.
    textField(L, t, "sound", &s.sound, &s.soundLength);

    lua_getfield(L, t, "target");
    if (!lua_isnil(L, -1))
        s.target = ScriptBindingsSprite::checkSprite(L, lua_gettop(L));
    lua_pop(L, 1);
    textField(L, t, "command", &s.command, &s.commandLength);

    if (numberField(L, t, "delay", &number)) {
        s.hasDelay = true;
        s.delay = static_cast<int>(number);
    }

    // Last, once nothing can fail any more: the function to call is kept.
    lua_getfield(L, t, "call");
    if (!lua_isnil(L, -1) && !lua_isfunction(L, -1))
        typeError(L, t, "function", lua_gettop(L));
    // luaL_ref pops the function and keeps it in the registry under the returned reference, which
    // ModifierLuaFunction is given.
    if (lua_isfunction(L, -1))
        s.callReference = luaL_ref(L, LUA_REGISTRYINDEX);
    else
        lua_pop(L, 1);
}

// The one-shot setters.
Sprite* spriteOf(GameNode* client)
{
    // A client that is not a sprite makes the setters below do nothing.
    return client && client->isKindOf(Sprite::classInfo()) ? static_cast<Sprite*>(client) : nullptr;
}

void setColorOf(GameNode* client, double packed)
{
    if (Sprite* sprite = spriteOf(client))
        sprite->setColorPacked(static_cast<uint32_t>(packed));
}

void setRotationOf(GameNode* client, double radians)
{
    if (Sprite* sprite = spriteOf(client))
        sprite->setRotation(static_cast<float>(radians));
}

void setFrameOf(GameNode* client, double frame)
{
    if (Sprite* sprite = spriteOf(client))
        sprite->setFrame(static_cast<int32_t>(frame));
}

Modifier* buildAnimation(Sprite& sprite, lua_State* L, const AnimationRequest& s, int32_t duration)
{
    // Each step is attached for the sprite as it is made (one that cannot be
    // attached goes); the step with the longest duration (the last of
    // equals) is handed back.
    Modifier* longest = nullptr;
    int32_t longestDuration = -1;
    // Each step is held by a SmartPtr for the duration of the lambda. Because ties use >=, the
    // later step wins. For example, a 500 ms move and an 800 ms frame run return the frame
    // modifier; null is returned if nothing attaches.
    const auto addStep = [&sprite, &longest, &longestDuration](Modifier* made, int32_t stepDuration) {
        SmartPtr<Modifier> step(made);
        if (!ScriptBindingsAnimation::attach(step.get(), &sprite, stepDuration))
            return;
        if (stepDuration >= longestDuration) {
            longest = step.get();
            longestDuration = stepDuration;
        }
    };
    // The move goes through the sprite's moveTo, and a relative move passes flags 1.
    if (s.move)
        addStep(sprite.moveTo(L, static_cast<float>(s.x), static_cast<float>(s.y), s.relative ? 1 : 0, duration,
                              s.eased ? "easeInOut" : ""),
                duration);
    if (s.hasAlpha)
        addStep(new ModifierAlpha(duration, static_cast<float>(s.alpha)), duration);
    if (s.hasColor) {
        Color color(static_cast<float>(s.colorA), static_cast<float>(s.colorR), static_cast<float>(s.colorG),
                    static_cast<float>(s.colorB));
        // The colour is set once, with duration 0, as a packed value.
        addStep(new ModifierSetter(&setColorOf, color.packed()), 0);
    }
    // With a zero duration the angle is set directly instead of animated.
    if (s.rotation == 1 && duration == 0)
        addStep(new ModifierSetter(&setRotationOf, s.angle), 0);
    else if (s.rotation == 1)
        addStep(new ModifierRotation(duration, static_cast<float>(s.angle), false, s.eased), duration);
    else if (s.rotation == 2)
        addStep(new ModifierRotation(duration, s.clockwise, sprite.rotation()), duration);
    if (s.hasTurnBy)
        addStep(new ModifierRotation(duration, static_cast<float>(s.turnBy), true, s.eased), duration);
    if (s.scale.any()) {
        ModifierScale* scale = new ModifierScale(duration, s.eased, static_cast<float>(s.scale.xValue),
                                                 static_cast<float>(s.scale.yValue));
        // Only the axes the table asked for are marked to apply.
        scale->setApply(s.scale.x, s.scale.y);
        addStep(scale, duration);
    }
    if (s.skew.any()) {
        ModifierSkew* skew =
            new ModifierSkew(duration, s.eased, static_cast<float>(s.skew.xValue), static_cast<float>(s.skew.yValue));
        skew->setApply(s.skew.x, s.skew.y);
        addStep(skew, duration);
    }
    if (s.hasFrame)
        addStep(new ModifierSetter(&setFrameOf, s.frame), 0);
    if (s.frames) {
        // ModifierFrame still gets the raw -1 values, so this resolution only serves the length.
        // For example, with 5 frames and defaults, first 0 and last 4 give count 5; loops 2 at 100
        // ms gives 1000. Endless or zero loops give length 0, and a descending range such as 6 to
        // 2 also counts 5.
        int32_t first = s.startFrame < 0 ? 0 : s.startFrame;
        int32_t last = s.endFrame < 0 ? sprite.frameCount() - 1 : s.endFrame;
        int32_t count = (last > first ? last - first : first - last) + 1;
        int32_t length = s.loops > 0 ? count * s.frameTime * s.loops : 0;
        addStep(new ModifierFrame(s.loops, s.frameTime, s.startFrame, s.endFrame, s.direction == 1, s.type == 1),
                length);
    }
    if (s.visible >= 0)
        addStep(new ModifierVisible(s.visible), 0);
    if (s.sound) {
        std::string text(s.sound, s.soundLength);
        std::size_t colon = text.find(':');
        // "fx:click" gives "click" with "fx" as the second argument, while plain "click" gets
        // "default".
        if (colon == std::string::npos)
            addStep(new ModifierSound(text, "default"), 0);
        else
            addStep(new ModifierSound(text.substr(colon + 1), text.substr(0, colon)), 0);
    }
    if (s.callReference != LUA_NOREF)
        addStep(new ModifierLuaFunction(s.callReference), 0);
    // The command carries the animated sprite, so the receiver knows which
    // animation has finished.
    if (s.command)
        addStep(new ModifierLuaSendCommand(s.target ? s.target : &sprite,
                                           UTF8String(std::string(s.command, s.commandLength)), &sprite),
                0);
    if (s.hasDelay)
        addStep(new ModifierDelay(s.delay), s.delay);
    return longest;
}

} // namespace

SpriteSetUp& SpriteSetUp::instance()
{
    // This is a function-local static, so every install and uninstall uses the same object.
    static SpriteSetUp setUp;
    return setUp;
}

void SpriteSetUp::install()
{
    iSpriteSetUp::install(&instance());
}

void SpriteSetUp::uninstall()
{
    // A different set-up installed since is left in place.
    if (iSpriteSetUp::installed() == &instance())
        iSpriteSetUp::install(nullptr);
}

void SpriteSetUp::applyProperties(Sprite& sprite, const PropertyNode* properties)
{
    if (properties)
        applyKeys(sprite, *properties);
    // The class is given even when there are no properties to apply.
    ScriptBindingsSprite::giveClass(sprite);
}

void SpriteSetUp::applyTable(Sprite& sprite, lua_State* L, int32_t index)
{
    // Later pushes would shift a relative index, so it is made absolute. For example, with 3
    // values on the stack, -1 becomes 3.
    if (L && index < 0)
        index = lua_gettop(L) + index + 1;
    if (L && lua_istable(L, index)) {
        double x = 0.0;
        double y = 0.0;
        lua_getfield(L, index, "x");
        if (lua_isnumber(L, -1))
            x = lua_tonumber(L, -1);
        lua_getfield(L, index, "y");
        if (lua_isnumber(L, -1))
            y = lua_tonumber(L, -1);
        lua_pop(L, 2);
        // A missing or non-number x or y is 0, and the position is set either way.
        sprite.setPosition(static_cast<float>(x), static_cast<float>(y));

        const char* image = fieldText(L, index, "image");
        const char* section = fieldText(L, index, "section");
        // The image is looked up only when both image and section are given.
        if (image && section) {
            SmartPtr<Image> keep;
            sprite.setImage(imageOf(image, section, keep));
        }
        // fieldText always pushes, so both fields are popped even when they were null.
        lua_pop(L, 2);

        if (const char* name = fieldText(L, index, "name"))
            sprite.setName(name);
        lua_pop(L, 1);

        lua_getfield(L, index, "alpha");
        if (lua_isnumber(L, -1))
            sprite.setAlpha(static_cast<float>(lua_tonumber(L, -1)));
        lua_pop(L, 1);

        PointField anchor = readPointField(L, index, "anchorpoint", "anchorPoint");
        // A table point keeps the current coordinate on any axis it leaves out. A kind of -1
        // leaves the point as it is.
        if (anchor.kind == AnchorPoint::KIND_FREE)
            sprite.setAnchorPointXY(anchor.hasX ? static_cast<float>(anchor.x) : sprite.anchorPoint().x,
                                    anchor.hasY ? static_cast<float>(anchor.y) : sprite.anchorPoint().y);
        else if (anchor.kind >= 0)
            sprite.setAnchorPointKind(anchor.kind);
        PointField pivot = readPointField(L, index, "pivotpoint", "pivotPoint");
        if (pivot.kind == AnchorPoint::KIND_FREE)
            sprite.setPivotPointXY(pivot.hasX ? static_cast<float>(pivot.x) : sprite.pivotPoint().x,
                                   pivot.hasY ? static_cast<float>(pivot.y) : sprite.pivotPoint().y);
        else if (pivot.kind >= 0)
            sprite.setPivotPointKind(pivot.kind);
    }
    // The class is given even when the value at the index is not a table.
    ScriptBindingsSprite::giveClass(sprite);
}

Modifier* SpriteSetUp::animateFromTable(Sprite& sprite, lua_State* L, int32_t duration)
{
    if (!L)
        return nullptr;
    // The animation table must be on top of the stack; anything else raises a script error.
    int table = lua_gettop(L);
    if (!lua_istable(L, table))
        typeError(L, table, "table", table);
    AnimationRequest request;
    readAnimation(L, table, sprite, request);
    Modifier* result = buildAnimation(sprite, L, request, duration);
    // The stack is cut back only after building, because the sound and command texts point into
    // values still on the stack.
    lua_settop(L, table);
    return result;
}

// Only the anchor and pivot fields are checked, as a kind name, a table or absent.
void SpriteSetUp::checkTable(lua_State* L, int index)
{
    if (!lua_istable(L, index))
        typeError(L, index, "table", index);
    checkPointField(L, index, "anchorpoint", "anchorPoint");
    checkPointField(L, index, "pivotpoint", "pivotPoint");
}

int SpriteSetUp::checkOption(lua_State* L, int valueIndex, int argIndex, const char* const* names)
{
    // lua_tostring gives null for non-text values, which findName rejects and the message shows as
    // "?". A successful return is always a valid index.
    const char* text = lua_tostring(L, valueIndex);
    int found = findName(text, names);
    if (found < 0)
        luaL_argerror(L, argIndex, lua_pushfstring(L, "invalid option '%s'", text ? text : "?"));
    return found;
}

} // namespace Kb2
