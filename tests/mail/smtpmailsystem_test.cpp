#include "platform/mail/smtpmailsystem.h"

#include "engine/eventfile.h"
#include "engine/eventstore.h"
#include "engine/recurrence.h"
#include "engine/scheduler.h"
#include "platform/lazymailsystem.h"
#include "platform/mail/addressbookdialog.h"
#include "platform/mail/mailaddress.h"
#include "platform/mail/mailprofile.h"
#include "platform/mail/passwordstore.h"
#include "platform/messagedialog.h"
#include "platform/profilefile.h"
#include "support/fakehost.h"
#include "support/tempdir.h"
#include "support/usenglishtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <sys/stat.h>

#include <cstdio>

using namespace kalvor;
using namespace kalvor::platform;

namespace {

constexpr const char* kContacts =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carol Jones\r\nEMAIL;TYPE=work:carol@example.com\r\n"
    "END:VCARD\r\nBEGIN:VCARD\r\nFN:Sam\r\nEMAIL:sam.one@example.com\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nFN:Sam\r\nEMAIL:sam.two@example.com\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nFN:Dave\r\n  Long\r\nEMAIL:dave@example.com\r\nEND:VCARD\r\n";

// aiosmtpd keeping mail in a Maildir, refusing every recipient whose address begins "nobody";
// with a third argument, also refusing the sender ("mail") or the message ("data") as spam filters
// do.
constexpr const char* kRefusingServer = R"(
import sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
refuse = sys.argv[3] if len(sys.argv) > 3 else ""
class Refusing(Mailbox):
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if refuse == "mail":
            return "550 5.7.1 Sender rejected by policy"
        envelope.mail_from = address
        return "250 OK"
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("nobody"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"
    async def handle_DATA(self, server, session, envelope):
        if refuse == "data":
            return "554 5.7.1 Message refused: spam"
        return await super().handle_DATA(server, session, envelope)
Controller(Refusing(sys.argv[1]), hostname="127.0.0.1", port=int(sys.argv[2])).start()
while True:
    time.sleep(1)
)";

// aiosmtpd that takes its time to answer the end of a message, as servers that scan mail do.
constexpr const char* kSlowServer = R"(
import sys, time, asyncio
from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
class Slow(Mailbox):
    async def handle_DATA(self, server, session, envelope):
        await asyncio.sleep(float(sys.argv[3]))
        return await super().handle_DATA(server, session, envelope)
Controller(Slow(sys.argv[1]), hostname="127.0.0.1", port=int(sys.argv[2])).start()
while True:
    time.sleep(1)
)";

// aiosmtpd requiring STARTTLS and a logon: user "me", password "right".
constexpr const char* kLogonServer = R"(
import sys, time, ssl
from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import AuthResult, LoginPassword
def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"me" and auth_data.password == b"right"
    return AuthResult(success=ok, handled=False)
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(sys.argv[3], sys.argv[4])
Controller(Mailbox(sys.argv[1]), hostname="127.0.0.1", port=int(sys.argv[2]), tls_context=context,
           require_starttls=True, authenticator=authenticator, auth_require_tls=True).start()
while True:
    time.sleep(1)
)";

// A real SMTP server on loopback (aiosmtpd) that keeps what it receives in a Maildir.
class SmtpServer {
public:
    // With a certificate and key, the server offers STARTTLS and requires it.
    // With a delay, it answers the end of each message that many seconds late.
    // With `refuses` ("mail" or "data"), it also refuses every sender or every message; "logon"
    // requires STARTTLS (with the certificate and key) and the logon me/right.
    explicit SmtpServer(const QString& maildir, bool refusesNobody = false, const QStringList& tls = {},
                        double delaySeconds = 0, const QString& refuses = {}) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
        probe.close();
        // A faked clock preloaded into the tests is not the server's: its sleeps would never end.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("LD_PRELOAD"));
        server_.setProcessEnvironment(environment);
        if (refuses == QLatin1String("logon"))
            server_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kLogonServer),
                                                               maildir, QString::number(port_), tls[0], tls[1]});
        else if (delaySeconds > 0)
            server_.start(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QLatin1String(kSlowServer), maildir, QString::number(port_),
                           QString::number(delaySeconds)});
        else if (refusesNobody || !refuses.isEmpty())
            server_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(kRefusingServer),
                                                               maildir, QString::number(port_), refuses});
        else
            server_.start(QStringLiteral("/usr/bin/python3"),
                          QStringList{QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
                                      QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port_)} +
                              (tls.isEmpty() ? QStringList()
                                             : QStringList{QStringLiteral("--tlscert"), tls[0],
                                                           QStringLiteral("--tlskey"), tls[1]}) +
                              QStringList{QStringLiteral("-c"), QStringLiteral("aiosmtpd.handlers.Mailbox"), maildir});
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port_);
            if (socket.waitForConnected(100))
                return;
            QThread::msleep(100);
        }
        ADD_FAILURE() << "aiosmtpd did not start: " << server_.readAllStandardError().toStdString();
    }
    ~SmtpServer() {
        server_.kill();
        server_.waitForFinished();
    }
    quint16 port() const { return port_; }

private:
    QProcess server_;
    quint16 port_ = 0;
};

class MailTest : public ::testing::Test {
protected:
    MailTest() {
        MessageDialog::setTestMode(true);
        QFile contacts(path("contacts.vcf"));
        contacts.open(QIODevice::WriteOnly);
        contacts.write(kContacts);
    }
    QString path(const char* name) const { return QString::fromStdString((dir.path() / name).string()); }
    void writeProfile(quint16 port, const QString& security = QStringLiteral("none"), const QString& user = {}) const {
        const ProfileFile profile(path("mail.ini"));
        for (const auto& [key, value] : {std::pair{"Server", QStringLiteral("127.0.0.1")},
                                         {"Port", QString::number(port)},
                                         {"Security", security},
                                         {"User", user},
                                         {"Password", user.isEmpty() ? QString() : QStringLiteral("secret")},
                                         {"From", QStringLiteral("kalvor@example.org")}})
            profile.writeString(QStringLiteral("Mail"), QLatin1String(key), value);
    }
    // Sends the composed message and waits until it has gone; throws MailError when it failed.
    static void sendAndWait(SmtpMailSystem& mail) {
        std::optional<std::optional<MailSystem::Failure>> outcome;
        QEventLoop loop;
        mail.send([&](const std::optional<MailSystem::Failure>& failure) {
            outcome = failure;
            loop.quit();
        });
        if (!outcome)
            loop.exec();
        if (*outcome)
            throw MailError((*outcome)->reason);
    }
    // Signs on and sends one message to a@example.com; the mail system's error, empty when sent.
    static std::string sendOne(SmtpMailSystem& mail, const std::string& subject = "s") {
        try {
            mail.signOn();
            mail.compose();
            mail.setRecipient(0, "a@example.com");
            mail.setSubject(subject);
            mail.setBody("secret");
            sendAndWait(mail);
            mail.signOff();
            return {};
        } catch (const MailError& e) {
            return e.what();
        }
    }
    // The one message the server kept, as it arrived.
    QString arrivedMessage() const {
        const QStringList arrived = QDir(path("maildir") + QStringLiteral("/new")).entryList(QDir::Files);
        if (arrived.size() != 1)
            return {};
        QFile file(path("maildir") + QStringLiteral("/new/") + arrived.first());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    SmtpMailSystem mailSystem() const { return SmtpMailSystem(path("mail.ini"), path("contacts.vcf")); }
    // A test authority (ca.pem) and a server certificate for 127.0.0.1 signed by it: {cert, key}.
    QStringList makeCertificates() const {
        const auto openssl = [&](const QStringList& arguments) {
            QProcess p;
            p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
            p.start(QStringLiteral("openssl"), arguments);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        QFile ext(path("server.ext"));
        const bool made = openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                   "/CN=Kalvor Test CA", "-keyout", "ca.key", "-out", "ca.pem"}) &&
                          openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                                   "server.key", "-out", "server.csr"}) &&
                          ext.open(QIODevice::WriteOnly) && ext.write("subjectAltName=IP:127.0.0.1\n") > 0 &&
                          ext.flush() &&
                          openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                                   "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem"});
        EXPECT_TRUE(made) << "openssl could not make the test certificates";
        return {path("server.pem"), path("server.key")};
    }

    // The event store and the scheduler, past their first scan at 10:00 on 2026-03-04.
    void startKalvor(MailSystem& mail) {
        store.emplace(dir.path());
        host.watch(*store, locale);
        store->load();
        clock.time = civilToSeconds({{2026, 3, 4}, 10, 0, 0});
        scheduler.emplace(*store, clock, host, messages, starter, mail, locale);
        scheduler->nextmsg();
    }
    // A daily mail event due at 10:00, as the editor stores it.
    static eventrec mailEvent(const std::string& text, const std::string& recipients) {
        eventrec r;
        assignText(r.desc, "Report");
        assignText(r.txt, text);
        assignText(r.extra, recipients);
        r.rep = Days;
        r.occ = 1;
        r.action = SendMail;
        r.when = *civilToOle({{2026, 3, 4}, 10, 0, 0});
        return r;
    }

    // Fires one mail event through the scheduler, as at its due time, and waits until it has gone.
    void fireMail(MailSystem& mail, const std::string& recipients) {
        startKalvor(mail);
        store->add(mailEvent("  line 1\r\nline 2\r\nline 3  ", recipients));
        clock.time = civilToSeconds({{2026, 3, 4}, 10, 0, 30});
        scheduler->nextmsg();
        QElapsedTimer waited;
        waited.start();
        while (scheduler->mailUnderWay() && waited.elapsed() < 90000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(oleToCivil(EventFile(dir.path()).read(1).when), (CivilDateTime{{2026, 3, 5}, 10, 0, 0}));
    }

    TempDir dir;
    FakeClock clock;
    FakeHost host;
    RecordingMessages messages;
    FakeStarter starter;
    UsEnglishText locale;
    std::optional<EventStore> store;
    std::optional<Scheduler> scheduler;
};

} // namespace

TEST_F(MailTest, AFiredMailArrivesWithItsRecipientsSubjectAndLines) {
    SmtpServer server(path("maildir"));
    writeProfile(server.port());
    SmtpMailSystem mail = mailSystem();
    fireMail(mail, "a@example.com;Bob Smith <bob@example.com>;carol jones");
    ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text;

    const QStringList arrived = QDir(path("maildir") + QStringLiteral("/new")).entryList(QDir::Files);
    ASSERT_EQ(arrived.size(), 1);
    QFile file(path("maildir") + QStringLiteral("/new/") + arrived.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Headers unfolded (folding puts a line break before a blank).
    const QString text = QString::fromUtf8(file.readAll()).replace(QStringLiteral("\n "), QStringLiteral(" "));
    EXPECT_TRUE(text.contains(QStringLiteral("\nSubject: Kalvor Automatic Mailing!\n"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("From: kalvor@example.org\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("\nTo: a@example.com, Bob Smith <bob@example.com>, carol jones <carol@example.com>\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nX-RcptTo: a@example.com, bob@example.com, carol@example.com\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nMessage-ID: <")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nDate: ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nline 1\nline 2\nline 3\n"))) << text.toStdString();
}

TEST_F(MailTest, TheMessageGoesOutWithCrLfLineBreaks) {
    writeProfile(25);
    SmtpMailSystem mail = mailSystem();
    mail.signOn();
    mail.setSubject("s");
    mail.setBody("one\ntwo\r\nthree");
    const QByteArray message = mail.message({QStringLiteral("x@example.com")});
    EXPECT_TRUE(message.endsWith("\r\n\r\none\r\ntwo\r\nthree\r\n")) << message.toStdString();
    EXPECT_FALSE(message.contains("\n\n"));
}

TEST_F(MailTest, AServerThatIsDownIsReportedAndTheEventMovesOn) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 unused = probe.serverPort();
    probe.close();
    writeProfile(unused);
    SmtpMailSystem mail = mailSystem();
    fireMail(mail, "a@example.com");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Kalvor Error!");
    EXPECT_NE(messages.shown[0].text.find("could not be reached"), std::string::npos) << messages.shown[0].text;
}

TEST_F(MailTest, NamesResolveAsAddressesOrSingleContacts) {
    const QList<Contact> contacts = loadAddressBook(path("contacts.vcf"));
    ASSERT_EQ(contacts.size(), 4);
    EXPECT_EQ(contacts[3].name, QStringLiteral("Dave Long"));
    const std::pair<const char*, const char*> cases[] = {
        {"Carol Jones", "carol@example.com"},
        {"carol jones", "carol@example.com"},
        {"x@example.org", "x@example.org"},
        {"Bob <bob@example.com>", "bob@example.com"},
        {"\"Doe, John\" <jd@example.org>", "jd@example.org"},
        {"\"john doe\"@example.org", "\"john doe\"@example.org"},
        {"Me Myself <me@example.org>", "me@example.org"},
        {"Sam", ""},
        {"Nobody", ""},
        {"bad@", ""},
        {"", ""},
    };
    for (const auto& [name, address] : cases) {
        QString reason;
        EXPECT_EQ(AddressBook(contacts).resolve(QLatin1String(name), &reason), QLatin1String(address)) << name;
        EXPECT_EQ(reason.isEmpty(), *address != '\0') << name << ": " << reason.toStdString();
    }
    QString reason;
    AddressBook(contacts).resolve(QStringLiteral("Sam"), &reason);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("2 contacts"))) << reason.toStdString();
}

// Cards as phones and older mail programs export them (vCard 2.1), and 3.0 and 4.0 preferences.
TEST(AddressBook, CardsOfEachVersionGiveTheirNameAndPreferredAddress) {
    const auto card = [](const QByteArray& lines) { return QByteArray("BEGIN:VCARD\r\n") + lines + "END:VCARD\r\n"; };
    const struct {
        const char* what;
        QByteArray text;
        QString name, email;
    } cases[] = {
        {"2.1 quoted-printable UTF-8",
         card("VERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=BCrgen Vier\r\n"
              "EMAIL;INTERNET:jv@example.org\r\n"),
         QStringLiteral("J\u00fcrgen Vier"), QStringLiteral("jv@example.org")},
        {"2.1 Latin-1", card("VERSION:2.1\r\nFN;CHARSET=ISO-8859-1:J\xfcrgen\r\nEMAIL:j@example.org\r\n"),
         QStringLiteral("J\u00fcrgen"), QStringLiteral("j@example.org")},
        {"2.1 soft line break",
         card("VERSION:2.1\r\nFN;QUOTED-PRINTABLE:Anna-=\r\nLena M=C3=BCller\r\nEMAIL:al@example.org\r\n"),
         QStringLiteral("Anna-Lena M\u00fcller"), QStringLiteral("al@example.org")},
        {"2.1 PREF", card("FN:Ann\r\nEMAIL;INTERNET:home@example.org\r\nEMAIL;INTERNET;PREF:work@example.org\r\n"),
         QStringLiteral("Ann"), QStringLiteral("work@example.org")},
        {"3.0 TYPE=pref",
         card("VERSION:3.0\r\nFN:Ann\r\nEMAIL;TYPE=INTERNET:home@example.org\r\n"
              "EMAIL;TYPE=internet,pref:work@example.org\r\n"),
         QStringLiteral("Ann"), QStringLiteral("work@example.org")},
        {"4.0 PREF=1",
         card("VERSION:4.0\r\nFN:Ann\r\nEMAIL;PREF=2:home@example.org\r\nEMAIL;PREF=1:work@example.org\r\n"),
         QStringLiteral("Ann"), QStringLiteral("work@example.org")},
        {"no PREF: the first", card("FN:Ann\r\nEMAIL:one@example.org\r\nEMAIL:two@example.org\r\n"),
         QStringLiteral("Ann"), QStringLiteral("one@example.org")},
        {"N without FN", card("VERSION:2.1\r\nN:Vier;J\xc3\xbcrgen;;Dr.;\r\nEMAIL:jv@example.org\r\n"),
         QStringLiteral("Dr. J\u00fcrgen Vier"), QStringLiteral("jv@example.org")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<Contact> contacts = parseVCards(c.text);
        ASSERT_EQ(contacts.size(), 1);
        EXPECT_EQ(contacts[0].name, c.name);
        EXPECT_EQ(contacts[0].email, c.email);
        QString reason;
        EXPECT_EQ(AddressBook(contacts).resolve(c.name, &reason), c.email) << reason.toStdString();
    }
}

TEST_F(MailTest, SigningOnWithoutSettingsAsksAndCancelFails) {
    SmtpMailSystem mail = mailSystem();
    QTimer::singleShot(0, [] {
        QWidget* logon = QApplication::activeModalWidget();
        ASSERT_NE(logon, nullptr);
        logon->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_THROW(mail.signOn(), MailError);
    EXPECT_FALSE(QFile::exists(path("mail.ini")));

    QTimer::singleShot(0, [] {
        QWidget* logon = QApplication::activeModalWidget();
        ASSERT_NE(logon, nullptr);
        logon->findChild<QLineEdit*>(QStringLiteral("server"))->setText(QStringLiteral("mail.example.org"));
        logon->findChild<QLineEdit*>(QStringLiteral("from"))->setText(QStringLiteral("me@example.org"));
        logon->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok)->click();
    });
    mail.signOn();
    mail.signOff();
    const ProfileFile profile(path("mail.ini"));
    EXPECT_EQ(profile.readString(QStringLiteral("Mail"), QStringLiteral("Server")), QStringLiteral("mail.example.org"));
    EXPECT_EQ(QFile::permissions(path("mail.ini")) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

namespace {

// The text of a quoted-printable body.
QString decodeQuotedPrintable(const QString& body) {
    QByteArray in = body.toLatin1();
    in.replace("=\n", "");
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            out += static_cast<char>(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

} // namespace

// A password never travels in clear: refused before any connection, and an unknown security named.
TEST_F(MailTest, NoPasswordGoesOutUnencrypted) {
    SmtpServer server(path("maildir"));
    // The server offers no STARTTLS: with the default security the logon never goes out either.
    const std::pair<QString, const char*> cases[] = {{QStringLiteral("none"), "Security=starttls"},
                                                     {QStringLiteral("ssl"), "Security=ssl"},
                                                     {QStringLiteral("starttls"), "secure connection"}};
    for (const auto& [security, named] : cases) {
        SCOPED_TRACE(security.toStdString());
        writeProfile(server.port(), security, QStringLiteral("me"));
        SmtpMailSystem mail = mailSystem();
        const std::string error = sendOne(mail);
        EXPECT_NE(error.find(named), std::string::npos) << error;
    }
    EXPECT_EQ(arrivedMessage(), QString());
    // Without a user name an unencrypted local relay still works.
    writeProfile(server.port(), QStringLiteral("none"));
    SmtpMailSystem mail = mailSystem();
    fireMail(mail, "a@example.com");
    EXPECT_TRUE(messages.shown.empty());
    // A new profile starts as STARTTLS on port 587.
    EXPECT_EQ(MailProfile{}.security, QStringLiteral("starttls"));
    EXPECT_EQ(MailProfile{}.port, 587);
}

// Any text arrives as typed: a paragraph longer than a mail line may be, with letters beyond ASCII;
// display names with commas or such letters are written so that they stay one recipient.
TEST_F(MailTest, LongLinesAndNamesArriveAsTyped) {
    SmtpServer server(path("maildir"));
    writeProfile(server.port());
    SmtpMailSystem mail = mailSystem();
    QString paragraph;
    for (int i = 0; i < 300; ++i)
        paragraph += QStringLiteral("Café %1 = ok. ").arg(i);
    mail.signOn();
    mail.compose();
    mail.setRecipient(0, "Doe, John <john@example.org>");
    mail.setRecipient(1, "J\u00fcrgen M\u00fcller <jm@example.org>");
    mail.setSubject("s");
    mail.setBody((paragraph + QStringLiteral("\nsecond line  ")).toStdString());
    sendAndWait(mail);
    mail.signOff();
    const QString text = arrivedMessage();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("\nX-RcptTo: john@example.org, jm@example.org\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("To: \"Doe, John\" <john@example.org>, =?UTF-8?B?")))
        << text.toStdString();
    const QString body = text.section(QStringLiteral("\n\n"), 1);
    for (const QString& line : body.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 76);
    EXPECT_EQ(decodeQuotedPrintable(body), paragraph + QStringLiteral("\nsecond line  \n"));
}

// Mailboxes as typed: the address for the envelope, the name for the header without doubled quotes.
TEST(MailAddress, TypedMailboxesGiveTheirAddressAndName) {
    const QString longLocal = QString(65, QLatin1Char('j')) + QStringLiteral("@example.org");
    const struct {
        QString typed, address, header;
    } cases[] = {
        {QStringLiteral("jd@example.org"), QStringLiteral("jd@example.org"), QStringLiteral("jd@example.org")},
        {QStringLiteral("\"Doe, John\" <jd@example.org>"), QStringLiteral("jd@example.org"),
         QStringLiteral("\"Doe, John\" <jd@example.org>")},
        {QStringLiteral("Doe, John <jd@example.org>"), QStringLiteral("jd@example.org"),
         QStringLiteral("\"Doe, John\" <jd@example.org>")},
        {QStringLiteral("\"Say \\\"hi\\\"\" <jd@example.org>"), QStringLiteral("jd@example.org"),
         QStringLiteral("\"Say \\\"hi\\\"\" <jd@example.org>")},
        {QStringLiteral("\"john doe\"@example.org"), QStringLiteral("\"john doe\"@example.org"),
         QStringLiteral("\"john doe\"@example.org")},
        {QStringLiteral("Me Myself <me@example.org>"), QStringLiteral("me@example.org"),
         QStringLiteral("Me Myself <me@example.org>")},
        {QStringLiteral("J\u00fcrgen <j@example.org>"), QStringLiteral("j@example.org"),
         QStringLiteral("=?UTF-8?B?SsO8cmdlbg==?= <j@example.org>")},
        {longLocal, {}, {}},
        {QStringLiteral("bad@"), {}, {}},
        {QStringLiteral("Carol Jones"), {}, {}},
    };
    for (const auto& c : cases) {
        const std::optional<MailAddress> parsed = MailAddress::parse(c.typed);
        ASSERT_EQ(parsed.has_value(), !c.address.isEmpty()) << c.typed.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->address, c.address);
            EXPECT_EQ(parsed->headerText(), c.header);
        }
    }
}

// Headers are folded at blanks to lines of at most 78 octets; unfolded they are what was given.
TEST(MailAddress, HeadersAreFoldedAtBlanks) {
    QStringList addresses;
    for (int i = 0; i < 33; ++i)
        addresses << QStringLiteral("person%1@example-mail.org").arg(i, 3, 10, QLatin1Char('0'));
    const QByteArray value = addresses.join(QStringLiteral(", ")).toUtf8();
    const QByteArray folded = foldedHeader("To", value);
    EXPECT_TRUE(folded.endsWith("\r\n"));
    for (const QByteArray& line : folded.chopped(2).split('\n'))
        EXPECT_LE(line.size(), 79) << line.toStdString(); // 78 and the CR
    EXPECT_EQ(QByteArray(folded).replace("\r\n ", " "), "To: " + value + "\r\n");
    // A name with a word too long for a line goes as encoded words, which fold.
    const QString longName = QString(120, QLatin1Char('x')) + QStringLiteral(" Smith");
    const QByteArray named =
        foldedHeader("To", MailAddress{longName, QStringLiteral("x@example.org")}.headerText().toUtf8());
    for (const QByteArray& line : named.chopped(2).split('\n'))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}

// 33 recipients make a To: header longer than a server's 1,000-octet line limit: folded, the mail
// arrives. The sender's name stays out of the envelope, and an address book that cannot be read
// does not stop mail to addresses.
TEST_F(MailTest, AMailToManyFromANamedSenderArrivesWhateverTheBook) {
    SmtpServer server(path("maildir"));
    writeProfile(server.port());
    const QString fifo = path("contacts.fifo");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const ProfileFile profile(path("mail.ini"));
    profile.writeString(QStringLiteral("Mail"), QStringLiteral("From"),
                        QStringLiteral("Me Myself <kalvor@example.org>"));
    profile.writeString(QStringLiteral("Mail"), QStringLiteral("AddressBook"), fifo);
    SmtpMailSystem mail = mailSystem();
    mail.signOn();
    mail.compose();
    QStringList addresses;
    for (int i = 0; i < 33; ++i) {
        addresses << QStringLiteral("recipient-%1@example-mail.org").arg(i, 2, 10, QLatin1Char('0'));
        mail.setRecipient(i, addresses.last().toStdString());
    }
    ASSERT_EQ(addresses.first().size(), 29);
    mail.setSubject("s");
    mail.setBody("b");
    ASSERT_NO_THROW(sendAndWait(mail));
    mail.signOff();
    const QString text = arrivedMessage();
    ASSERT_FALSE(text.isEmpty());
    const QString headers = text.section(QStringLiteral("\n\n"), 0, 0);
    for (const QString& line : headers.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("X-"))) { // the server's own
            EXPECT_LE(line.size(), 78) << line.toStdString();
        }
    }
    EXPECT_TRUE(headers.contains(QStringLiteral("\nX-MailFrom: kalvor@example.org\n"))) << headers.toStdString();
    EXPECT_TRUE(headers.startsWith(QStringLiteral("From: Me Myself <kalvor@example.org>\n"))) << headers.toStdString();
    EXPECT_TRUE(QString(headers)
                    .replace(QStringLiteral("\n "), QStringLiteral(" "))
                    .contains(QStringLiteral("\nTo: ") + addresses.join(QStringLiteral(", ")) + QLatin1Char('\n')));
}

// An address book that is a FIFO or a device is refused at once, never read.
TEST_F(MailTest, AnAddressBookThatIsNoRegularFileIsRefused) {
    const QString fifo = path("contacts.fifo");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QString problem;
    EXPECT_TRUE(loadAddressBook(fifo, &problem).isEmpty());
    EXPECT_TRUE(problem.contains(QStringLiteral("not a regular file"))) << problem.toStdString();
    problem.clear();
    EXPECT_TRUE(loadAddressBook(QStringLiteral("/dev/zero"), &problem).isEmpty());
    EXPECT_FALSE(problem.isEmpty());
    problem.clear();
    EXPECT_TRUE(loadAddressBook(path("missing.vcf"), &problem).isEmpty());
    EXPECT_TRUE(problem.isEmpty());
}

// A contact whose name another shares comes back with its address, so that it can be saved.
TEST_F(MailTest, TheAddressBookNamesSharedNamesWithTheirAddress) {
    AddressBookDialog book(loadAddressBook(path("contacts.vcf")), {});
    auto* contacts = book.findChild<QListWidget*>(QStringLiteral("contacts"));
    for (int row : {0, 1}) { // Carol Jones (alone), the first Sam (shared)
        contacts->setCurrentRow(row);
        book.findChild<QPushButton*>(QStringLiteral("add"))->click();
    }
    EXPECT_EQ(book.recipients(),
              (QStringList{QStringLiteral("Carol Jones"), QStringLiteral("Sam <sam.one@example.com>")}));
    QString reason;
    EXPECT_EQ(AddressBook(loadAddressBook(path("contacts.vcf"))).resolve(book.recipients()[1], &reason),
              QStringLiteral("sam.one@example.com"));
}

// While the logon dialog waits for the user, the pointer is the normal one, also during a check.
TEST_F(MailTest, TheLogonDialogShowsTheNormalPointer) {
    SmtpMailSystem mail = mailSystem();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape shown = Qt::WaitCursor;
    QTimer::singleShot(0, [&] {
        shown = QApplication::overrideCursor()->shape();
        QApplication::activeModalWidget()
            ->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))
            ->button(QDialogButtonBox::Cancel)
            ->click();
    });
    EXPECT_THROW(mail.signOn(), MailError);
    EXPECT_EQ(shown, Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
}

// Only where no keyring exists does a remembered password go to the file.
TEST(PasswordStore, OnlyAMissingKeyringPutsThePasswordInTheFile) {
    using Outcome = PasswordStore::Outcome;
    const std::tuple<int, bool, Outcome> cases[] = {
        {QKeychain::NoError, true, Outcome::Kept},
        {QKeychain::NoBackendAvailable, false, Outcome::NoKeyring},
        {QKeychain::NotImplemented, false, Outcome::NoKeyring},
        {QKeychain::AccessDeniedByUser, true, Outcome::Refused},
        {QKeychain::AccessDenied, true, Outcome::Refused},
        {QKeychain::OtherError, true, Outcome::Refused},    // a keyring that failed
        {QKeychain::OtherError, false, Outcome::NoKeyring}, // no bus, or no keyring on it
    };
    for (const auto& [error, onBus, outcome] : cases)
        EXPECT_EQ(PasswordStore::outcomeOf(error, onBus), outcome) << error << " " << onBus;
}

// Without a keyring (no session bus, or one without a secret service) a remembered password is
// kept in mail.ini, readable by its owner only, and the next logon asks for nothing.
TEST_F(MailTest, WithoutAKeyringARememberedPasswordIsKeptInTheFile) {
    if (PasswordStore::keyringOnBus())
        GTEST_SKIP() << "a keyring answers on this session bus";
    writeProfile(587, QStringLiteral("starttls"), QStringLiteral("me"));
    ProfileFile(path("mail.ini")).writeString(QStringLiteral("Mail"), QStringLiteral("Password"), QString());
    SmtpMailSystem mail = mailSystem();
    bool asked = false;
    // The keyring is asked first, in an event loop of its own: the dialog is waited for.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* logon = QApplication::activeModalWidget();
        if (!logon || asked)
            return;
        asked = true;
        logon->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("typed secret"));
        logon->findChild<QCheckBox*>(QStringLiteral("remember"))->setChecked(true);
        logon->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok)->click();
    });
    poll.start(10);
    ASSERT_NO_THROW(mail.signOn());
    ASSERT_TRUE(asked);
    mail.signOff();
    EXPECT_EQ(ProfileFile(path("mail.ini")).readString(QStringLiteral("Mail"), QStringLiteral("Password")),
              QStringLiteral("typed secret"));
    EXPECT_EQ(QFile::permissions(path("mail.ini")),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    asked = false;
    EXPECT_NO_THROW(mail.signOn());
    EXPECT_FALSE(asked);
}

// One refused recipient does not stop the mail: the others get it, and the box names the refused.
TEST_F(MailTest, RefusedRecipientsAreNamedAndTheOthersGetTheMail) {
    SmtpServer server(path("maildir"), true);
    writeProfile(server.port());
    SmtpMailSystem mail = mailSystem();
    fireMail(mail, "a@example.com;nobody@example.com;b@example.com");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("did not reach everyone"), std::string::npos) << messages.shown[0].text;
    EXPECT_NE(messages.shown[0].text.find("nobody@example.com"), std::string::npos) << messages.shown[0].text;
    EXPECT_NE(messages.shown[0].text.find("550"), std::string::npos) << messages.shown[0].text;
    EXPECT_EQ(messages.shown[0].text.find("a@example.com"), std::string::npos) << messages.shown[0].text;
    EXPECT_TRUE(arrivedMessage().contains(QStringLiteral("\nX-RcptTo: a@example.com, b@example.com\n")))
        << arrivedMessage().toStdString();
}

// A failure is told in the server's own words, and says whether anyone got the mail.
TEST_F(MailTest, AFailureGivesTheServersWordsAndWhoGotTheMail) {
    struct Case {
        const char* what;
        QString refuses;          // for aiosmtpd
        QByteArray scriptedReply; // else a server that says only this, then closes
        std::string expected;
    };
    const Case cases[] = {
        {"message refused",
         QStringLiteral("data"),
         {},
         "did not take the message: it answered \"554 5.7.1 Message refused: spam\". No one got the mail."},
        {"sender refused",
         QStringLiteral("mail"),
         {},
         "did not take the message: it answered \"550 5.7.1 Sender rejected by policy\". No one got the mail."},
        {"421 at the greeting",
         {},
         "421 4.3.2 Service not available\r\n",
         "is not taking mail now: it answered \"421 4.3.2 Service not available\". No one got the mail."},
        {"not SMTP",
         {},
         "hello there\r\n",
         "gave an answer that is not SMTP: it answered \"hello there\". No one got the mail."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<SmtpServer> server;
        QTcpServer scripted;
        if (!c.refuses.isEmpty()) {
            server.emplace(path("maildir"), false, QStringList(), 0, c.refuses);
            writeProfile(server->port());
        } else {
            ASSERT_TRUE(scripted.listen(QHostAddress::LocalHost, 0));
            QObject::connect(&scripted, &QTcpServer::newConnection, [&] {
                QTcpSocket* socket = scripted.nextPendingConnection();
                socket->write(c.scriptedReply);
                socket->flush();
                socket->disconnectFromHost();
            });
            writeProfile(scripted.serverPort());
        }
        SmtpMailSystem mail = mailSystem();
        const std::string error = sendOne(mail);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    // Through the firing: a mail that reached no one says so.
    SmtpServer server(path("maildir"), false, {}, 0, QStringLiteral("data"));
    writeProfile(server.port());
    SmtpMailSystem mail = mailSystem();
    fireMail(mail, "a@example.com");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("\"Report\" reached no one."), std::string::npos) << messages.shown[0].text;
}

// Each reply has its own limit: a server that takes longer to accept the end of a message than a
// command may take is waited for, as RFC 5321 gives it more time there.
TEST_F(MailTest, AServerSlowToAcceptTheMessageIsWaitedFor) {
    SmtpServer server(path("maildir"), false, {}, 4.0);
    writeProfile(server.port());
    SmtpMailSystem mail = mailSystem();
    mail.setReplyLimits({2, 2, 2, 10});
    EXPECT_EQ(sendOne(mail, "accepted late"), "");
    EXPECT_TRUE(arrivedMessage().contains(QStringLiteral("Subject: accepted late")));
}

// A server that takes the connection and never answers does not freeze the window: the event loop
// keeps turning while the firing waits for the mail, and the wait ends with a clear message.
TEST_F(MailTest, AStalledServerLeavesTheWindowAnswering) {
    QTcpServer stalled;
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost, 0));
    writeProfile(stalled.serverPort());
    SmtpMailSystem mail = mailSystem();
    mail.setReplyLimits({2, 2, 2, 2});
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start(5);
    const std::string error = sendOne(mail);
    EXPECT_NE(error.find("did not answer in time"), std::string::npos) << error;
    ticker.stop();
    longestGap = std::max(longestGap, sinceTick.elapsed());
    // Aimed at under 100 ms (about 10 ms on a quiet machine); the test fails only for a window
    // that stood still for a good part of the 2 s wait, not for a busy machine's hiccup.
    std::printf("INFO   longest stand-still of the event loop during a stalled send: %lld ms\n",
                static_cast<long long>(longestGap));
    EXPECT_LT(longestGap, 1000) << "the event loop stood still for " << longestGap << " ms";
}

// A dialog opened while a mail is on its way holds nothing back: when the server has answered,
// the mail's event is moved on and stored, and an event that fell due meanwhile fires at once, on
// top of the dialog, which is still open.
TEST_F(MailTest, ADialogOpenedDuringASendHoldsNothingBack) {
    SmtpServer server(path("maildir"), false, {}, 1.0);
    writeProfile(server.port());
    SmtpMailSystem mail = mailSystem();
    startKalvor(mail);
    store->add(mailEvent("figures", "a@example.com"));
    eventrec stretch = mailEvent("Stand up", "");
    stretch.action = DisplayMessage;
    stretch.when = *civilToOle({{2026, 3, 4}, 10, 0, 10});
    store->add(stretch);

    clock.time = civilToSeconds({{2026, 3, 4}, 10, 0, 5});
    scheduler->nextmsg();
    ASSERT_TRUE(scheduler->mailUnderWay());
    clock.time = civilToSeconds({{2026, 3, 4}, 10, 0, 20}); // the message falls due during the send
    bool shownOverTheDialog = false;
    QDialog dialog; // the About box or the editor, opened while the mail is on its way
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        scheduler->tick();
        if (!messages.shown.empty()) {
            shownOverTheDialog = dialog.isVisible();
            dialog.reject();
        }
    });
    watch.start(20);
    QTimer::singleShot(30000, &dialog, &QDialog::reject);
    dialog.exec();
    EXPECT_TRUE(shownOverTheDialog);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Stand up");
    EXPECT_FALSE(arrivedMessage().isEmpty());
    EXPECT_EQ(oleToCivil(EventFile(dir.path()).read(1).when), (CivilDateTime{{2026, 3, 5}, 10, 0, 0}));
    EXPECT_EQ(oleToCivil(EventFile(dir.path()).read(2).when), (CivilDateTime{{2026, 3, 5}, 10, 0, 10}));
}

// The encrypted path itself: a certificate authority made for the test signs the server's
// certificate; a STARTTLS send trusting that authority arrives, and one that does not trust it is
// refused before anything is sent.
TEST_F(MailTest, StartTlsSendsWithTheServersCertificateVerified) {
    const QStringList certificate = makeCertificates();
    SmtpServer server(path("maildir"), false, certificate);
    writeProfile(server.port(), QStringLiteral("starttls"));
    SmtpMailSystem untrusting = mailSystem(); // the system's authorities only
    const std::string error = sendOne(untrusting);
    EXPECT_NE(error.find("secure connection"), std::string::npos) << error;
    EXPECT_EQ(arrivedMessage(), QString());
    SmtpMailSystem mail = mailSystem();
    mail.setCertificateAuthorityFile(path("ca.pem"));
    EXPECT_EQ(sendOne(mail, "over TLS"), "");
    EXPECT_TRUE(arrivedMessage().contains(QStringLiteral("Subject: over TLS"))) << arrivedMessage().toStdString();
}

// A password the server refuses is asked for again, the user name kept and the password empty; the
// new one goes out and replaces the one kept. Cancel reports the refusal.
TEST_F(MailTest, ARefusedPasswordIsAskedForAgain) {
    if (PasswordStore::keyringOnBus())
        GTEST_SKIP() << "a keyring answers on this session bus";
    SmtpServer server(path("maildir"), false, makeCertificates(), 0, QStringLiteral("logon"));
    writeProfile(server.port(), QStringLiteral("starttls"), QStringLiteral("me")); // Password=secret: wrong
    SmtpMailSystem mail = mailSystem();
    mail.setCertificateAuthorityFile(path("ca.pem"));
    // Answers each logon dialog with the next password (empty: Cancel), noting what it showed.
    QStringList answers;
    QStringList shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* logon = QApplication::activeModalWidget();
        if (!logon)
            return;
        const auto* user = logon->findChild<QLineEdit*>(QStringLiteral("user"));
        auto* password = logon->findChild<QLineEdit*>(QStringLiteral("password"));
        const auto* why = logon->findChild<QLabel*>(QStringLiteral("why"));
        shown << user->text() + QLatin1Char('/') + password->text() +
                     (why ? QLatin1Char(' ') + why->text() : QString());
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        auto* buttons = logon->findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
        if (answer.isEmpty()) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        // "none:" before a password also turns the security off.
        if (answer.startsWith(QLatin1String("none:")))
            logon->findChild<QComboBox*>(QStringLiteral("security"))->setCurrentText(QStringLiteral("none"));
        password->setText(answer.section(QLatin1Char(':'), -1));
        logon->findChild<QCheckBox*>(QStringLiteral("remember"))->setChecked(true);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    poll.start(10);

    answers = {QStringLiteral("still wrong"), QStringLiteral("right")};
    EXPECT_EQ(sendOne(mail, "second try"), "");
    const QString askedAgain =
        QStringLiteral("me/ The mail server 127.0.0.1 refused the password for me. Please give it again.");
    EXPECT_EQ(shown, (QStringList{askedAgain, askedAgain}));
    EXPECT_TRUE(arrivedMessage().contains(QStringLiteral("Subject: second try")));
    EXPECT_EQ(ProfileFile(path("mail.ini")).readString(QStringLiteral("Mail"), QStringLiteral("Password")),
              QStringLiteral("right"));

    ProfileFile(path("mail.ini")).writeString(QStringLiteral("Mail"), QStringLiteral("Password"), QStringLiteral("x"));
    shown.clear();
    const std::string error = sendOne(mail);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_NE(error.find("refused the user name or password: it answered \"535"), std::string::npos) << error;

    // A password given again goes no more in clear than the first.
    answers = {QStringLiteral("none:right")};
    EXPECT_NE(sendOne(mail).find("no password over an unencrypted connection"), std::string::npos);
}

// The program's mail system is loaded from its module when first used: a mail through it arrives;
// without the module the mail event reports why, and moves on like any failed mail.
TEST_F(MailTest, TheMailModuleSendsOrItsAbsenceIsReported) {
    SmtpServer server(path("maildir"));
    writeProfile(server.port());
    {
        qputenv("KALVOR_MAIL_MODULE", KALVOR_MAIL_MODULE_FILE);
        LazyMailSystem mail(path("mail.ini"), path("contacts.vcf"));
        fireMail(mail, "a@example.com");
        EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
        EXPECT_TRUE(arrivedMessage().contains(QStringLiteral("\nX-RcptTo: a@example.com\n")))
            << arrivedMessage().toStdString();
    }
    scheduler.reset();
    store.reset();
    std::filesystem::remove(dir.path() / "KALVOR.DAT");
    qputenv("KALVOR_MAIL_MODULE", "/nonexistent/kalvor-mail.so");
    LazyMailSystem missing(path("mail.ini"), path("contacts.vcf"));
    fireMail(missing, "a@example.com");
    qunsetenv("KALVOR_MAIL_MODULE");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Kalvor Error!");
    EXPECT_NE(messages.shown[0].text.find("its mail module could not be loaded"), std::string::npos)
        << messages.shown[0].text;
}
