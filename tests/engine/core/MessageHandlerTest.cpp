/*
 * Drives MessageHandler with Recorder listeners, which log each message's type id and then run a
 * per-test action that may send messages or add, remove or destroy listeners mid-delivery. The
 * expected logs fix the rules: a message sent during a delivery waits until it ends, list changes
 * take effect only afterwards and destroyed listeners are skipped. A unique handler moves a
 * re-added listener to the end, and listeners join the window handler when they are made. Message
 * data is shared by reference count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Message.h"
#include "engine/core/MessageHandler.h"
#include "engine/core/ScrollMessageData.h"
#include "engine/core/TemplateMessageData.h"
#include "engine/core/iMessageListener.h"

namespace {

typedef std::vector<std::string> Log;

// Records "<name>:<type id>" for every message it sees, then runs its action.
struct Recorder : Kb2::iMessageListener {
    Recorder(std::string name, Log* log) : name(std::move(name)), log(log) {}
    void onMessage(const Kb2::Message& message) override
    {
        log->push_back(name + ":" + std::to_string(message.getTypeId()));
        if (action)
            action(message);
    }
    std::string name;
    Log* log;
    std::function<void(const Kb2::Message&)> action;
};

} // namespace

TEST(MessageHandlerTest, MessagesSentDuringADeliveryWaitForIt)
{
    Log log;
    Kb2::MessageHandler handler;
    Recorder a("a", &log), b("b", &log);
    handler.addListener(&a);
    handler.addListener(&b);
    // The send from inside a's handler is queued, so b gets message 1 before anyone gets message
    // 2.
    a.action = [&](const Kb2::Message& m) {
        if (m.getTypeId() == 1)
            handler.sendMessage(Kb2::Message(2));
    };
    handler.sendMessage(Kb2::Message(1));
    EXPECT_EQ(log, (Log{"a:1", "b:1", "a:2", "b:2"}));
}

TEST(MessageHandlerTest, ListChangesDuringADeliveryWaitForItsEnd)
{
    Log log;
    Kb2::MessageHandler handler;
    Recorder a("a", &log), b("b", &log), late("late", &log);
    handler.addListener(&a);
    handler.addListener(&b);
    a.action = [&](const Kb2::Message& m) {
        if (m.getTypeId() == 1) {
            handler.addListener(&late);
            handler.removeListener(&b);
            handler.sendMessage(Kb2::Message(2));
        }
    };
    handler.sendMessage(Kb2::Message(1));
    // b was removed during the delivery but still gets all of it; late was
    // added during it and sees neither message of that delivery.
    EXPECT_EQ(log, (Log{"a:1", "b:1", "a:2", "b:2"}));
    log.clear();
    handler.sendMessage(Kb2::Message(3));
    // The next delivery sees the applied changes: b is gone and late is at the end.
    EXPECT_EQ(log, (Log{"a:3", "late:3"}));
}

TEST(MessageHandlerTest, AListenerDestroyedDuringADeliveryIsNotCalled)
{
    Log log;
    Kb2::MessageHandler handler;
    Recorder a("a", &log);
    std::unique_ptr<Recorder> doomed(new Recorder("doomed", &log));
    Recorder c("c", &log);
    handler.addListener(&a);
    handler.addListener(doomed.get());
    handler.addListener(&c);
    a.action = [&](const Kb2::Message& m) {
        if (m.getTypeId() == 1) {
            handler.sendMessage(Kb2::Message(2));
            // doomed comes after a in the list, so it is destroyed before its turn for message 1,
            // and the queued message 2 skips it too.
            doomed.reset();
        }
    };
    handler.sendMessage(Kb2::Message(1));
    EXPECT_EQ(log, (Log{"a:1", "c:1", "a:2", "c:2"}));
    // Its destruction also took it out of the list.
    EXPECT_EQ(handler.getListeners().size(), 2);

    // Also when its addition was still pending.
    log.clear();
    std::unique_ptr<Recorder> pending(new Recorder("pending", &log));
    a.action = [&](const Kb2::Message&) {
        handler.addListener(pending.get());
        // The pending add names an object destroyed before the delivery ends, so it never joins
        // and messages 3 and 4 reach only a and c.
        pending.reset();
    };
    handler.sendMessage(Kb2::Message(3));
    a.action = nullptr;
    handler.sendMessage(Kb2::Message(4));
    EXPECT_EQ(log, (Log{"a:3", "c:3", "a:4", "c:4"}));
}

TEST(MessageHandlerTest, UniqueAddMovesToTheEnd)
{
    Log log;
    Recorder a("a", &log), b("b", &log), stranger("s", &log);
    Kb2::MessageHandler unique(true);
    unique.addListener(&a);
    unique.addListener(&b);
    // With uniqueness on, adding a again removes its earlier entry and appends it.
    unique.addListener(&a);
    ASSERT_EQ(unique.getListeners().size(), 2);
    EXPECT_EQ(unique.getListeners()[0], &b);
    EXPECT_EQ(unique.getListeners()[1], &a);
    // Removing a listener that is not in the list leaves the list unchanged.
    unique.removeListener(&stranger);
    EXPECT_EQ(unique.getListeners().size(), 2);

    Kb2::MessageHandler plain;
    plain.addListener(&a);
    plain.addListener(&a);
    EXPECT_EQ(plain.getListeners().size(), 2);
    // Without uniqueness the same listener is listed twice, and one removal takes away only one
    // entry.
    plain.removeListener(&a);
    EXPECT_EQ(plain.getListeners().size(), 1);
}

TEST(MessageHandlerTest, ListenersJoinTheWindowHandlerAndLeaveWhenDestroyed)
{
    Log log;
    Kb2::MessageHandler window(true);
    Kb2::MessageHandler::setWindowHandler(&window);
    {
        // A listener made while a window handler is set joins it on construction and leaves it on
        // destruction.
        Recorder joined("joined", &log);
        EXPECT_EQ(window.getListeners().size(), 1);
        window.sendMessage(Kb2::Message(Kb2::Message::QUIT));
    }
    EXPECT_EQ(window.getListeners().size(), 0);
    Kb2::MessageHandler::setWindowHandler(nullptr);
    EXPECT_EQ(log, (Log{"joined:1026"}));
}

TEST(MessageHandlerTest, MessagesShareTheirData)
{
    Kb2::TemplateMessageData<bool>* flag = new Kb2::TemplateMessageData<bool>(true);
    Kb2::Message original(7, flag);
    {
        // Copying a message shares its data and raises the count to 2; the end of the copy lowers
        // it back to 1.
        Kb2::Message copy(original);
        EXPECT_EQ(copy.getData(), flag);
        EXPECT_EQ(flag->getRefCount(), 2);
        ASSERT_NE(copy.templateData(), nullptr);
        EXPECT_TRUE(copy.templateData()->getValue());
    }
    EXPECT_EQ(flag->getRefCount(), 1);

    Kb2::Message scroll(8, new Kb2::ScrollMessageData(-2.0f));
    // templateData gives null unless the data is a TemplateMessageData, so both a scroll payload
    // and no payload give null.
    EXPECT_EQ(scroll.templateData(), nullptr);
    EXPECT_EQ(Kb2::Message(9).templateData(), nullptr);
    auto* data = static_cast<Kb2::ScrollMessageData*>(scroll.getData());
    // A value of -2 is stored as magnitude 2, with the sign kept as the direction, so it is not
    // upward.
    EXPECT_FLOAT_EQ(data->getMagnitude(), 2.0f);
    EXPECT_FALSE(data->isUpward());
}
