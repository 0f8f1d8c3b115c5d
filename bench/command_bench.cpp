// "kalvor next", as a status bar runs it every few seconds: with 1,000 and 32,767 events, without
// a running Kalvor (the command reads the file) and with one (it asks Kalvor on the session bus),
// beside one read of the whole event file. The command's work is measured in this process; whole
// runs of the program, which add the start of any Qt program, are printed beside `kalvor --version`.
#include "benchsupport.h"
#include "eventfilemaker.h"

#include "cli/scriptcommand.h"
#include "engine/eventfile.h"
#include "engine/recurrence.h"
#include "support/fakehost.h"
#include "support/tempdir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <map>

namespace {

TempDir folder;
FakeClock fakeClock;

std::filesystem::path home(const std::string& kind, int records) {
    return folder.path() / (kind + "-" + std::to_string(records));
}
// Kalvor's data folder under a home's XDG_DATA_HOME.
std::filesystem::path dataFolder(const std::string& kind, int records) {
    return home(kind, records) / "data" / "Kalvor";
}

void makeFile(const std::filesystem::path& data, int records) {
    std::filesystem::create_directories(data);
    writeEventFile(data / kalvor::EventFile::kFileName, records);
}

QProcessEnvironment environmentOf(const std::filesystem::path& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home / "data").string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / "config").string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

// One Kalvor at a time: they all take the same name on the bus.
class RunningKalvor {
public:
    void runFor(int records) {
        if (records_ == records)
            return;
        stop();
        records_ = records;
        process_.setProcessEnvironment(environmentOf(home("running", records)));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(KALVOR_PROGRAM), {});
        // Ready once it answers on the bus.
        for (int tries = 0; tries < 600; ++tries) {
            kalvor::cli::ScriptEnvironment env{dataFolder("running", records), &fakeClock, {}, {}};
            if (kalvor::cli::runScriptCommand({"next", "--json"}, env) == kalvor::cli::Done && env.err.empty()) {
                // Past its splash pause and first scan, as a status bar finds it all day.
                QThread::msleep(4000);
                return;
            }
            QThread::msleep(100);
        }
        std::fprintf(stderr, "Kalvor did not answer on the bus\n");
        std::exit(2);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        process_.waitForFinished(10000);
    }
    ~RunningKalvor() { stop(); }

private:
    QProcess process_;
    int records_ = 0;
};
RunningKalvor* kalvorProcess = nullptr;

void readOnce(benchmark::State& state) {
    kalvor::EventFile file(dataFolder("alone", static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(file.readAll());
}

void next(benchmark::State& state, const std::string& kind) {
    const int records = static_cast<int>(state.range(0));
    if (kind == "running")
        kalvorProcess->runFor(records);
    for (auto _ : state) {
        kalvor::cli::ScriptEnvironment env{dataFolder(kind, records), &fakeClock, {}, {}};
        if (kalvor::cli::runScriptCommand({"next"}, env) != kalvor::cli::Done || !env.err.empty())
            state.SkipWithError(env.err.c_str());
        benchmark::DoNotOptimize(env.out);
    }
}
void nextFromFile(benchmark::State& state) {
    next(state, "alone");
}
void nextThroughKalvor(benchmark::State& state) {
    next(state, "running");
}

// Whole runs of the program: what a status bar waits for.
void runProgram(benchmark::State& state, const QStringList& arguments, const std::string& kind) {
    const int records = static_cast<int>(state.range(0));
    if (kind == "running")
        kalvorProcess->runFor(records);
    QProcess process;
    process.setProcessEnvironment(environmentOf(home(kind, records)));
    for (auto _ : state) {
        process.start(QStringLiteral(KALVOR_PROGRAM), arguments);
        process.waitForFinished(30000);
        if (process.exitCode() != 0)
            state.SkipWithError("the program failed");
    }
}
void programNextFromFile(benchmark::State& state) {
    runProgram(state, {QStringLiteral("next")}, "alone");
}
void programNextThroughKalvor(benchmark::State& state) {
    runProgram(state, {QStringLiteral("next")}, "running");
}
void programVersion(benchmark::State& state) {
    runProgram(state, {QStringLiteral("--version")}, "alone");
}

} // namespace

BENCHMARK(readOnce)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(nextFromFile)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(nextThroughKalvor)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(programVersion)->Arg(1000)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(programNextFromFile)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(programNextThroughKalvor)->Arg(1000)->Arg(32767)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);

int main(int argc, char** argv) {
    // A session bus of the benchmark's own.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!bus.waitForReadyRead(10000)) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 2;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    QCoreApplication app(argc, argv);
    fakeClock.time = kalvor::civilToSeconds({{2026, 12, 11}, 12, 0, 0});
    for (const int records : {1000, 32767})
        for (const char* kind : {"alone", "running"})
            makeFile(dataFolder(kind, records), records);
    RunningKalvor running;
    kalvorProcess = &running;

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    running.stop();
    bool ok = true;
    ok &= reportRatio(reporter, "nextFromFile/1000", "readOnce/1000", 3.0);
    ok &= reportRatio(reporter, "nextFromFile/32767", "readOnce/32767", 3.0);
    // A round trip on the bus: 0.6 to 2.2 times one read of 1,000 events from run to run here, as
    // the bus and Kalvor are scheduled; the gate keeps 3x over the highest.
    ok &= reportRatio(reporter, "nextThroughKalvor/1000", "readOnce/1000", 6.5);
    ok &= reportRatio(reporter, "nextThroughKalvor/32767", "readOnce/32767", 3.0);
    reportRatio(reporter, "programNextFromFile/1000", "programVersion/1000");
    reportRatio(reporter, "programNextThroughKalvor/1000", "programVersion/1000");
    reportRatio(reporter, "programNextFromFile/32767", "readOnce/32767");
    reportRatio(reporter, "programNextThroughKalvor/32767", "readOnce/32767");
    benchmark::Shutdown();
    bus.terminate();
    bus.waitForFinished(5000);
    return ok ? 0 : 1;
}
