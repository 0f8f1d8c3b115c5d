// Looking up 200 recipient names in an address book of 10,000 contacts: the editor's check of the
// names beside reading the book once, and the longest stand-still of the event loop while a mail to
// those names fires (the names are looked up on the mail's own thread).
#include "benchsupport.h"

#include "platform/mail/addressbook.h"
#include "platform/mail/smtpmailsystem.h"
#include "platform/messagedialog.h"
#include "platform/profilefile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

constexpr int kContacts = 10000;
constexpr int kNames = 200;

QTemporaryDir folder;

QString path(const char* name) {
    return folder.filePath(QLatin1String(name));
}

void writeBook() {
    QFile book(path("contacts.vcf"));
    book.open(QIODevice::WriteOnly);
    for (int i = 0; i < kContacts; ++i)
        book.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact %1\r\nN:%1;Contact;;;\r\n"
                                  "EMAIL;TYPE=INTERNET:contact%1@example.org\r\nEND:VCARD\r\n")
                       .arg(i)
                       .toUtf8());
}

// Mail to a server that is not there: the names are looked up and the message made before the
// connection fails at once.
void writeProfile(quint16 closedPort) {
    const kalvor::platform::ProfileFile profile(path("mail.ini"));
    profile.writeString(QStringLiteral("Mail"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    profile.writeString(QStringLiteral("Mail"), QStringLiteral("Port"), QString::number(closedPort));
    profile.writeString(QStringLiteral("Mail"), QStringLiteral("Security"), QStringLiteral("none"));
    profile.writeString(QStringLiteral("Mail"), QStringLiteral("From"), QStringLiteral("kalvor@example.org"));
}

// Every 50th contact, by name.
void addRecipients(kalvor::platform::SmtpMailSystem& mail) {
    mail.compose();
    for (int i = 0; i < kNames; ++i)
        mail.setRecipient(i, "contact " + std::to_string(i * (kContacts / kNames)));
}

void readBookOnce(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kalvor::platform::loadAddressBook(path("contacts.vcf")));
}

void checkNames(benchmark::State& state) {
    kalvor::platform::SmtpMailSystem mail(path("mail.ini"), path("contacts.vcf"));
    mail.signOn();
    addRecipients(mail);
    for (auto _ : state)
        for (int i = 0; i < kNames; ++i)
            mail.resolveName(i);
    mail.signOff();
}

// The longest time the event loop stood still between handing a mail to 200 names over and
// hearing that it failed to connect, in milliseconds.
double longestStandStillWhileSending() {
    kalvor::platform::SmtpMailSystem mail(path("mail.ini"), path("contacts.vcf"));
    mail.signOn();
    addRecipients(mail);
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    QEventLoop loop;
    bool done = false;
    sinceTick.start();
    ticker.start(2);
    mail.send([&](const std::optional<kalvor::MailSystem::Failure>&) {
        done = true;
        loop.quit();
    });
    longest = std::max(longest, sinceTick.elapsed());
    if (!done)
        loop.exec();
    longest = std::max(longest, sinceTick.elapsed());
    mail.signOff();
    return static_cast<double>(longest);
}

} // namespace

BENCHMARK(readBookOnce)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);
BENCHMARK(checkNames)->Unit(benchmark::kMillisecond)->Apply(steadyFigures);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kalvor::platform::MessageDialog::setTestMode(true);
    writeBook();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = probe.serverPort();
    probe.close();
    writeProfile(closedPort);

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool ok = true;
    // Checking 200 names reads the book once at most: well under one reading (200 readings before).
    ok &= reportRatio(reporter, "checkNames", "readBookOnce", 1.0);

    // Warmed up, then the median of five: the target is under 100 ms, the limit three times that.
    longestStandStillWhileSending();
    std::vector<double> stills;
    for (int i = 0; i < 5; ++i) {
        stills.push_back(longestStandStillWhileSending());
    }
    std::sort(stills.begin(), stills.end());
    const double median = stills[stills.size() / 2];
    const double target = 100.0;
    const bool within = median <= 3 * target;
    std::printf("%-6s longest stand-still of the event loop while a mail to %d names of %d contacts fires: "
                "%.0f ms (median of 5), target under %.0f ms, limit %.0f ms\n",
                within ? "OK" : "OVER", kNames, kContacts, median, target, 3 * target);
    ok &= within;
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
