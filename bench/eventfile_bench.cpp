// Reading only the `when` of every record of the event file beside one plain sequential read of
// the same file.
#include "benchsupport.h"

#include "engine/eventfile.h"
#include "support/tempdir.h"

#include <fstream>
#include <vector>

namespace {

// Holds one subfolder per record count, each with its own event file.
TempDir folder;

std::filesystem::path folderFor(int records) {
    return folder.path() / std::to_string(records);
}

// Records are encoded back to back. Because of n % 977, `when` takes only 977 values, so with
// 32,767 records each value recurs 33 or 34 times.
void makeFile(int records) {
    std::filesystem::create_directories(folderFor(records));
    std::ofstream out(folderFor(records) / kalvor::EventFile::kFileName, std::ios::binary);
    for (int n = 1; n <= records; ++n) {
        kalvor::eventrec r;
        kalvor::assignText(r.desc, "Event " + std::to_string(n));
        kalvor::assignText(r.txt, "Some text to show");
        r.rep = 3;
        r.occ = 1;
        r.when = 46000.0 + n % 977;
        const auto bytes = r.encode();
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

// The file object is made once, outside the loop, so only readAllWhen is timed.
void scanWhen(benchmark::State& state) {
    kalvor::EventFile file(folderFor(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(file.readAllWhen());
}

void sequentialRead(benchmark::State& state) {
    const auto path = folderFor(static_cast<int>(state.range(0))) / kalvor::EventFile::kFileName;
    // Each read asks for 64 records' worth of bytes.
    std::vector<char> buffer(64 * kalvor::eventrec::kSize);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::size_t total = 0;
        // The last read comes up short and fails, but gcount still counts its bytes. For example,
        // 1,000 records are read as 15 full chunks of 64 and a last one of 40.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            total += static_cast<std::size_t>(in.gcount());
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(scanWhen)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(sequentialRead)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);

// Both files are written before the benchmarks run, so making them is not part of any figure.
int main(int argc, char** argv) {
    makeFile(1000);
    makeFile(32767);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool ok = true;
    // Each size is gated on its own ratio, and either one over 5 fails the exit status.
    for (const char* n : {"1000", "32767"})
        ok &= reportRatio(reporter, std::string("scanWhen/") + n, std::string("sequentialRead/") + n, 5.0);
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
