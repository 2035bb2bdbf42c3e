// Cost of the engine's per-frame work with many objects: one fixed step and one Update per
// frame, a hook per component, so time per frame divided by the component count is the
// cost of one hook call including the loop around it.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/Runtime.hpp"

namespace {

struct Spinner : orv::Component {
    float angle = 0;
    void FixedUpdate(float dt) override { angle += dt; }
    void Update(float dt) override { angle -= dt * 0.5f; }
};

struct Idle : orv::Component {};

// A quiet runtime with an empty scene loaded.
std::unique_ptr<orv::Runtime> MakeRuntime() {
    orv::RuntimeOptions o;
    o.logToStderr = false;
    auto rt = std::make_unique<orv::Runtime>(std::move(o));
    rt->templates().RegisterScene(0, "Bench", [](orv::Scene&) {});
    rt->LoadSceneNow(0);
    return rt;
}

void ReportHooks(benchmark::State& state, double hooksPerFrame) {
    state.counters["ns_per_hook"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * hooksPerFrame,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void FrameWithObjects(benchmark::State& state) {
    auto runtime = MakeRuntime();
    orv::Runtime& rt = *runtime;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) rt.scene().CreateObject("obj").AddComponent<T>();
    rt.Tick(0.02);  // Start everything
    for (auto _ : state) rt.Tick(0.02);
    ReportHooks(state, 2.0 * n);  // FixedUpdate + Update per component per frame
}

void BM_FrameSpinners(benchmark::State& s) {
    FrameWithObjects<Spinner>(s);
}
void BM_FrameIdle(benchmark::State& s) {
    FrameWithObjects<Idle>(s);
}

void BM_NestedHierarchyHooks(benchmark::State& state) {
    auto runtime = MakeRuntime();
    orv::Runtime& rt = *runtime;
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
    ReportHooks(state, 2.0 * 10000);
}

}  // namespace

BENCHMARK(BM_FrameSpinners)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameIdle)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestedHierarchyHooks)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
