/*
 * Parses showcase command texts and carries them out for a dialog or scene. parseShowcaseCommands
 * splits a text on ";" into parts and each part on ":" into a verb and its trimmed arguments.
 * runShowcaseCommand then hands each verb to a helper that opens a dialog, closes the receiver,
 * switches scene or calls a script function. Each helper reports whether it got that far.
 */
#include "examples/showcase/ShowcaseCommands.h"

#include "engine/core/SystemServices.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

// The loop also runs when start equals the length, so a trailing separator yields a final empty
// part. Example: "a;b;" gives "a", "b", "". An empty text gives one empty part, never none.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A text of nothing but blanks trims to an empty string.
std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Null when there is no scene manager.
Kb2::Scene* currentScene()
{
    Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
    return manager ? manager->currentScene() : nullptr;
}

// A dialog of that name that is already open counts as success, so pressing the same button twice
// opens no second copy.
bool openDialog(const std::string& name)
{
    Kb2::Scene* scene = currentScene();
    if (!scene || name.empty())
        return false;
    if (scene->findDialog(name))
        return true;
    Kb2::Dialog* dialog = scene->openDialog(name, name);
    if (!dialog)
        return false;
    // Above everything the scene shows; modal while it is open.
    Kb2::Dialog::attachAndLoad(scene, dialog);
    return true;
}

bool switchScene(const std::string& name, const std::string& transition)
{
    Kb2::SceneManager* manager = Kb2::SceneManager::getInstance();
    // An unknown scene name fails before any transition is set.
    if (!manager || !manager->findScene(name))
        return false;
    // An empty transition leaves the manager's current transition as it is.
    if (!transition.empty())
        manager->setTransition(transition);
    manager->setNextScene(name);
    return true;
}

bool callScript(const std::string& function, Kb2::Dialog& receiver, Kb2::BaseObject* caller)
{
    Kb2::Lua* lua = Kb2::Lua::getInstance();
    if (!lua || function.empty())
        return false;
    // The sender reaches the script only when the caller is a game node; any other caller, or
    // none, is passed as a null value.
    const Kb2::GameNode* sender = caller && caller->isKindOf(Kb2::GameNode::classInfo())
                                      ? static_cast<const Kb2::GameNode*>(caller)
                                      : nullptr;
    // True here means the call was issued; the function's own outcome is not looked at.
    lua->call2(function, Kb2::LuaValue(static_cast<const Kb2::GameNode*>(&receiver)), Kb2::LuaValue(sender));
    return true;
}

} // namespace

// Example: " dialog:Options ; close;" gives the verb "dialog" with the argument "Options", then
// "close" with no arguments. The trailing empty part is dropped.
std::vector<ShowcaseCommand> parseShowcaseCommands(const std::string& text)
{
    std::vector<ShowcaseCommand> commands;
    for (const std::string& part : split(text, ';')) {
        // Split always returns at least one part, so words[0] exists even for an empty part.
        std::vector<std::string> words = split(trimmed(part), ':');
        ShowcaseCommand command;
        command.verb = trimmed(words[0]);
        // Blank parts and parts that start with ":" are skipped.
        if (command.verb.empty())
            continue;
        for (size_t i = 1; i < words.size(); ++i)
            command.arguments.push_back(trimmed(words[i]));
        commands.push_back(command);
    }
    return commands;
}

bool runShowcaseCommand(Kb2::Dialog& receiver, const ShowcaseCommand& command, Kb2::BaseObject* caller)
{
    const std::vector<std::string>& arguments = command.arguments;
    // Commands without arguments see an empty first argument, which openDialog and switchScene
    // reject.
    const std::string first = arguments.empty() ? std::string() : arguments[0];
    bool done = false;
    if (command.verb == "dialog") {
        done = openDialog(first);
    } else if (command.verb == "close") {
        // A scene is no dialog to close.
        if (!receiver.isKindOf(Kb2::Scene::classInfo())) {
            receiver.removeFromCurrentScene();
            done = true;
        }
    } else if (command.verb == "scene") {
        done = switchScene(first, arguments.size() > 1 ? arguments[1] : std::string());
    } else if (command.verb == "call") {
        done = callScript(first, receiver, caller);
    } else {
        // Unknown verbs are left to the caller, with no debug line.
        return false;
    }
    // Example: "Showcase: dialog Options" on success, or "Showcase: close (could not be done)"
    // when the receiver is a scene.
    Kb2::debugPrintf("Showcase: %s%s%s%s\n", command.verb.c_str(), first.empty() ? "" : " ", first.c_str(),
                     done ? "" : " (could not be done)");
    return true;
}
