// The drawing context: everything reaches the screen or an off-screen image
// through one. It carries its own graphics settings (a node copies its
// settings in before drawing), stacks of matrices, colours and clip polygons
// (each entry already combined with those below it), and a pool of draw
// batches written into the renderer's shared buffers between begin and end
// and drawn, merged where their state allows, by end. Main thread only.
//
// Contexts nest: painting into an image while the frame is being drawn opens
// a second context; ending it draws its batches into its image and hands
// the shared buffers back to the outer context.
#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/media/GraphicsSettings.h"
#include "engine/media/PolygonF.h"
#include "engine/media/VertexBufferSlice.h"

namespace Kb2 {

class iRenderTarget;
class ImageData;

class Graphics : public BaseObject, public GraphicsSettings {
    KB2_CLASS_RECORD(Graphics)

public:
    // Slices the pool starts with, and how many it grows by.
    static constexpr int32_t INITIAL_SLICES = 20;
    static constexpr int32_t SLICE_GROWTH = 100;

    // A context drawing into the target; null means the renderer's default
    // target (the back buffer).
    explicit Graphics(iRenderTarget* target);
    ~Graphics() override;
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    BaseObject* interfaceOwner() override { return this; }
    Interface* getInterface(const ClassInfo* interfaceRecord) override;

    // The settings of another object, and the owner's position with them.
    void copyFrom(const GraphicsSettings& other) override;
    void reset() override;
    // m = top of the matrix stack (when there is one), then the settings'
    // own transform. True when either did anything.
    bool applyTo(Matrix3x3& m) override;
    float positionX() const override { return position.x; }
    float positionY() const override { return position.y; }

    // Starts drawing; true.
    bool begin();
    // Draws what was gathered into the target; whether the renderer's end
    // of scene succeeded (false when nothing was drawn).
    bool end();

    void pushMatrix(const Matrix3x3& m);
    void popMatrix();
    void pushColor(const Color& c);
    void pushAlpha(float alpha);
    void pushColorRgb(float r, float g, float b);
    void popColor();
    // Pushes p (through the matrix stack) combined with the current clip.
    void pushClip(const PolygonF& p);
    void popClip();

    // The settings' colour times the top of the colour stack.
    Color currentColor() const;

    // Draws the settings' frame into the settings' clip polygon.
    void draw();
    // Fills the rectangle (transformed like a node) with the current colour.
    void drawRect(float x, float y, float width, float height);
    // The closed outline of the clip polygon as a one-pixel line strip.
    void drawUntexturedPolygon();
    // A clear command with the current colour.
    void beginBatch();
    // Draws the gathered batches, merging runs of equal state.
    void flush();

    iRenderTarget* target;
    KbVector<PolygonF> clips;
    KbVector<Matrix3x3> matrices;
    KbVector<Color> colors;
    float viewport[4];
    PolygonF quad;
    KbVector<VertexBufferSlice> slices;
    uint32_t slicesUsed;
    bool active;
    Point_t<float> position;
    bool spare;

private:
    // A granted slice of the shared buffers, or null when refused.
    VertexBufferSlice* allocateSlice(uint32_t vertexCount, uint32_t indexCount);
    void emitPolygon(PolygonF& polygon, ImageData* texture, bool alphaBlend);
    // What to draw for the world quad under the current clip: the quad, its
    // intersection with the clip, or the clip with the quad's colours and
    // texture coordinates. False when nothing is to be drawn.
    bool clipQuad(PolygonF*& result, PolygonF& scratch, uint32_t fields);
    void drawUntexturedFill();
    void lockSharedBuffers(bool discard);
    void unlockSharedBuffers();

    PolygonF m_clipped;
};

} // namespace Kb2
