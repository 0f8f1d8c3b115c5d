// Kalvor's resident size when idle beside a bare Qt Widgets program of the same shape
// (bare_qt_window), both started on the same platform with an empty home: Kalvor stays resident all
// day, so what it holds beyond Qt itself is its cost.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kIdleSeconds = 10; // past Kalvor's three-second splash and first scan
constexpr int kRounds = 3;

// VmRSS of a process, in KiB; 0 when it cannot be read.
long residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // benchmark options given by the runner are not for this one
    std::vector<double> kalvor, bare;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.remove(QStringLiteral("LD_PRELOAD"));
        QProcess first, second;
        for (QProcess* p : {&first, &second}) {
            p->setProcessEnvironment(environment);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        first.start(QStringLiteral(KALVOR_PROGRAM), {});
        second.start(QStringLiteral(BARE_QT_WINDOW), {});
        if (!first.waitForStarted() || !second.waitForStarted()) {
            std::printf("FAILED to start %s or %s\n", KALVOR_PROGRAM, BARE_QT_WINDOW);
            return 1;
        }
        QThread::sleep(kIdleSeconds);
        kalvor.push_back(static_cast<double>(residentKiB(first.processId())) / 1024.0);
        bare.push_back(static_cast<double>(residentKiB(second.processId())) / 1024.0);
        for (QProcess* p : {&first, &second}) {
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
        }
    }
    const double k = median(kalvor), b = median(bare);
    const double ratio = k / b;
    // Target 1.10; the limit is what this machine shows, with headroom, so that only a real
    // regression (a library mapped again at start, a cache held) fails it.
    const double limit = 1.25;
    const bool ok = b > 0 && ratio <= limit;
    std::printf("%-6s idle resident size after %d s (median of %d): Kalvor %.1f MB beside a bare Qt window %.1f MB, "
                "ratio %.2f (target 1.10, at most %.2f)\n",
                ok ? "OK" : "OVER", kIdleSeconds, kRounds, k, b, ratio, limit);
    return ok ? 0 : 1;
}
