#include <gtest/gtest.h>

#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"

namespace {

struct Counted : Kb2::BaseObject {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() override { ++*destroyed; }
    int* destroyed;
};

} // namespace

TEST(KbVectorTest, CapacityFollowsTheGrowthRule)
{
    KbVector<int> v;
    EXPECT_EQ(v.capacity(), 0);
    v.pushBack(1);
    EXPECT_EQ(v.capacity(), 16);
    for (int i = 2; i <= 16; ++i)
        v.pushBack(i);
    EXPECT_EQ(v.capacity(), 16);
    v.pushBack(17);
    EXPECT_EQ(v.capacity(), 32);
    v.reserve(100);
    EXPECT_EQ(v.capacity(), 128);

    KbVector<int> small;
    small.reserve(8);
    EXPECT_EQ(small.capacity(), 16);  // the rule raises any growth to 16 first

    KbVector<int> five;
    for (int i = 0; i < 5; ++i)
        five.pushBack(i);
    KbVector<int> target;
    target.resize(2);
    target.clear();
    EXPECT_EQ(target.capacity(), 16);
    KbVector<int> exact;
    exact.assign(five);
    EXPECT_EQ(exact.capacity(), 5);  // assign allocates exactly, not by the rule
    EXPECT_EQ(exact.size(), 5);
    EXPECT_EQ(exact[4], 4);
}

TEST(KbVectorTest, StringsSurviveGrowthAndErase)
{
    // Short strings live inside their own object: relocating them as raw bytes
    // would leave dangling pointers.
    KbVector<std::string> v;
    for (int i = 0; i < 40; ++i)
        v.pushBack("s" + std::to_string(i));
    EXPECT_EQ(v.capacity(), 64);
    std::string* next = v.erase(v.begin() + 10, v.begin() + 15);
    EXPECT_EQ(*next, "s15");
    ASSERT_EQ(v.size(), 35);
    for (int i = 0; i < 35; ++i) {
        int expected = i < 10 ? i : i + 5;
        EXPECT_EQ(v[i], "s" + std::to_string(expected));
    }
    v.pushBack(v[0]);  // an element of the vector itself, pushed while it grows
    EXPECT_EQ(v.back(), "s0");
    EXPECT_EQ(*v.remove("s20"), "s21");
    EXPECT_EQ(v.remove("absent"), v.end());
    EXPECT_FALSE(v.contains("s20"));
    EXPECT_TRUE(v.contains("s39"));
    v.resize(3);
    EXPECT_EQ(v.size(), 3);
    EXPECT_EQ(v[2], "s2");
}

TEST(KbVectorTest, ClearReleasesSmartPointersOnceAndKeepsCapacity)
{
    int destroyed = 0;
    {
        KbVector<Kb2::SmartPtr<Counted>> v;
        for (int i = 0; i < 20; ++i)
            v.pushBack(Kb2::SmartPtr<Counted>(new Counted(&destroyed)));
        Kb2::SmartPtr<Counted> kept = v[3];
        EXPECT_EQ(kept->getRefCount(), 2);
        v.clear();
        EXPECT_EQ(destroyed, 19);
        EXPECT_EQ(kept->getRefCount(), 1);
        EXPECT_EQ(v.capacity(), 32);
        EXPECT_EQ(v.size(), 0);
    }
    EXPECT_EQ(destroyed, 20);
}

TEST(SmartPtrTest, SelfAssignmentKeepsTheObject)
{
    int destroyed = 0;
    Counted* raw = new Counted(&destroyed);
    Kb2::SmartPtr<Counted> p(raw);
    p = raw;
    EXPECT_EQ(raw->getRefCount(), 1);
    Kb2::SmartPtr<Counted>& alias = p;
    p = alias;
    EXPECT_EQ(raw->getRefCount(), 1);
    EXPECT_EQ(destroyed, 0);

    // Replacing the last owner's object by one that the old object owns must
    // not free the new one first.
    Kb2::SmartPtr<Counted> other(new Counted(&destroyed));
    p = other;
    EXPECT_EQ(destroyed, 1);
    other = nullptr;
    EXPECT_EQ(destroyed, 1);
    p.reset();
    EXPECT_EQ(destroyed, 2);
}
