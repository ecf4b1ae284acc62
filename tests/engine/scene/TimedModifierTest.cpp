/*
 * Tests the timed modifiers: the easing curves, the period and loop counting of ModifierFraction,
 * and the modifiers that move, scale, skew, rotate and fade a client node. Each modifier is given
 * its client with setClient and advanced with run(modifier, ms), and the client's values are
 * checked after each step. Options and setApply change where the start value comes from (the
 * client, or added to a relative target) and which axes are written. finish() jumps to the end
 * value, and a duration of 0 ends on the first update.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/scene/Easing.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierLocationLine.h"
#include "engine/scene/ModifierRotation.h"
#include "engine/scene/ModifierScale.h"
#include "engine/scene/ModifierSkew.h"
#include "tests/engine/scene/SceneTestSupport.h"

using Kb2::SmartPtr;
using SceneTest::CountingNode;
using SceneTest::PI;
using SceneTest::run;
using SceneTest::SpriteDouble;

namespace {

// A fraction modifier that records its period ends.
class PeriodProbe : public Kb2::ModifierFraction {
public:
    // The loop count is set after construction; setLoops is the only way this probe gets it.
    PeriodProbe(int32_t duration, int32_t loops) : Kb2::ModifierFraction(duration)
    {
        setLoops(loops);
    }
    // Each period end is recorded with whether it was the last, so the tests can check both how
    // many periods ended and which one ended the modifier.
    void onPeriodEnd(bool last) override { ends.push_back(last); }
    std::vector<bool> ends;
};

} // namespace

TEST(EasingTest, CurvesMeetAtTheEnds)
{
    struct Case {
        float t;
        float linear;
        float inOut;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {0.25f, 0.25f, 0.15625f}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.75f, 0.84375f},
                 {1.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Kb2::easeLinear(c.t), c.linear) << c.t;
        EXPECT_FLOAT_EQ(Kb2::easeInOut(c.t), c.inOut) << c.t;
    }
}

TEST(ModifierFractionTest, PeriodsAndLooping)
{
    struct Case {
        const char* what;
        int32_t duration;
        int32_t loops;
        std::vector<int32_t> steps;
        std::vector<bool> ends;
        bool finished;
        float value;
    } cases[] = {
        {"duration 0 finishes at once", 0, 1, {16}, {true}, true, 1.0f},
        {"halfway", 100, 1, {50}, {}, false, 0.5f},
        {"once", 100, 1, {60, 60}, {true}, true, 1.0f},
        {"three periods", 100, 3, {100, 100, 50, 50}, {false, false, true}, true, 1.0f},
        {"one step over several periods", 100, 3, {250}, {false, false}, false, 0.5f},
        {"for ever (0)", 100, 0, {100, 100, 100, 130}, {false, false, false, false}, false, 0.3f},
        {"for ever (-1)", 10, -1, {35}, {false, false, false}, false, 0.5f},
    };
    for (const Case& c : cases) {
        PeriodProbe probe(c.duration, c.loops);
        for (int32_t step : c.steps)
            run(probe, step);
        EXPECT_EQ(probe.ends, c.ends) << c.what;
        EXPECT_EQ(probe.hasFinishedBit(), c.finished) << c.what;
        EXPECT_NEAR(probe.value(), c.value, 1e-5f) << c.what;
        if (c.finished) {
            // Once finished, elapsed() is clamped to the duration.
            EXPECT_EQ(probe.elapsed(), c.duration) << c.what;
        }
    }
}

TEST(ModifierLocationLineTest, MovesAlongTheLine)
{
    // Linear from (0, 0) to (200, -100) over 100 ms, in steps of 25.
    SmartPtr<CountingNode> node(new CountingNode("n"));
    Kb2::ModifierLocationLine line(100, 200.0f, -100.0f, false, false);
    line.setClient(node.get());
    // This option is on by default here, so the line starts at the node's position (0, 0). Each 25
    // ms step covers a quarter of the way.
    EXPECT_TRUE(line.hasOption(Kb2::Modifier::OPTION_START_FROM_CLIENT));
    const float expected[][2] = {{50, -25}, {100, -50}, {150, -75}, {200, -100}};
    for (const auto& point : expected) {
        run(line, 25);
        EXPECT_FLOAT_EQ(node->x(), point[0]);
        EXPECT_FLOAT_EQ(node->y(), point[1]);
    }
    EXPECT_TRUE(line.isFinished());
    // Four steps make four x writes, so finishing on the last step does not write the end point a
    // second time.
    EXPECT_EQ(node->xWrites, 4);  // the last step's end point is written once, by finish
}

TEST(ModifierLocationLineTest, RelativeEasedAndSingleAxis)
{
    SmartPtr<CountingNode> node(new CountingNode("n"));
    node->setPosition(100.0f, 50.0f);
    // The counters are reset so that the setPosition call above is not counted as a write.
    node->xWrites = node->yWrites = 0;
    Kb2::ModifierLocationLine line(200, 10.0f, 0.0f, true, true);
    line.setClient(node.get());
    line.setApply(true, false);
    // The offset of 10 is added to the start x of 100, and eased: 100 + 10 × 0.15625 = 101.5625.
    // At t 0.5 the ease gives 0.5, so x is 105.
    run(line, 50);  // t = 0.25, eased 0.15625
    EXPECT_FLOAT_EQ(node->x(), 101.5625f);
    run(line, 50);
    EXPECT_FLOAT_EQ(node->x(), 105.0f);
    run(line, 500);
    EXPECT_FLOAT_EQ(node->x(), 110.0f);
    EXPECT_FLOAT_EQ(node->y(), 50.0f);
    EXPECT_EQ(node->yWrites, 0);
    EXPECT_FLOAT_EQ(line.currentX(), 110.0f);

    // Finished early, it jumps to the target.
    Kb2::ModifierLocationLine jump(1000, 5.0f, 6.0f, false, false);
    jump.setClient(node.get());
    // finish() before any update writes the target point at once.
    jump.finish();
    EXPECT_FLOAT_EQ(node->x(), 5.0f);
    EXPECT_FLOAT_EQ(node->y(), 6.0f);
}

TEST(ModifierScaleAndSkewTest, ValuesOverTime)
{
    SmartPtr<SpriteDouble> sprite(new SpriteDouble("s"));
    Kb2::ModifierScale scale(1.0f, 1.0f, 2.0f, 3.0f);
    scale.setClient(sprite.get());
    // The four-value constructor defaults to 300 ms with easeInOut. At 150 ms the ease gives 0.5,
    // so the scale is halfway: 1.5 and 2.0.
    EXPECT_EQ(scale.duration(), 300);
    EXPECT_EQ(scale.easing(), &Kb2::easeInOut);
    run(scale, 150);
    EXPECT_FLOAT_EQ(sprite->scaleX(), 1.5f);
    EXPECT_FLOAT_EQ(sprite->scaleY(), 2.0f);
    run(scale, 150);
    EXPECT_FLOAT_EQ(sprite->scaleX(), 2.0f);
    EXPECT_FLOAT_EQ(sprite->scaleY(), 3.0f);
    EXPECT_TRUE(scale.isFinished());

    // Start from the client, relative, linear, applied to y only.
    sprite->setSkewX(0.5f);
    sprite->setSkewY(0.25f);
    // As a relative modifier, y starts from the client's 0.25 and ends at 0.25 + 0.5 = 0.75. Only
    // y is applied, so x keeps its 0.5.
    Kb2::ModifierSkew skew(100, false, 0.5f, 0.5f);
    skew.addOptions(Kb2::Modifier::OPTION_RELATIVE);
    skew.setClient(sprite.get());
    skew.setApply(false, true);
    run(skew, 50);
    EXPECT_FLOAT_EQ(skew.startY(), 0.25f);
    EXPECT_FLOAT_EQ(sprite->skewY(), 0.5f);
    run(skew, 50);
    EXPECT_FLOAT_EQ(sprite->skewY(), 0.75f);
    EXPECT_FLOAT_EQ(sprite->skewX(), 0.5f);

    // Duration 0 applies the target on the first update.
    Kb2::ModifierSkew instant(0, true, 0.1f, 0.2f);
    instant.setClient(sprite.get());
    run(instant, 16);
    EXPECT_TRUE(instant.isFinished());
    EXPECT_FLOAT_EQ(sprite->skewX(), 0.1f);
    EXPECT_FLOAT_EQ(sprite->skewY(), 0.2f);

    // A client without graphics settings is left alone.
    SmartPtr<CountingNode> plain(new CountingNode("p"));
    // The plain node has no graphics settings. The modifier still runs its 300 ms and finishes
    // after 400 ms.
    Kb2::ModifierScale lost(1.0f, 1.0f, 2.0f, 2.0f);
    lost.setClient(plain.get());
    run(lost, 400);
    EXPECT_TRUE(lost.isFinished());
}

TEST(ModifierRotationTest, ContinuousTurnLagsOneStep)
{
    SmartPtr<SpriteDouble> sprite(new SpriteDouble("s"));
    Kb2::ModifierRotation spin(1000, false, 0.5f);
    spin.setClient(sprite.get());
    // Each update shows the angle of the time before its own step.
    const float expected[] = {0.5f, 0.5f - PI / 2.0f, 0.5f - PI, 0.5f - 1.5f * PI, 0.5f - 2.0f * PI};
    for (float angle : expected) {
        run(spin, 250);
        EXPECT_NEAR(sprite->rotation(), angle, 1e-5f);
    }
    // A continuous turn never finishes by itself, and finish() puts back the start angle of 0.5.
    EXPECT_FALSE(spin.isFinished());
    spin.finish();
    EXPECT_FLOAT_EQ(sprite->rotation(), 0.5f);

    // A turn time of 0 keeps the start angle instead of dividing by zero.
    Kb2::ModifierRotation stuck(0, true, 1.0f);
    stuck.setClient(sprite.get());
    run(stuck, 16);
    run(stuck, 16);
    EXPECT_FLOAT_EQ(sprite->rotation(), 1.0f);
}

TEST(ModifierRotationTest, TurnToAnAngle)
{
    SmartPtr<SpriteDouble> sprite(new SpriteDouble("s"));
    sprite->setRotation(1.0f);
    Kb2::ModifierRotation turn(100, PI, true);
    turn.setClient(sprite.get());
    struct Step {
        int32_t ms;
        float angle;
        bool finished;
    } steps[] = {{50, 1.0f, false}, {50, 1.0f + PI / 2.0f, false}, {10, 1.0f + PI, true}};
    for (const Step& s : steps) {
        run(turn, s.ms);
        EXPECT_NEAR(sprite->rotation(), s.angle, 1e-5f);
        EXPECT_EQ(turn.isFinished(), s.finished);
    }

    Kb2::ModifierRotation smooth(100, 2.0f, false, true);
    sprite->setRotation(0.0f);
    smooth.setClient(sprite.get());
    run(smooth, 25);
    run(smooth, 25);
    // After two 25 ms steps the lag shows the angle at t 0.25, with 0.25 eased to 0.15625: 2 ×
    // 0.15625.
    EXPECT_NEAR(sprite->rotation(), 2.0f * 0.15625f, 1e-5f);
}

TEST(ModifierAlphaTest, FadesOverTime)
{
    SmartPtr<SpriteDouble> sprite(new SpriteDouble("s"));
    sprite->setAlpha(0.9f);
    // Made now, started when the alpha is 0.6: fades from 0.6.
    Kb2::ModifierAlpha fade(300, 0.0f);
    fade.setClient(sprite.get());
    // target() gives the client's GraphicsSettings part, or null when the client has none.
    EXPECT_EQ(fade.target(), static_cast<Kb2::GraphicsSettings*>(sprite.get()));
    // The start alpha is read when the fade first runs, not when it is made, so it fades from 0.6,
    // not from 0.9.
    sprite->setAlpha(0.6f);
    run(fade, 150);
    EXPECT_FLOAT_EQ(sprite->alpha(), 0.3f);
    run(fade, 150);
    EXPECT_FLOAT_EQ(sprite->alpha(), 0.0f);
    EXPECT_TRUE(fade.isFinished());

    struct Case {
        const char* what;
        int32_t duration;
        float from;
        float to;
        uint32_t options;
        int32_t step;
        float expected;
        bool finished;
    } cases[] = {
        {"relative ends at to + from", 100, 0.2f, 0.5f, Kb2::Modifier::OPTION_RELATIVE, 200, 0.7f, true},
        {"relative halfway", 100, 0.2f, 0.5f, Kb2::Modifier::OPTION_RELATIVE, 50, 0.45f, false},
        {"duration 0 sets the end", 0, 1.0f, 0.25f, 0, 16, 0.25f, true},
        {"plain halfway", 200, 1.0f, 0.0f, 0, 50, 0.75f, false},
    };
    for (const Case& c : cases) {
        Kb2::ModifierAlpha alpha(c.duration, c.from, c.to);
        alpha.addOptions(c.options);
        alpha.setClient(sprite.get());
        run(alpha, c.step);
        EXPECT_NEAR(sprite->alpha(), c.expected, 1e-6f) << c.what;
        EXPECT_EQ(alpha.isFinished(), c.finished) << c.what;
    }

    // A client without settings gives no target.
    SmartPtr<CountingNode> plain(new CountingNode("p"));
    Kb2::ModifierAlpha none(100, 0.0f);
    none.setClient(plain.get());
    EXPECT_EQ(none.target(), nullptr);
    // With no target nothing is written, but the time still runs out and the fade finishes.
    run(none, 200);
    EXPECT_TRUE(none.isFinished());
}
