// Publishes as a station would, until it is killed: the peer of the test of the will.
// Arguments: port, topic prefix.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/settings.h"
#include "platform/clock.h"
#include "publish/mqtt_publisher.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT PREFIX\n", argv[0]);
        return 2;
    }
    tavrin::MqttSettings settings;
    settings.mqttHost = "127.0.0.1";
    settings.mqttPort = std::stoi(argv[1]);
    settings.mqttTopicPrefix = argv[2];
    settings.mqttKeepAlive = 5;
    tavrin::MqttPublisher publisher(settings, "tavrin-test-helper",
                                    tavrin::SystemClock::Instance());
    publisher.PublishRetained(publisher.Topics().ControllerState(1), "{}");
    while (true) {
        ::pause();
    }
}
