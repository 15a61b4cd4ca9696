/*
 * Builds topic names from the prefix and the device numbers. State topics hang below Controller
 * and keep the prefix as it is, while discovery topics put NodeId in its place, since the node
 * must be a single topic level.
 */
#include "publish/publish_topics.h"

#include <cstdio>

#include "model/text_forms.h"

namespace tavrin {

std::string PublishTopics::Controller(uint8_t address) const {
    return prefix_ + "/" + std::to_string(address);
}

std::string PublishTopics::ControllerState(uint8_t address) const {
    return Controller(address) + "/state";
}

std::string PublishTopics::Sensor(uint8_t address, unsigned number) const {
    return Controller(address) + "/sensor/" + std::to_string(number);
}

std::string PublishTopics::Relay(uint8_t address, unsigned number, bool builtIn) const {
    return Controller(address) + "/relay/" +
           (builtIn ? BuiltInRelayText(number) : std::to_string(number));
}

// "tavrin/pc-1" gives "tavrin_pc-1" with no hash; "tavrin/a.b" gives "tavrin_a_b_" and eight hex
// digits, as the dot was lost too.
std::string PublishTopics::NodeId() const {
    std::string node;
    bool lostMore = false;
    for (const char c : prefix_) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        node += kept ? c : '_';
        lostMore = lostMore || (!kept && c != '/');
    }
    if (lostMore) {
        uint32_t hash = 2166136261u;  // FNV-1a
        for (const char c : prefix_) {
            // Without the cast, bytes above 127 could be negative and change the hash between
            // platforms.
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        // Room for the underscore, eight digits and the closing zero.
        char text[10];
        std::snprintf(text, sizeof text, "_%08x", static_cast<unsigned>(hash));
        node += text;
    }
    return node;
}

std::string PublishTopics::SensorDiscovery(uint8_t address, unsigned number,
                                           std::string_view suffix) const {
    return "homeassistant/sensor/" + NodeId() + "/" + std::to_string(address) + "_" +
           std::to_string(number) + std::string(suffix) + "/config";
}

}  // namespace tavrin
