#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The figures of a benchmark that may fail CI: warmed up first, then repeated, so that the
// median, not one lucky or unlucky run, is set beside its limit.
inline void steadyFigures(benchmark::internal::Benchmark* b) {
    b->MinWarmUpTime(0.2)->Repetitions(5);
}

// Runs the registered benchmarks and keeps, per benchmark and argument ("startup/1000"), the real
// time per iteration (seconds) of each repetition, so that a program can set the median beside a
// limit measured in the same run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            times_[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median over the repetitions; negative when the benchmark did not run.
    double median(const std::string& name) const {
        const auto it = times_.find(name);
        if (it == times_.end() || it->second.empty())
            return -1.0;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        const std::size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

// Prints the figure beside a reference measured in the same run, and their ratio. With a maxRatio
// it also says whether the ratio stays within it, and returns false when not. Limits are set at
// least 3x over the ratio of a quiet machine: they catch a change in the order of growth, not noise.
inline bool reportRatio(const RecordingReporter& r, const std::string& figure, const std::string& reference,
                        double maxRatio = 0.0) {
    const double f = r.median(figure);
    const double l = r.median(reference);
    if (f < 0 || l <= 0) {
        std::printf("MISSING %s or %s\n", figure.c_str(), reference.c_str());
        return false;
    }
    const double ratio = f / l;
    const bool ok = maxRatio <= 0.0 || ratio <= maxRatio;
    std::printf("%-6s %s: %.3f ms beside %s: %.3f ms (medians), ratio %.2f",
                maxRatio <= 0.0 ? "INFO"
                : ok            ? "OK"
                                : "OVER",
                figure.c_str(), f * 1e3, reference.c_str(), l * 1e3, ratio);
    if (maxRatio > 0.0)
        std::printf(" (at most %.2f)", maxRatio);
    std::printf("\n");
    return ok;
}
