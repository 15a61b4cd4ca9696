// What the Engine pays to copy a controller's image after every poll request, with empty
// journals and with the journals of an 8-sensor controller full to the brim.
#include <benchmark/benchmark.h>

#include "engine/engine.h"

namespace tavrin {
namespace {

ControllerData MakeImage(bool fullJournals) {
    ControllerData data;
    data.ApplyModel(*FindModelProperties(kModel8));
    if (fullJournals) {
        data.eventRing = {0, 4095, 4096};
        data.thresholdRing = {0, 8191, 8192};
        data.measurementRing = {0, 32767, 32768};
        data.eventJournal.MatchCapacity(4096);
        data.thresholdJournal.MatchCapacity(8192);
        data.measurementJournal.MatchCapacity(32768);
    }
    return data;
}

void BM_OnControllerImage(benchmark::State& state) {
    NullWindowPoster poster;
    Engine engine(poster);
    Settings settings;
    settings.connections = {{1, "", "", 0, 502}};
    settings.comPort = 999;  // no such port: the list is built, polling does not start
    engine.Start(settings);
    const bool full = state.range(0) != 0;
    ControllerData data = MakeImage(full);
    for (auto _ : state) {
        // The poll engine changes its image between two copies, as a read step does.
        data.sensorValue[0] += 1.0f;
        if (full) {
            data.eventJournal.readFlags[0] = 1;
        }
        engine.Events().OnControllerImage(1, true, true, true, data);
    }
}
BENCHMARK(BM_OnControllerImage)->Arg(0)->Arg(1)->ArgNames({"full_journals"});

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
