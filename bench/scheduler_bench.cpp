// Catching up at start-up on overdue events (all moved on or removed silently), beside the least
// such a catch-up must do: read the event file once and replace it once.
#include "benchsupport.h"

#include "engine/eventfile.h"
#include "engine/eventstore.h"
#include "engine/recurrence.h"
#include "engine/scheduler.h"
#include "support/fakehost.h"
#include "support/tempdir.h"
#include "support/usenglishtext.h"

#include <fstream>

namespace {

TempDir folder;
const kalvor::LocalSeconds kNow = kalvor::civilToSeconds({{2026, 3, 4}, 10, 15, 30});
enum Kind { OnceEvents = 0, DailyEvents = 1 };

std::filesystem::path templatePath(int kind, int records) {
    return folder.path() / ("template-" + std::to_string(kind) + "-" + std::to_string(records));
}

void makeTemplate(int kind, int records) {
    std::ofstream out(templatePath(kind, records), std::ios::binary);
    kalvor::eventrec r;
    kalvor::assignText(r.desc, kind == OnceEvents ? "Once" : "Daily");
    kalvor::assignText(r.txt, "Overdue");
    r.rep = kind == OnceEvents ? kalvor::Once : kalvor::Days;
    r.occ = 1;
    r.action = kalvor::DisplayMessage;
    for (int n = 0; n < records; ++n) {
        r.when = *kalvor::civilToOle({{2026, 2, 1 + n % 28}, 9, n % 60, 0});
        const auto bytes = r.encode();
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

void restoreFile(const kalvor::EventFile& file, int kind, int records) {
    std::filesystem::copy_file(templatePath(kind, records), file.path(),
                               std::filesystem::copy_options::overwrite_existing);
}

void catchUp(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int records = static_cast<int>(state.range(1));
    kalvor::EventFile file(folder.path());
    FakeClock clock;
    clock.time = kNow;
    FakeHost host;
    RecordingMessages messages;
    FakeStarter starter;
    RecordingMail mail;
    kalvor::UsEnglishText locale;
    for (auto _ : state) {
        state.PauseTiming();
        restoreFile(file, kind, records);
        state.ResumeTiming();
        kalvor::EventStore store(folder.path());
        store.load();
        kalvor::Scheduler(store, clock, host, messages, starter, mail, locale).nextmsg();
    }
    const bool done = kind == OnceEvents ? host.status == kalvor::Scheduler::kNoEventsText
                                         : host.status.rfind("Next Event: ", 0) == 0;
    if (!done || !messages.shown.empty())
        state.SkipWithError("the catch-up did not end as expected");
}

// Reads the file as a catch-up of the same records must, and replaces it with its moved-on twin.
void readAndReplace(benchmark::State& state) {
    const int records = static_cast<int>(state.range(1));
    kalvor::EventFile file(folder.path());
    restoreFile(file, DailyEvents, records);
    for (auto _ : state) {
        kalvor::FileContents contents = file.readAll();
        file.replaceAll(contents);
    }
}

} // namespace

BENCHMARK(catchUp)
    ->ArgsProduct({{OnceEvents, DailyEvents}, {1000, 32767}})
    ->Unit(benchmark::kMillisecond)
    ->Apply(steadyFigures);
BENCHMARK(readAndReplace)->Args({0, 1000})->Args({0, 32767})->Unit(benchmark::kMillisecond)->Apply(steadyFigures);

int main(int argc, char** argv) {
    for (const int kind : {OnceEvents, DailyEvents})
        for (const int records : {1000, 32767})
            makeTemplate(kind, records);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The aim is within 3x of one read and one replacement: about 1.5x to 2x on a quiet machine.
    // The small file's figures are a few milliseconds of flushing and vary too much to gate; the
    // large file's limit keeps 3x headroom, to fail only when the order of growth changes.
    bool ok = true;
    for (const char* kind : {"0", "1"}) {
        reportRatio(reporter, std::string("catchUp/") + kind + "/1000", "readAndReplace/0/1000");
        ok &= reportRatio(reporter, std::string("catchUp/") + kind + "/32767", "readAndReplace/0/32767", 6.0);
    }
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
