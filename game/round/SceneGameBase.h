// The frame of the two round scenes (the hidden-object round and the bonus
// round): the round clock with its low-time warning, the queue of items hit
// by a click and the rule that turns a click into a find or a wrong click,
// the wrong-click count and its lockout, the hint sparkle, pausing through
// the pause and menu dialogs (also on focus loss and Ctrl+P), the menu's
// exit commands, the way out to the scene that follows a round, and replay.
// The round scenes fill in the pure operations; the class itself is never
// created by name.
//
// Play modes (m_mode): 0 blitz round, 1 to 4 bonus rounds, 5 story round.
// Locations (m_location) are 1 to 16, named by the container codes; the
// scene's description carries the code as its name ("LEM").
//
// Engine operations standing in for the round's steps: setUp is the entry,
// deactivate the leave, loadComponents builds the layout, onCommand takes
// the commands of buttons, dialogs and scripts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ClassInfo.h"
#include "engine/core/KbVector.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/core/iMessageListener.h"
#include "engine/scene/Label.h"
#include "engine/scene/Modifier.h"
#include "engine/scene/SoundNode.h"
#include "engine/scene/Sprite.h"
#include "game/SceneVellumore5.h"
#include "game/round/FindableItem.h"

namespace Kb2 {
class AbstractProperty;
class Button;
class Message;
class MouseMessageData;
class PropertyNode;
} // namespace Kb2

class ItemView;
class RequestBubble;

class SceneGameBase : public SceneVellumore5, public Kb2::iMessageListener {
    KB2_DECLARE_CLASS_RECORD()

public:
    // Play modes.
    static constexpr int32_t MODE_BLITZ = 0;
    static constexpr int32_t MODE_STORY = 5;
    // Exit destinations of exitTo.
    enum Destination : int32_t {
        EXIT_ATTIC = 0,
        EXIT_MAIN_MENU = 1,
        EXIT_BLITZ_MENU = 2,
        EXIT_BLITZ_TIMES = 3,
    };
    static constexpr int32_t HUD_SPRITES = 15;
    static constexpr int32_t LOCATIONS = 16;
    static constexpr int32_t LOCKOUT_CURSOR_KIND = 7;
    // Clicks at or above the top bar and, in story and blitz rounds, below
    // the bottom bar never count as wrong.
    static constexpr float TOP_LIMIT_BONUS = 38.0f;
    static constexpr float TOP_LIMIT = 30.0f;
    static constexpr float BOTTOM_LIMIT = 529.0f;
    static constexpr int32_t WRONG_CLICK_EXPIRY = 2000;
    static constexpr int32_t LOCKOUT_CLICKS = 4;
    static constexpr int32_t LOCKOUT_TIME = 4000;
    static constexpr int32_t LOW_TIME = 10000;
    static constexpr int32_t IDLE_NEVER = 2147483647;

    // A launcher that replay uses instead of the hub's (SceneAttic::
    // launchRound): (container code, round, mode). Null puts the hub's back.
    typedef void (*RoundLauncher)(const Kb2::UTF8String& container, int32_t round, int32_t mode);
    static void setRoundLauncher(RoundLauncher launcher) { s_launcher = launcher; }
    static RoundLauncher roundLauncher() { return s_launcher; }
    // Hands the best-times scene the location to show and highlight. Null
    // (the default) puts the hub's back: a SceneBlitzTimes shows the
    // location and blinks its new time.
    typedef void (*BlitzTimesSetUp)(Kb2::Scene* scene, int32_t location);
    static void setBlitzTimesSetUp(BlitzTimesSetUp setUp) { s_blitzTimesSetUp = setUp; }

    // The location is the position (plus one) of the description's name in
    // the container codes; 1 when it is none of them.
    explicit SceneGameBase(const Kb2::PropertyNode* description);
    ~SceneGameBase() override;
    SceneGameBase(const SceneGameBase&) = delete;
    SceneGameBase& operator=(const SceneGameBase&) = delete;

    // The container code of a location 1 to 16; empty outside.
    static const char* containerCode(int32_t location);
    // The location of a container code (1 to 16); 0 for none.
    static int32_t locationOf(const std::string& code);

    // --- Operations of the scene that the round replaces. ---
    // "MENU" and the menu's exit commands.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    // The clock, the idle countdown and the pause and menu requests.
    void update(int32_t time) override;
    // Entry: the layout the first time, the resources, input off until
    // activation, listening to the window's messages.
    void setUp() override;
    // Leave: lockout cursor off, menu dialogs closed, no more window
    // messages, the scene's deactivation, and the scene leaves the manager.
    void deactivate() override;
    // The layout: the scene's components, the hint sparkle, the timer label
    // and the low-time overlay, then buildItems.
    void loadComponents() override;
    // Focus loss and the pause key ask for the pause dialog.
    void onSystemMessage(const Kb2::Message& message) override;
    // The window's messages go to onSystemMessage.
    void onMessage(const Kb2::Message& message) override;
    // The click rule; consumed. The items under the pointer have queued
    // themselves topmost first; those whose own picture is seen at the
    // point go before the others, so a clickable area reaching past its
    // picture (the closed gaps of an outline) does not take a click from an
    // item that the player sees there. When no picture is seen there, the
    // topmost keeps it (a click between the lenses of spectacles finds
    // them).
    bool onMouseDown(Kb2::MouseMessageData* data) override;

    // --- The round's own operations, in their order. ---
    // After entry; nothing here.
    virtual void onEntered();
    // Removes the menu's dialogs ("CTEXT_MENU_STOP", "DIALOG_MENU").
    virtual void closeMenuDialogs();
    // Leaves the round for the destination (Destination).
    virtual void exitTo(int32_t destination);
    // Launches the same round again through the hub's round launcher.
    virtual void replayRound();
    virtual void startRound(int32_t mode, int32_t round) = 0;
    // The end of a scheduled step ("BogusClickExpiration",
    // "BogusClickLockoutExpiration"; the round scenes add their own).
    virtual void onNamedCallback(const std::string& name);
    // The first queued item of a click: clutter is a wrong click here.
    virtual void processClick(Kb2::MouseMessageData* data);
    // Called last by the layout.
    virtual void buildItems() = 0;
    // Sets m_idleCountdown.
    virtual void scheduleIdleTimer(bool shortWait) = 0;
    // Called with 0 when m_idleCountdown runs out.
    virtual void onIdleTimer(int32_t value) = 0;
    // The wrong-click sound, the count and the lockout.
    virtual void onWrongClick();
    // A counting-down clock reached 0; must stop the clock.
    virtual void onTimeUp() = 0;
    virtual void endRound() = 0;
    // Refreshes a bubble's thermometer reading at once (asked by a bubble
    // whose thermometer mode starts); nothing here.
    virtual void refreshThermometer(RequestBubble* bubble);

    // --- Called by the items, the round scenes and the dialogs. ---
    // Queues an item hit by the current click (while not paused and taking
    // clicks).
    void addClickedItem(FindableItem* item);
    // Sparkles at a random point of the item for three seconds, then endHint
    // (a sparkle already running stops at once). The point is a whole pixel
    // where the item itself is what the player sees (at least half of it,
    // see ItemView) and a click finds it (viewOf), and so is every pixel up
    // to three pixels off it: a random point of the middle of the item's box
    // (drawn again up to 16 times), else the pixel of the box nearest its
    // middle that is so. Without such a pixel: the pixel where the item is
    // seen and found with the widest margin of pixels where a click finds
    // it, then of pixels where it is also seen. An item that is nowhere
    // both seen and found gets the pixel where a click finds it with the
    // widest margin (those where its picture shows first); an item no click
    // can find, a random point of the middle of its box.
    void showHintSparkle(FindableItem* item);
    // Fades the sparkle out and schedules the idle timer.
    void endHint();
    // The round goes on after its pause or menu dialog closed. Nothing for
    // null.
    static void resume(SceneGameBase* scene);
    // resume as a dialog's close callback (target: the scene).
    static void resumeMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // A step that calls onNamedCallback (name) once, for the scene's
    // container; not yet added.
    Kb2::Modifier* namedCallback(const std::string& name);
    // A step that calls the member once, for the scene's container.
    Kb2::Modifier* methodCall(void (SceneGameBase::*method)());
    // Adds the modifier under the parent, or under the scene's container
    // when the parent is null; the modifier's client is kept, else becomes
    // the scene. Returns it.
    Kb2::Modifier* schedule(Kb2::Modifier* modifier, Kb2::Modifier* parent = nullptr);

    // The timer label shows the time on the clock (also while it stands).
    void showTime();

    // The top of the play area in this mode.
    float topLimit() const;
    // Whether a point at this height (scene coordinates) lies on the
    // picture, between the bars drawn over it; a click elsewhere is on a bar.
    bool onPicture(float y) const;

    int32_t round() const { return m_round; }
    int32_t location() const { return m_location; }
    int32_t mode() const { return m_mode; }
    bool isPaused() const { return m_paused; }
    bool isLockedOut() const { return m_lockedOut; }
    int32_t wrongClicks() const { return m_wrongClicks; }

protected:
    // What the player sees of the item now and where a click finds it
    // (judgeClick), over the whole scene; the hint sparkle, the dialogs
    // that are closing and the nodes left out count as not drawn and take
    // no clicks.
    std::unique_ptr<ItemView> viewOf(FindableItem* item, std::vector<const Kb2::GameNode*> leftOut = {}) const;
    // Plays a sound of the section "scenegame" once.
    static void playRoundSound(const std::string& name);
    // Gives a dialog's button the first image of the "default" picture of
    // that name. The picture carries the button's word; the message boxes'
    // buttons have no caption of their own to stand over it.
    static void setButtonImage(Kb2::Button* button, const std::string& imageName);

    int32_t m_round;
    int32_t m_location;
    int32_t m_mode;
    int32_t m_time;
    bool m_countDown;
    bool m_lowTimeWarning;
    int32_t m_found;
    int32_t m_required;
    bool m_roundComplete;
    Kb2::MouseCursorCounter m_lockoutCursor;
    bool m_pauseRequested;
    bool m_menuRequested;
    bool m_paused;
    bool m_acceptClicks;
    bool m_clockStopped;
    bool m_lockedOut;
    int32_t m_wrongClicks;
    KbVector<Kb2::SmartPtr<FindableItem>> m_clickedItems;
    Kb2::SmartPtr<Kb2::Sprite> m_hintSparkle;
    int32_t m_idleCountdown;
    Kb2::SmartPtr<Kb2::Label> m_timerLabel;
    Kb2::SmartPtr<Kb2::Sprite> m_hudSprites[HUD_SPRITES];
    Kb2::SmartPtr<Kb2::Sprite> m_lowTimeSprite;
    Kb2::SmartPtr<Kb2::SoundNode> m_clockSound;

private:
    // Puts the queued items that show at the point before those that do
    // not (see onMouseDown).
    static void putShownItemsFirst(KbVector<Kb2::SmartPtr<FindableItem>>& items, const Kb2::Point_t<float>& point);
    // The scene's nodes that the input handler asks for a click, in the
    // order it gathers them (the last is asked first); the nodes left out,
    // and what hangs under them, are not asked.
    void gatherClickListeners(Kb2::GameNode* node, std::vector<Kb2::GameNode*>& listeners,
                              const std::vector<const Kb2::GameNode*>& leftOut) const;
    // The item that a click at the point (the game's coordinates) would be
    // judged on, as the input handler and the click rule judge it: the
    // items under the point queue themselves topmost first, those seen
    // there go first, and the first decides unless it is taken. Null when
    // no item takes the click, when another of the listeners (a button, a
    // dialog) takes it, or when the point lies on the bars drawn over the
    // picture.
    FindableItem* judgeClick(const std::vector<Kb2::GameNode*>& listeners, float x, float y) const;
    // Keeps a sparkle's point (scene coordinates) off the scene's edges and
    // the top bar.
    Kb2::Point_t<float> clampSparkle(const Kb2::Point_t<float>& point) const;
    // Where the sparkle stands for the item (scene coordinates).
    Kb2::Point_t<float> sparklePoint(FindableItem* item);
    // The clock step of update.
    void runClock(int32_t time);
    // Opens the pause or menu dialog asked for.
    void openRequestedDialog();
    void stopLowTimeWarning();

    // Stops the sparkle's running sequence, so that its end no longer comes.
    void dropSparkleSequence();

    // The sparkle's running sequence (its container).
    Kb2::SmartPtr<Kb2::Modifier> m_sparkleSequence;

    static inline RoundLauncher s_launcher = nullptr;
    static inline BlitzTimesSetUp s_blitzTimesSetUp = nullptr;
};
