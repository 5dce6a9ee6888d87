#pragma once
// A benchmark reporter that keeps each benchmark's time per iteration, so that a program can
// print the ratio of two of them (a frame against an empty frame) after the run. It reports
// through `Base` (the console or the JSON reporter), so --benchmark_format still chooses the form.
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/GRend.h"

namespace benchsupport {

// The baseline of the frame ratios: a frame that only clears and presents.
inline void ClearAndPresent(GRend& rend)
{
    rend.BeginScene();
    rend.Begin2D(0);
    rend.Clear(1, 0);
    rend.EndFrame(0);
    rend.EndScene();
}

template <class Base>
class RatioReporter : public Base {
public:
    using Run = benchmark::BenchmarkReporter::Run;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.iterations > 0) times.emplace_back(r.benchmark_name(), r.GetAdjustedRealTime());
        Base::ReportRuns(runs);
    }
    // The time per iteration of the first benchmark named `name` (with or without its arguments
    // after a '/', so that "BM_Frame" is not taken for "BM_FrameNoHud"); 0 for none.
    double Time(const std::string& name) const
    {
        for (const auto& [n, t] : times)
            if (n.rfind(name, 0) == 0 && (n.size() == name.size() || n[name.size()] == '/')) return t;
        return 0.0;
    }
    std::vector<std::pair<std::string, double>> times;
};

} // namespace benchsupport
