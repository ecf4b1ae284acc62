/*
 * Binds the script class "tyx.Sprite" on top of "tyx.GameNode". Every operation checks argument 1
 * as a Sprite through checkSprite before anything else, and gives the animation calls over to
 * ScriptBindingsAnimation. Sprite.new makes parentless sprites and keeps each in s_unattached,
 * which is pruned of sprites that have gained a parent on every later Sprite.new and emptied by
 * releaseUnattached. giveClass builds the class table when needed and moves a sprite's script
 * table onto it.
 */
#include "engine/scene/ScriptBindingsSprite.h"

#include <string>
#include <utility>

#include <lua.hpp>

#include "engine/core/AnchorPoint.h"
#include "engine/core/Color.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Lua.h"
#include "engine/scene/ScriptBindingsAnimation.h"
#include "engine/scene/ScriptBindingsGameNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteSetUp.h"
#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

const char* const ScriptBindingsSprite::CLASS_NAME = "tyx.Sprite";
const char* const ScriptBindingsSprite::SCRIPT_FILE = "Sprite.lua";

namespace {

// Holds a smart pointer to each sprite made by Sprite.new, so a sprite with no parent keeps a
// holder.
KbVector<SmartPtr<Sprite>> s_unattached;

int argumentError(lua_State* L, int arg, const char* text)
{
    return luaL_argerror(L, arg, text);
}

int typeError(lua_State* L, int arg, const char* expected)
{
    // The message reads like "table expected, got number", and luaL_argerror adds the argument
    // number and function name.
    return luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got %s", expected, luaL_typename(L, arg)));
}

// "<text>" at argument arg when more than maxCount arguments are given.
void checkAtMost(lua_State* L, int maxCount, int arg, const char* text)
{
    // checkAtMost(L, 1, 2, ...) allows only the sprite itself and reports the extra one as
    // argument 2.
    if (lua_gettop(L) > maxCount)
        argumentError(L, arg, text);
}

Sprite* self(lua_State* L)
{
    return ScriptBindingsSprite::checkSprite(L, 1);
}

void pushPair(lua_State* L, float x, float y)
{
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, y);
    lua_setfield(L, -2, "y");
}

// The number of frames the script sees: 1 without an image.
int32_t frameCountOf(const Sprite* sprite)
{
    return sprite->image() ? sprite->frameCount() : 1;
}

// An anchor or pivot given as a kind name, a table with "x" and "y" or two
// numbers. kind is -1 for a free point at (x, y); x and y default to the
// current offset.
struct PointArgument {
    int kind;
    float x;
    float y;
};

PointArgument readPoint(lua_State* L, const AnchorPoint& current)
{
    // Both the free point and the offsets start from the current point, so {x = 10} keeps the
    // current y.
    PointArgument point = {-1, current.x, current.y};
    int count = lua_gettop(L);
    if (count >= 4)
        argumentError(L, 4, "wrong number of arguments");
    if (count == 3) {
        point.x = static_cast<float>(luaL_checknumber(L, 2));
        point.y = static_cast<float>(luaL_checknumber(L, 3));
    } else if (lua_istable(L, 2)) {
        double x = point.x;
        double y = point.y;
        Lua::getNumberField(L, 2, "x", &x);
        Lua::getNumberField(L, 2, "y", &y);
        point.x = static_cast<float>(x);
        point.y = static_cast<float>(y);
    } else if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) {
        point.kind = SpriteSetUp::checkOption(L, 2, 2, SpriteSetUp::ANCHOR_KINDS);
    } else {
        typeError(L, 2, "string");
    }
    return point;
}

int addSequentialAnimation(lua_State* L)
{
    // Exactly the sprite and one value; a nil value does nothing.
    if (lua_gettop(L) != 2)
        return argumentError(L, 1, "wrong number of arguments");
    if (lua_isnil(L, 2))
        return 0;
    if (!lua_istable(L, 2))
        return typeError(L, 2, "table");
    lua_getfield(L, 2, "sprite");
    // The optional "sprite" field sits at index 3 and chooses the target; without it the step
    // animates the sprite itself.
    Sprite* sprite = lua_isnil(L, 3) ? self(L) : ScriptBindingsSprite::checkSprite(L, 3);
    lua_getfield(L, 2, "duration");
    // A missing or non-number duration reads as 0.
    int32_t duration = static_cast<int32_t>(lua_tointeger(L, -1));
    // Dropping both fields leaves the animation table on top for animateFromTable.
    lua_settop(L, 2);
    Modifier* step = sprite->animateFromTable(L, duration);
    if (step)
        ScriptBindingsAnimation::setCurrentParent(step);
    return 0;
}

int alpha(lua_State* L)
{
    lua_pushnumber(L, self(L)->alpha());
    return 1;
}

int beginAnimation(lua_State* L)
{
    self(L);
    // The result is ignored, and no argument count is checked.
    ScriptBindingsAnimation::beginSequence();
    return 0;
}

int beginSimultaneousAnimation(lua_State* L)
{
    self(L);
    checkAtMost(L, 1, 2, "wrong number of arguments");
    ScriptBindingsAnimation::beginSimultaneous();
    return 0;
}

int endSimultaneousAnimation(lua_State* L)
{
    self(L);
    checkAtMost(L, 1, 2, "wrong number of arguments");
    ScriptBindingsAnimation::endSimultaneous();
    return 0;
}

int firstFrame(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 1, 2, "too many arguments");
    sprite->setFrame(0);
    return 0;
}

int frame(lua_State* L)
{
    lua_pushinteger(L, self(L)->currentFrame());
    return 1;
}

int frameCount(lua_State* L)
{
    lua_pushinteger(L, frameCountOf(self(L)));
    return 1;
}

int height(lua_State* L)
{
    lua_pushnumber(L, self(L)->height());
    return 1;
}

int width(lua_State* L)
{
    lua_pushnumber(L, self(L)->width());
    return 1;
}

int isInside(lua_State* L)
{
    Sprite* sprite = self(L);
    double x = 0.0;
    double y = 0.0;
    if (lua_gettop(L) == 3) {
        x = luaL_checknumber(L, 2);
        y = luaL_checknumber(L, 3);
    } else if (lua_gettop(L) == 2) {
        if (!lua_istable(L, 2))
            return typeError(L, 2, "table");
        Lua::getNumberField(L, 2, "x", &x);
        Lua::getNumberField(L, 2, "y", &y);
    } else {
        return argumentError(L, 2, "too few arguments");
    }
    lua_pushboolean(L, sprite->isInside(static_cast<float>(x), static_cast<float>(y)) ? 1 : 0);
    return 1;
}

int lastFrame(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 1, 2, "too many arguments");
    sprite->setFrame(frameCountOf(sprite) - 1);
    return 0;
}

int left(lua_State* L)
{
    lua_pushnumber(L, self(L)->left());
    return 1;
}

int top(lua_State* L)
{
    lua_pushnumber(L, self(L)->top());
    return 1;
}

// Sprite.new{...}: argument 1 is the set-up table.
int newSprite(lua_State* L)
{
    SpriteSetUp::checkTable(L, 1);
    // The loop runs backwards, so erasing an entry does not skip the one after it.
    for (int32_t i = s_unattached.size() - 1; i >= 0; --i) {
        if (s_unattached[i]->parent())
            s_unattached.erase(s_unattached.begin() + i);
    }
    Sprite* sprite = new Sprite(L, 1);
    // The sprite is held before pushObject, which pushes nil when the sprite got no script table.
    s_unattached.pushBack(SmartPtr<Sprite>(sprite));
    ScriptBindingsGameNode::pushObject(L, sprite);
    return 1;
}

int newChildSprite(lua_State* L)
{
    Sprite* parent = self(L);
    if (lua_gettop(L) != 2 || !lua_istable(L, 2))
        return argumentError(L, 3, "must have one table argument");
    SpriteSetUp::checkTable(L, 2);
    Sprite* sprite = new Sprite(L, 2);
    // A child sprite has a parent at once, so it is not kept in s_unattached.
    GameNode::addChild(sprite, parent);
    ScriptBindingsGameNode::pushObject(L, sprite);
    return 1;
}

int relocateAnchorPoint(lua_State* L)
{
    Sprite* sprite = self(L);
    PointArgument point = readPoint(L, sprite->anchorPoint());
    // A kind of 0 or more came from a name; -1 means free x and y.
    if (point.kind >= 0)
        sprite->relocateAnchorPointKind(point.kind);
    else
        sprite->relocateAnchorPoint(AnchorPoint(AnchorPoint::KIND_FREE, point.x, point.y));
    return 0;
}

int relocatePivotPoint(lua_State* L)
{
    Sprite* sprite = self(L);
    PointArgument point = readPoint(L, sprite->pivotPoint());
    if (point.kind >= 0)
        sprite->relocatePivotPointKind(point.kind);
    else
        sprite->relocatePivotPoint(AnchorPoint(AnchorPoint::KIND_FREE, point.x, point.y));
    return 0;
}

int setAnchorPoint(lua_State* L)
{
    Sprite* sprite = self(L);
    PointArgument point = readPoint(L, sprite->anchorPoint());
    if (point.kind >= 0)
        sprite->setAnchorPointKind(point.kind);
    else
        sprite->setAnchorPointXY(point.x, point.y);
    return 0;
}

int setPivotPoint(lua_State* L)
{
    Sprite* sprite = self(L);
    PointArgument point = readPoint(L, sprite->pivotPoint());
    if (point.kind >= 0)
        sprite->setPivotPointKind(point.kind);
    else
        sprite->setPivotPointXY(point.x, point.y);
    return 0;
}

int rotation(lua_State* L)
{
    lua_pushnumber(L, self(L)->rotation());
    return 1;
}

int scale(lua_State* L)
{
    Sprite* sprite = self(L);
    // Both the scale and the skew getters return a table {x = ..., y = ...}.
    pushPair(L, sprite->scaleX(), sprite->scaleY());
    return 1;
}

int skew(lua_State* L)
{
    Sprite* sprite = self(L);
    pushPair(L, sprite->skewX(), sprite->skewY());
    return 1;
}

int setAlpha(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 2, 3, "too many arguments");
    // luaL_checknumber raises an error when the value is missing or not a number.
    sprite->setAlpha(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int setColor(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 2, 3, "must have one table argument");
    if (!lua_istable(L, 2))
        return typeError(L, 2, "table");
    // Fields that are left out keep the current values. For example, {red = 1} changes only red.
    // The constructor takes alpha first.
    Color color = sprite->color();
    double a = color.a;
    double r = color.r;
    double g = color.g;
    double b = color.b;
    Lua::getNumberField(L, 2, "alpha", &a);
    Lua::getNumberField(L, 2, "red", &r);
    Lua::getNumberField(L, 2, "green", &g);
    Lua::getNumberField(L, 2, "blue", &b);
    sprite->setColor(Color(static_cast<float>(a), static_cast<float>(r), static_cast<float>(g),
                           static_cast<float>(b)));
    return 0;
}

int setFlipImageHorizontal(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 2, 3, "too many arguments");
    // lua_toboolean gives false for nil, false or a missing argument, so setFlipImageHorizontal()
    // clears the flip.
    sprite->setFlipImageHorizontal(lua_toboolean(L, 2) != 0);
    return 0;
}

int setFlipImageVertical(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 2, 3, "too many arguments");
    sprite->setFlipImageVertical(lua_toboolean(L, 2) != 0);
    return 0;
}

int setFrame(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 2, 3, "too many arguments");
    // The frame is not range-checked here.
    sprite->setFrame(static_cast<int32_t>(luaL_checkinteger(L, 2)));
    return 0;
}

int setObsolete(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 1, 2, "too many arguments");
    sprite->setObsolete(true);
    return 0;
}

int setRotation(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 2, 3, "too many arguments");
    sprite->setRotation(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int setScale(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 3, 4, "too many arguments");
    // With the sprite as the only argument, both scales fall back to 1. A single number, as in
    // setScale(2), sets both to 2.
    double x = 1.0;
    double y = 1.0;
    if (lua_gettop(L) == 3) {
        x = luaL_checknumber(L, 2);
        y = luaL_checknumber(L, 3);
    } else if (lua_gettop(L) == 2) {
        if (lua_isnumber(L, 2)) {
            x = y = lua_tonumber(L, 2);
        } else if (lua_istable(L, 2)) {
            // A table starts from the current scale, so {x = 3} keeps y.
            x = sprite->scaleX();
            y = sprite->scaleY();
            Lua::getNumberField(L, 2, "x", &x);
            Lua::getNumberField(L, 2, "y", &y);
        } else {
            return typeError(L, 2, "table");
        }
    }
    sprite->setScaleX(static_cast<float>(x));
    sprite->setScaleY(static_cast<float>(y));
    return 0;
}

int setSkew(lua_State* L)
{
    Sprite* sprite = self(L);
    checkAtMost(L, 3, 4, "too many arguments");
    // Unlike setScale, a missing value is an error rather than a reset.
    double x = sprite->skewX();
    double y = sprite->skewY();
    if (lua_gettop(L) == 3) {
        x = luaL_checknumber(L, 2);
        y = luaL_checknumber(L, 3);
    } else if (lua_gettop(L) == 2) {
        if (!lua_istable(L, 2))
            return typeError(L, 2, "table");
        Lua::getNumberField(L, 2, "x", &x);
        Lua::getNumberField(L, 2, "y", &y);
    } else {
        return argumentError(L, 2, "value expected");
    }
    sprite->setSkewX(static_cast<float>(x));
    sprite->setSkewY(static_cast<float>(y));
    return 0;
}

// "new" is called as Sprite.new{...} without a sprite, which is why it reads its set-up table from
// argument 1.
const luaL_Reg s_functions[] = {
    {"addSequentialAnimation", &addSequentialAnimation},
    {"alpha", &alpha},
    {"beginAnimation", &beginAnimation},
    {"beginSimultaneousAnimation", &beginSimultaneousAnimation},
    {"endSimultaneousAnimation", &endSimultaneousAnimation},
    {"firstFrame", &firstFrame},
    {"frame", &frame},
    {"frameCount", &frameCount},
    {"height", &height},
    {"width", &width},
    {"isInside", &isInside},
    {"lastFrame", &lastFrame},
    {"left", &left},
    {"top", &top},
    {"new", &newSprite},
    {"newChildSprite", &newChildSprite},
    {"relocateAnchorPoint", &relocateAnchorPoint},
    {"relocatePivotPoint", &relocatePivotPoint},
    {"rotation", &rotation},
    {"scale", &scale},
    {"skew", &skew},
    {"setAlpha", &setAlpha},
    {"setAnchorPoint", &setAnchorPoint},
    {"setPivotPoint", &setPivotPoint},
    {"setColor", &setColor},
    {"setFlipImageHorizontal", &setFlipImageHorizontal},
    {"setFlipImageVertical", &setFlipImageVertical},
    {"setFrame", &setFrame},
    {"setObsolete", &setObsolete},
    {"setRotation", &setRotation},
    {"setScale", &setScale},
    {"setSkew", &setSkew},
    {nullptr, nullptr},
};

} // namespace

bool ScriptBindingsSprite::giveClass(Sprite& sprite)
{
    Lua* lua = Lua::getInstance();
    // A sprite needs a script table before a class can be given to it.
    if (!lua || !lua->getState() || sprite.scriptReference() == iSceneScriptHost::NO_REFERENCE)
        return false;
    std::string scriptPath = lua->getScriptFolder() + SCRIPT_FILE;
    // A nonzero answer means the class table could not be set up, and the sprite's table is left
    // unchanged.
    if (Lua::setupMetatableForClass(ScriptBindingsGameNode::CLASS_NAME, CLASS_NAME, scriptPath.c_str(), "Sprite",
                                    s_functions) != 0)
        return false;
    return ScriptBindingsGameNode::setObjectClass(*lua, &sprite, CLASS_NAME);
}

void ScriptBindingsSprite::releaseUnattached()
{
    KbVector<SmartPtr<Sprite>> held;
    // Swapping first empties s_unattached before the held pointers are released when the local
    // vector goes out of scope.
    std::swap(held, s_unattached);
}

int32_t ScriptBindingsSprite::unattachedCount()
{
    return s_unattached.size();
}

const luaL_Reg* ScriptBindingsSprite::functions()
{
    return s_functions;
}

Sprite* ScriptBindingsSprite::checkSprite(lua_State* L, int index)
{
    BaseObject* object = ScriptBindingsGameNode::checkObject(L, index, Sprite::classInfo(), "not a Sprite");
    // The cast goes through GameNode, as in checkNode, after checkObject's isKindOf test for
    // Sprite.
    return static_cast<Sprite*>(static_cast<GameNode*>(object));
}

} // namespace Kb2
