#pragma once
// Builds a scene from its JSON file. A bad file stops the load with one message naming
// the file, the object path and the field; nothing half-built ever goes live.
//
//   {"scene": "Menu", "objects": [OBJECT, ...]}
//   OBJECT: {"name": "Canvas", "active": true, "position": [x, y, z], "rotation": [ex, ey, ez],
//            "scale": [x, y, z], "rect": {RectTransform fields},
//            "components": [{"type": "Text", "enabled": true, FIELD: VALUE, ...}, ...],
//            "children": [OBJECT, ...]}
//        or {"include": "menu/contact.json"}: the objects of that file, in its place;
//        or {"instance": "ar/business-card.json", "set": {"name": "Card_Torvin",
//            "Animation/BakedClip.clip": "content/ar/card_torvin.json", ...},
//            "add": {"Canvas": [OBJECT, ...]}}: the one object of a template file
//            ({"template": OBJECT}) with the values set, by path from that object, and
//            objects added under its own; an outer instance's values win over an inner
//            one's, and inside a template "instance.name" is the name its instance gives it.
// An enumeration is written by name ("targetType": "Anim2DBusinessCard") or by number.
// References to objects are paths from a root ("Canvas/Menu_Holder"); pictures and
// other assets are paths under the data folder. A text may come from the settings or the
// agency's content: {"setting": "team.torvin.role"}, or {"format": "Call {agency.telephone_shown}"}
// with each {KEY} filled in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/Registry.h"
#include "platform/core/Scene.h"

namespace velmora {

class Engine;

// What one scene may ask of the loader; past these the load stops with a message.
namespace sceneLimits {
inline constexpr std::uintmax_t totalBytes = 16u << 20;  // the file and every include, each time included
inline constexpr int jsonNesting = 256;                  // arrays and objects in one file
inline constexpr int objectDepth = 100;                  // levels of scene objects
inline constexpr int includeDepth = 16;                  // files including files
}  // namespace sceneLimits

struct SceneSources {
    const ComponentRegistry& registry;
    Assets& assets;
    const SettingLookup* settings = nullptr;
};

// `file` is relative to the data folder (scenes/Menu.json).
std::unique_ptr<Scene> loadScene(Engine& engine, const SceneSources& sources, const std::string& file);
std::unique_ptr<Scene> loadSceneText(Engine& engine, const SceneSources& sources, const std::string& text,
                                     const std::string& fileLabel);

// Every problem of each scene file with its includes and templates, once each however many
// scenes and instances reach it, against the file where the wrong value is written; then
// `built` sees the scene as far as it built, for what checks it further.
void checkScenes(Engine& engine, const SceneSources& sources, const std::vector<std::string>& files,
                 std::vector<std::string>& problems,
                 const std::function<void(const std::string&, const Scene&)>& built);

}  // namespace velmora
