// Cost of the engine's per-frame work with many objects: one fixed step and one Update per
// frame, a hook per component, so time per frame divided by the component count is the
// cost of one hook call including the loop around it.
#include <benchmark/benchmark.h>

#include "engine/Runtime.hpp"

namespace {

struct Spinner : orv::Component {
    float angle = 0;
    void FixedUpdate(float dt) override { angle += dt; }
    void Update(float dt) override { angle -= dt * 0.5f; }
};

struct Idle : orv::Component {};

template <class T>
void FrameWithObjects(benchmark::State& state) {
    orv::RuntimeOptions o;
    o.logToStderr = false;
    orv::Runtime rt(std::move(o));
    rt.templates().RegisterScene(0, "Bench", [](orv::Scene&) {});
    rt.LoadSceneNow(0);
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) rt.scene().CreateObject("obj").AddComponent<T>();
    rt.Tick(0.02);  // Start everything
    for (auto _ : state) rt.Tick(0.02);
    // Two hooks (FixedUpdate + Update) per component per frame.
    state.counters["ns_per_hook"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2 * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameSpinners(benchmark::State& s) { FrameWithObjects<Spinner>(s); }
void BM_FrameIdle(benchmark::State& s) { FrameWithObjects<Idle>(s); }

void BM_NestedHierarchyHooks(benchmark::State& state) {
    orv::RuntimeOptions o;
    o.logToStderr = false;
    orv::Runtime rt(std::move(o));
    rt.templates().RegisterScene(0, "Bench", [](orv::Scene&) {});
    rt.LoadSceneNow(0);
    // 1,000 ships of ten nested parts: active-in-hierarchy checks walk parents.
    for (int i = 0; i < 1000; ++i) {
        orv::GameObject* parent = &rt.scene().CreateObject("ship");
        for (int k = 0; k < 10; ++k) {
            parent = &rt.scene().CreateObject("part", parent);
            parent->AddComponent<Spinner>();
        }
    }
    rt.Tick(0.02);
    for (auto _ : state) rt.Tick(0.02);
    state.counters["ns_per_hook"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2 * 10000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_FrameSpinners)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameIdle)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestedHierarchyHooks)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
