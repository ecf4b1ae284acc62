// Cursor requests, anchor points and the random generator.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/AnchorPoint.h"
#include "engine/core/BaseObject.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/Rand.h"

using Kb2::MouseCursorCounter;

namespace {

// Counts the entries in one kind's request list that point at the given object; an object can
// appear more than once because each active counter adds its own entry.
int countOf(int32_t kind, Kb2::BaseObject* value)
{
    int n = 0;
    for (Kb2::BaseObject* entry : MouseCursorCounter::requests(kind))
        n += entry == value ? 1 : 0;
    return n;
}

} // namespace

// The shown cursor is the highest kind among the active requests, and 0 while none is active.
TEST(MouseCursorCounter, HighestRequestedKindShows)
{
    Kb2::BaseObject a, b, c;
    EXPECT_EQ(MouseCursorCounter::shownCursor(), 0);
    MouseCursorCounter hand1(1, &a), hand2(1, &b), wait(4, &c);
    hand1.setActive(true);
    hand2.setActive(true);
    wait.setActive(true);
    EXPECT_EQ(MouseCursorCounter::shownCursor(), 4);
    wait.setActive(false);
    EXPECT_EQ(MouseCursorCounter::shownCursor(), 1);
    hand1.setActive(false);
    // The second counter still asks for kind 1, so dropping the first leaves the shown cursor at 1
    // until the last request goes.
    EXPECT_EQ(MouseCursorCounter::shownCursor(), 1);
    hand2.setActive(false);
    EXPECT_EQ(MouseCursorCounter::shownCursor(), 0);
}

TEST(MouseCursorCounter, RequestsAreCountedPerCounter)
{
    Kb2::BaseObject owner, other;
    {
        MouseCursorCounter first(2, &owner), second(2, &owner);
        first.setActive(true);
        first.setActive(true); // twice: still one request
        EXPECT_EQ(countOf(2, &owner), 1);
        second.setActive(true); // same owner, another counter
        EXPECT_EQ(countOf(2, &owner), 2);
        second.setActive(false);
        EXPECT_EQ(countOf(2, &owner), 1);

        // Changing the value moves an active request and only stores an inactive one.
        first.setCursor(&other);
        EXPECT_EQ(countOf(2, &owner), 0);
        EXPECT_EQ(countOf(2, &other), 1);
        second.setCursor(&other);
        // The second counter is inactive, so it only stores its new value and the list still holds
        // just the first counter's request.
        EXPECT_EQ(countOf(2, &other), 1);
        EXPECT_EQ(second.getValue(), &other);
    } // destroyed while active: the request goes
    EXPECT_EQ(countOf(2, &other), 0);

    MouseCursorCounter outside(12, &owner); // no such kind: never listed
    outside.setActive(true);
    EXPECT_TRUE(MouseCursorCounter::requests(12).empty());
}

// Kinds 0 to 8 place the point on a three-by-three grid over the size given to offset: column kind
// % 3 and row kind / 3 each pick 0, the half or the whole extent, so kind 5 gives 101, 25.
TEST(AnchorPoint, KindsResolveOnTheGrid)
{
    struct Case {
        int32_t kind;
        float x, y;
    };
    // With the last argument true, half of 101 comes out as 50 rather than 50.5, and the starting
    // -1 coordinates are replaced for every grid kind.
    const Case cases[] = {{0, 0, 0}, {1, 50, 0}, {2, 101, 0}, {3, 0, 25}, {4, 50, 25},
                          {5, 101, 25}, {6, 0, 50}, {7, 50, 50}, {8, 101, 50}};
    for (const Case& c : cases) {
        Kb2::AnchorPoint point(c.kind, -1.0f, -1.0f, true);
        point.offset(101.0f, 50.0f);
        EXPECT_FLOAT_EQ(point.x, c.x) << c.kind;
        EXPECT_FLOAT_EQ(point.y, c.y) << c.kind;
    }
    // With the last argument false, kind 4 over 101 by 51 lands exactly on 50.5, 25.5.
    Kb2::AnchorPoint exact(4, 0, 0, false);
    exact.offset(101.0f, 51.0f);
    EXPECT_FLOAT_EQ(exact.x, 50.5f);
    EXPECT_FLOAT_EQ(exact.y, 25.5f);

    // Free points and unknown kinds keep their place, even with rounding.
    for (int32_t kind : {9, 10, -1}) {
        Kb2::AnchorPoint free(kind, 3.7f, 4.2f, true);
        free.offset(100.0f, 100.0f);
        EXPECT_FLOAT_EQ(free.x, 3.7f);
        EXPECT_FLOAT_EQ(free.y, 4.2f);
    }
    EXPECT_EQ(Kb2::AnchorPoint().getClassInfo()->name, "AnchorPoint");
}

TEST(Rand, SeedingAndDraws)
{
    // The expected states show the seed XORed with 0x5DEECE66D and kept to 48 bits. 12345 changes
    // only the low bits, and 0x10000 as the second argument sets bit 48, which the mask drops.
    EXPECT_EQ(Kb2::Rand(0, 0).getState(), 0x5DEECE66Dull);
    EXPECT_EQ(Kb2::Rand(12345, 0).getState(), 0x5DEECD654ull);
    EXPECT_EQ(Kb2::Rand(0, 0x10000).getState(), (0x1000000000000ull ^ 0x5DEECE66Dull) & 0xFFFFFFFFFFFFull);

    Kb2::Rand r(0, 0);
    EXPECT_NEAR(r.rangeF(0.0f, 1.0f), 0.73096776f, 1e-6f);
    EXPECT_EQ(r.getState(), 0xBB20B4600A74ull);

    // The top 32 bits are taken as unsigned: 0xBB20B460 % 10 = 8.
    Kb2::Rand unsignedDraw(0, 0);
    EXPECT_EQ(unsignedDraw.range(0, 10), static_cast<int32_t>(0xBB20B460u % 10u));
    Kb2::Rand offsetDraw(0, 0);
    EXPECT_EQ(offsetDraw.range(-5, 5), -5 + static_cast<int32_t>(0xBB20B460u % 10u));

    Kb2::Rand draws(42, 0);
    uint64_t before = draws.getState();
    EXPECT_EQ(draws.range(7, 7), 7); // equal bounds: the bound, no draw needed
    EXPECT_EQ(draws.getState(), before);
    for (int i = 0; i < 200; ++i) {
        int32_t v = draws.range(3, 8);
        EXPECT_GE(v, 3);
        EXPECT_LT(v, 8);
        // With reversed bounds the result may equal the first bound 8 but never the second bound
        // 3.
        int32_t w = draws.range(8, 3);
        EXPECT_GT(w, 3);
        EXPECT_LE(w, 8);
        // Across the full int32 span the upper bound still stays excluded.
        int32_t wide = draws.range(INT32_MIN, INT32_MAX);
        EXPECT_LT(wide, INT32_MAX);
        float f = draws.rangeF(-2.0f, 2.0f);
        EXPECT_GE(f, -2.0f);
        EXPECT_LT(f, 2.0f);
    }
}
