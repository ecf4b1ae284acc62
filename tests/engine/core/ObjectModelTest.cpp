/*
 * Checks the runtime class records and the reference counting of BaseObject. isKindOf answers by
 * walking each record's list of bases, and the table of all records is checked for unique names
 * and for bases that lie inside the table. addRef and release show when an object is destroyed.
 * The last test checks the factory singleton's text form and that a plain BaseObject answers no
 * interface.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/StringConversion.h"

namespace {

// Sets the flag it was given when it is destroyed, so a test can see the moment release deletes
// it.
struct Tracked : Kb2::BaseObject {
    explicit Tracked(bool* destroyed) : destroyed(destroyed) {}
    ~Tracked() override { *destroyed = true; }
    bool* destroyed;
};

} // namespace

TEST(ObjectModelTest, IsKindOfFollowsTheRecords)
{
    namespace R = Kb2::ClassRecords;
    struct Case {
        const Kb2::ClassInfo& record;
        const Kb2::ClassInfo& target;
        bool expected;
    } cases[] = {
        {R::Scene(), R::Sprite(), true},              // through Dialog
        {R::SceneManager(), R::BaseObject(), true},   // through iTask
        {R::iMessageListener(), R::BaseObject(), false},
        {R::PropertyNode(), R::BaseObject(), false},  // AbstractProperty records no base
        {R::BaseObject(), R::Scene(), false},
        {R::Scene(), R::Scene(), true},
        {R::Slider(), R::iGuiMethod(), true},         // a later base in the list
        {R::ImageDataBufferD3D(), R::ImageData(), true},
        {R::OnlineHighscoreSubmit(), R::HighScoreTable(), true},
        {R::Tooltip(), R::Interface(), true},         // via iInputListener
        {R::SceneManager(), R::Scene(), false},
        {R::PropertyStore(), R::AbstractProperty(), true},
    };
    // A record is a kind of itself and of any record reached by following bases. The base may sit
    // at any position in a base list and be any number of steps away.
    for (const Case& c : cases)
        EXPECT_EQ(Kb2::isKindOf(&c.record, &c.target), c.expected) << c.record.name << " -> " << c.target.name;
}

TEST(ObjectModelTest, EveryRecordIsNamedOnceAndEndsItsBases)
{
    const std::vector<const Kb2::ClassInfo*>& all = Kb2::ClassRecords::all();
    std::set<std::string> names;
    std::set<const Kb2::ClassInfo*> records(all.begin(), all.end());
    for (const Kb2::ClassInfo* record : all) {
        EXPECT_TRUE(names.insert(record->name).second) << record->name;
        ASSERT_NE(record->bases, nullptr);
        // bases is an array ended by nullptr, so the walk stops at the first null; an empty list
        // is just that null, as Interface shows below.
        for (const Kb2::ClassInfo* const* base = record->bases; *base; ++base)
            EXPECT_TRUE(records.count(*base)) << record->name << " has a base outside the table";
    }
    // The engine's 138 records, plus the two message data kinds that are told
    // apart by record.
    EXPECT_EQ(all.size(), 140u);
    EXPECT_TRUE(names.count("TemplateMessageData"));
    EXPECT_TRUE(names.count("DragDropMessageData"));
    EXPECT_EQ(Kb2::ClassRecords::Interface().bases[0], nullptr);
}

TEST(ObjectModelTest, ReleaseDestroysAtZero)
{
    bool destroyed = false;
    Tracked* fresh = new Tracked(&destroyed);
    EXPECT_EQ(fresh->getRefCount(), 0);
    fresh->addRef();
    fresh->release();
    EXPECT_TRUE(destroyed);

    destroyed = false;
    Tracked* shared = new Tracked(&destroyed);
    shared->addRef();
    shared->addRef();
    shared->release();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(shared->getRefCount(), 1);
    shared->release();
    EXPECT_TRUE(destroyed);
}

TEST(ObjectModelTest, DescriptionsAndInterfaces)
{
    Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(Kb2::ObjectFactory::getInstance(), factory);
    // Something besides this test already holds a reference to the factory, so its count is at
    // least one.
    EXPECT_GE(factory->getRefCount(), 1);

    char expected[64];
    // The expected text is the class name followed by the address of the object's BaseObject part
    // in upper-case hex; describe adds "; " after it.
    std::snprintf(expected, sizeof expected, "ObjectFactory: 0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(static_cast<Kb2::BaseObject*>(factory))));
    EXPECT_EQ(factory->toString(), expected);
    EXPECT_EQ(factory->describe(), std::string(expected) + "; ");

    bool destroyed = false;
    Kb2::BaseObject* plain = new Tracked(&destroyed);
    // A plain object answers no record's interface, and its own record is BaseObject.
    for (const Kb2::ClassInfo* record : Kb2::ClassRecords::all())
        EXPECT_EQ(plain->getInterface(record), nullptr);
    EXPECT_EQ(plain->getClassInfo(), &Kb2::ClassRecords::BaseObject());
    delete plain;
}
