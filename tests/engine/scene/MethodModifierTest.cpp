#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierMethodParam.h"

namespace {

struct Record {
    int calls = 0;
};

// A node whose operations the method steps call.
class Target : public Kb2::GameNode {
public:
    void setFlag(bool on) { flags.push_back(on); }
    void count(Record& record) { ++record.calls; }
    std::vector<bool> flags;
};

TEST(MethodModifierTest, CallsItsClientOnceWithTheStoredArgument)
{
    Kb2::SmartPtr<Target> target(new Target());
    Record record;
    Kb2::SmartPtr<Kb2::ModifierMethodParam<Target, bool>> flag(
        new Kb2::ModifierMethodParam<Target, bool>(&Target::setFlag, true));
    // By reference: the step reaches the very object it was given.
    Kb2::SmartPtr<Kb2::ModifierMethodParam<Target, Record&>> counter(
        new Kb2::ModifierMethodParam<Target, Record&>(&Target::count, record));
    flag->setClient(target.get());
    counter->setClient(target.get());
    EXPECT_NE(std::string::npos, flag->describe().find("on <"));

    for (int frame = 0; frame < 3; ++frame) {
        flag->update(16);
        counter->update(16);
    }
    flag->finish();
    EXPECT_TRUE(flag->isFinished());
    EXPECT_TRUE(counter->isFinished());
    EXPECT_EQ(std::vector<bool>{true}, target->flags);
    EXPECT_EQ(1, record.calls);

    // A disabled step no longer names its client; one without a client of
    // the class calls nothing and still ends.
    flag->setDisabled(true);
    EXPECT_EQ(std::string::npos, flag->describe().find("on <"));
    Kb2::SmartPtr<Kb2::GameNode> other(new Kb2::GameNode());
    Kb2::SmartPtr<Kb2::ModifierMethodParam<Target, Record&>> stray(
        new Kb2::ModifierMethodParam<Target, Record&>(&Target::count, record));
    stray->setClient(other.get());
    stray->update(16);
    EXPECT_TRUE(stray->isFinished());
    EXPECT_EQ(1, record.calls);
}

} // namespace
