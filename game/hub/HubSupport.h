// Small services the hub's scenes and the scrapbook share: the current
// player's progress record, texts and number constants of the basic
// properties, the menu music, images and fonts of a resource section, the
// switch to another scene, and a location's container code.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/SmartPtr.h"

namespace Kb2 {
class Font;
class Image;
class Scene;
} // namespace Kb2

class Vellumore5Player;

namespace HubSupport {

// The player manager's current player when it is the game's, else null.
Vellumore5Player* currentPlayer();
// The text of the key (empty when missing; nothing is entered).
std::string text(const std::string& key);
// The number constant (an integer, else a float value), 0 when missing.
float number(const std::string& key);
// An image or font resource of the section; null when missing.
Kb2::SmartPtr<Kb2::Image> image(const std::string& name, const std::string& section);
Kb2::Font* font(const std::string& name, const std::string& section);
// Switches the music to the stream of section "music" as the menus do
// (a second's fade, then the new stream at the volume).
void playMenuMusic(const std::string& name, float volume);
// Adds a new scene of the description, queues the section (after a reset
// of the load progress when asked), sets "TRANSITION_DEFAULT" and makes the
// new scene the next one. Returns it; null when the description is missing.
Kb2::Scene* changeScene(const std::string& scene, const std::string& section, bool resetProgress);

// The game window's size (800 x 600 without a window).
float screenWidth();
float screenHeight();

// The container code of location n (1 to 16), empty outside.
std::string containerCode(int n);

} // namespace HubSupport
