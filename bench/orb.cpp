// The orb's physics against the 60 Hz frame budget. Each figure's "frame_%" counter is
// the time of one unit of work as a percentage of 1/60 s, measured in this run: one step
// of the live simulation with 4, 12 and 32 icons, and the recording of a rest loop
// (241 steps of 1/30 s on a copy, every body appended to its track), on fresh storage and
// into the one recording kept for the whole run.

#include "core/orb/OrbLayout.h"
#include "core/orb/OrbPhysics.h"
#include "core/orb/RestLoop.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr double kFrameBudget = 1.0 / 60;

OrbPhysics orbWith(int icons)
{
    OrbPhysics physics(38, 17, 44);
    physics.setHubRadius(OrbLayout::hubRadius);
    physics.start(1000);
    std::vector<std::string> ids;
    for (int i = 0; i < icons; ++i) {
        std::string id = "org.example.app";
        id += std::to_string(i);
        ids.push_back(std::move(id));
    }
    physics.setIcons(ids);
    physics.scroll({ 4, -20 }, { 20, 0 });
    for (int i = 0; i < 120; ++i)
        physics.step(kFrameBudget);
    return physics;
}

void reportAgainstFrame(benchmark::State& state)
{
    // time / (iterations * budget / 100): the percentage of one frame per iteration.
    state.counters["frame_%"] = benchmark::Counter(kFrameBudget / 100,
                                                   benchmark::Counter::kIsIterationInvariantRate
                                                       | benchmark::Counter::kInvert);
}

void OrbStep(benchmark::State& state)
{
    OrbPhysics physics = orbWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        physics.step(kFrameBudget);
        benchmark::DoNotOptimize(physics.bodies().data());
    }
    reportAgainstFrame(state);
}
BENCHMARK(OrbStep)->Arg(4)->Arg(12)->Arg(32);

void OrbRestLoopRecording(benchmark::State& state)
{
    const OrbPhysics live = orbWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        OrbPhysics copy = live;
        copy.setDivesEnabled(false);
        copy.setAgitation(0.16);
        std::vector<std::vector<OrbPhysics::Body>> tracks(copy.bodies().size());
        for (auto& track : tracks)
            track.reserve(241);
        for (int i = 0; i < 241; ++i) {
            copy.step(1.0 / 30);
            for (size_t b = 0; b < tracks.size(); ++b)
                tracks[b].push_back(copy.bodies()[b]);
        }
        benchmark::DoNotOptimize(tracks.data());
        benchmark::DoNotOptimize(copy.swirl());
    }
    reportAgainstFrame(state);
}
BENCHMARK(OrbRestLoopRecording)->Arg(4)->Arg(12)->Arg(32)->Unit(benchmark::kMicrosecond);

// What the orb does when it comes to rest: record into the one RestLoop it keeps (its
// storage reused from the previous rest) and shape every track into its lead and loop.
void OrbRestLoopRecordReused(benchmark::State& state)
{
    const OrbPhysics live = orbWith(static_cast<int>(state.range(0)));
    RestLoop loop;
    loop.record(live, 0.16);
    for (auto _ : state) {
        loop.record(live, 0.16);
        benchmark::DoNotOptimize(loop.swirl());
    }
    state.counters["bytes"] = static_cast<double>(loop.memoryBytes());
    reportAgainstFrame(state);
}
BENCHMARK(OrbRestLoopRecordReused)->Arg(4)->Arg(12)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
