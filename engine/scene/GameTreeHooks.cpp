/*
 * Implements the scene-graph hooks for trees of GameNode. The link and flag queries forward to
 * GameNode and answer a null node with null or false. The update and purge hooks forward to
 * GameTree and AnimTree. Rendering walks the tree recursively. For each node, every clip, matrix
 * or colour that renderNode pushes is popped after that node's children, in reverse order, so each
 * sibling starts from the context its parent left.
 */
#include "engine/scene/GameTreeHooks.h"

#include <cmath>

#include "engine/media/Graphics.h"
#include "engine/media/GraphicsSettings.h"
#include "engine/media/Renderer.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/iClippable.h"
#include "engine/scene/iRenderable.h"

namespace Kb2 {

namespace {

// The game tree is made of nodes and the animation tree of modifiers.
GameNode* asNode(BaseObject* object)
{
    return static_cast<GameNode*>(object);
}

} // namespace

// A function-local static, built on first use and shared by every caller.
GameTreeHooks& GameTreeHooks::instance()
{
    static GameTreeHooks hooks;
    return hooks;
}

BaseObject* GameTreeHooks::firstChild(BaseObject* node)
{
    return node ? asNode(node)->firstChild() : nullptr;
}

BaseObject* GameTreeHooks::nextSibling(BaseObject* node)
{
    return node ? asNode(node)->nextSibling() : nullptr;
}

BaseObject* GameTreeHooks::parent(BaseObject* node)
{
    return node ? asNode(node)->parent() : nullptr;
}

bool GameTreeHooks::isObsolete(BaseObject* node)
{
    return node && asNode(node)->isObsolete();
}

bool GameTreeHooks::isVisible(BaseObject* node)
{
    return node && asNode(node)->isVisible();
}

bool GameTreeHooks::isSuspended(BaseObject* node)
{
    return node && asNode(node)->isSuspended();
}

void GameTreeHooks::updateTree(BaseObject* node, int ms)
{
    // There is no null check here; GameTree::updateNodes returns on a null root.
    GameTree::updateNodes(asNode(node), ms);
}

void GameTreeHooks::purgeTree(BaseObject* node)
{
    GameTree::purgeNodes(asNode(node));
}

void GameTreeHooks::updateNode(BaseObject* node, int ms)
{
    if (node)
        asNode(node)->updateTree(ms);
}

void GameTreeHooks::tickAnimations(BaseObject* animationTree, int ms)
{
    AnimTree::tick(static_cast<Modifier*>(animationTree), ms);
}

void GameTreeHooks::purgeAnimations(BaseObject* animationTree)
{
    AnimTree::purge(static_cast<Modifier*>(animationTree));
}

void GameTreeHooks::renderNode(Graphics& graphics, BaseObject* object)
{
    GameNode* node = asNode(object);
    if (!node || !node->isVisible() || node->isObsolete())
        return;

    bool clipped = false;
    // The clip is pushed before the node draws itself, so it limits the node's own drawing as well
    // as its children's.
    if (iClippable* clippable = iClippable::of(node)) {
        if (PolygonF* clip = clippable->subtreeClip()) {
            graphics.pushClip(*clip);
            clipped = true;
        }
    }

    // The node draws in the context its parent set up. Its own transform and colour are pushed
    // only after this, and they affect only its children.
    if (iRenderable* renderable = iRenderable::of(node))
        renderable->render(graphics);

    bool moved = false;
    GraphicsSettings* settings = GraphicsSettings::of(node);
    if (settings && settings->isTransformed()) {
        settings->updateMatrices();
        graphics.pushMatrix(settings->localMatrix());
        moved = true;
    } else {
        const float x = node->x();
        const float y = node->y();
        // A position within the tolerance of zero on both axes pushes nothing. For example, (0, 0)
        // skips the matrix, while (3, 0) pushes a translation by 3 in x.
        if (std::fabs(x) >= GraphicsSettings::TOLERANCE || std::fabs(y) >= GraphicsSettings::TOLERANCE) {
            Matrix3x3 translation;
            graphics.pushMatrix(translation.setTranslation(x, y));
            moved = true;
        }
    }

    bool tinted = false;
    if (settings) {
        const Color& c = settings->color();
        // When both colour-use bits are set, none of the branches below runs and no colour is
        // pushed. With neither bit set, the whole colour is pushed unless it equals a default
        // Color.
        const bool alphaOnly = (settings->colorUse() & GraphicsSettings::COLOR_USE_ALPHA) != 0;
        const bool rgbOnly = (settings->colorUse() & GraphicsSettings::COLOR_USE_RGB) != 0;
        if (alphaOnly && !rgbOnly) {
            // Alpha 1 changes nothing, so only a different alpha, for example 0.5, is pushed.
            if (c.a != 1.0f) {
                graphics.pushAlpha(c.a);
                tinted = true;
            }
        } else if (rgbOnly && !alphaOnly) {
            if (c.r != 1.0f || c.g != 1.0f || c.b != 1.0f) {
                graphics.pushColorRgb(c.r, c.g, c.b);
                tinted = true;
            }
        } else if (!alphaOnly && !rgbOnly) {
            if (c != Color()) {
                graphics.pushColor(c);
                tinted = true;
            }
        }
    }

    for (GameNode* child = node->firstChild(); child; child = child->nextSibling())
        renderNode(graphics, child);

    // popColor undoes pushAlpha, pushColorRgb and pushColor alike.
    if (tinted)
        graphics.popColor();
    if (moved)
        graphics.popMatrix();
    if (clipped)
        graphics.popClip();
}

void GameTreeHooks::renderFrame(BaseObject* gameTree)
{
    Renderer* renderer = Renderer::getInstance();
    if (!renderer)
        return;
    // A lost device is reset before the frame is drawn, not after.
    if (renderer->isDeviceLost())
        renderer->resetDevice();
    Graphics* graphics = renderer->defaultGraphics.get();
    if (!graphics)
        return;
    graphics->begin();
    renderNode(*graphics, gameTree);
    // The frame is presented only when end reports success.
    if (graphics->end())
        renderer->present();
}

} // namespace Kb2
