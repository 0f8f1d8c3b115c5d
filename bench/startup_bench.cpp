// Start-up to the main window shown, with 1,000 and with 32,767 events, beside reading the event
// file once; and removing the first of 32,767 events with the list re-keyed, beside the file's own
// removal. Start-up's fixed splash pause is not part of the figures.
#include "benchsupport.h"
#include "eventfilemaker.h"

#include "engine/eventfile.h"
#include "engine/recurrence.h"
#include "mainwindow/form1.h"
#include "platform/messagedialog.h"
#include "support/fakehost.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QTreeWidget>

#include <fstream>

namespace {

// Holds the templates, the data folder the forms read, and the placement file.
TempDir folder;
// Shared by every form that makeForm builds, so these must outlive each of them.
FakeClock fakeClock;
FakeStarter starter;
RecordingMail mail;

std::filesystem::path templateFor(int records) {
    return folder.path() / ("template-" + std::to_string(records));
}
std::filesystem::path dataFolder() {
    return folder.path() / "data";
}

void makeTemplate(int records) {
    writeEventFile(templateFor(records), records);
}

// Overwrites the data folder's event file with a template. copy_file makes no folders, so the data
// folder must already exist, as main makes it first.
void useTemplate(int records) {
    std::filesystem::copy_file(templateFor(records), dataFolder() / kalvor::EventFile::kFileName,
                               std::filesystem::copy_options::overwrite_existing);
}

// A zero splash pause keeps the splash out of the timed start-up, and quit is set to a lambda that
// does nothing.
std::unique_ptr<kalvor::Form1> makeForm() {
    kalvor::Form1::Setup setup;
    setup.dataFolder = dataFolder();
    setup.placementFile = QString::fromStdString((folder.path() / "Kalvor.ini").string());
    setup.clock = &fakeClock;
    setup.programs = &starter;
    setup.mail = &mail;
    setup.splashMilliseconds = 0;
    setup.quit = [] {};
    return std::make_unique<kalvor::Form1>(setup);
}

void startup(benchmark::State& state) {
    useTemplate(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto form = makeForm();
        form->load();
        // Lets the events posted by load run, so the figure runs up to the window shown.
        QApplication::processEvents();
        // Destroying the form and draining the events that follows are left out of the figure.
        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void readOnce(benchmark::State& state) {
    useTemplate(static_cast<int>(state.range(0)));
    kalvor::EventFile file(dataFolder());
    for (auto _ : state) {
        int n = 0;
        // The callback returns true for every record, since ++n is always above 0, so the whole
        // file is visited and counted.
        file.forEach([&](int, const kalvor::eventrec&) { return ++n > 0; });
        benchmark::DoNotOptimize(n);
    }
}

void removeFirstFromList(benchmark::State& state) {
    // The template is copied once, not per iteration, so each iteration works on the list as the
    // one before left it.
    useTemplate(32767);
    auto form = makeForm();
    form->load();
    auto* list = form->findChild<QTreeWidget*>(QStringLiteral("List1"));
    for (auto _ : state) {
        list->setCurrentItem(list->topLevelItem(0));
        form->listKeyDown(46);
    }
}

void removeFirstFromFile(benchmark::State& state) {
    // As with the list, the file is not restored between iterations, so each remove(1) meets the
    // file the previous one left.
    useTemplate(32767);
    kalvor::EventFile file(dataFolder());
    for (auto _ : state)
        file.remove(1);
}

} // namespace

BENCHMARK(startup)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(readOnce)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(removeFirstFromList)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(removeFirstFromFile)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);

int main(int argc, char** argv) {
    // Set before QApplication is built, since the platform is chosen then; offscreen windows need
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kalvor::platform::MessageDialog::setTestMode(true);
    // A fixed now, before the month the templates' events fall in, so no event is overdue when the
    // form loads.
    fakeClock.time = kalvor::civilToSeconds({{2026, 12, 11}, 12, 0, 0});
    // Made before any template is copied, because useTemplate relies on the folder existing.
    std::filesystem::create_directories(dataFolder());
    makeTemplate(1000);
    makeTemplate(32767);

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool ok = true;
    // With few events, building the window itself is most of the time.
    ok &= reportRatio(reporter, "startup/1000", "readOnce/1000", 100.0);
    // With 32,767 events, start-up may take at most 20 times one read of the file.
    ok &= reportRatio(reporter, "startup/32767", "readOnce/32767", 20.0);
    // Removing the first event through the list may take at most 4 times the file's own removal of
    // record 1.
    ok &= reportRatio(reporter, "removeFirstFromList", "removeFirstFromFile", 4.0);
    std::printf("INFO   start-up also waits %d ms with the splash on screen, apart from the figures above\n", 3000);
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
