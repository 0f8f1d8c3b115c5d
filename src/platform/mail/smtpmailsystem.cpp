#include "smtpmailsystem.h"

#include "addressbookdialog.h"
#include "mailaddress.h"
#include "maillogondialog.h"
#include "passwordstore.h"

#include <curl/curl.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvor::platform {

namespace {

// The normal pointer while a dialog waits for the user, over any hourglass of a check.
int execWithArrowCursor(QDialog& dialog) {
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = dialog.exec();
    QApplication::restoreOverrideCursor();
    return answer;
}

QString keyringKey(const MailProfile& p) {
    return p.user + QLatin1Char('@') + p.server;
}

// Nothing that could end a header line gets into one.
QString headerSafe(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The body as quoted-printable: lines of at most 76 characters of 7-bit text, so that any text
// the editor accepts arrives as typed, whatever the server's line limit or 8-bit support.
QByteArray quotedPrintable(const QByteArray& text) {
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        QByteArray line = lines[l];
        if (line.endsWith('\r'))
            line.chop(1);
        int width = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
            const QByteArray piece = plain
                                         ? QByteArray(1, static_cast<char>(c))
                                         : QByteArray("=") + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
            if (width + piece.size() > 75) {
                out += "=\r\n";
                width = 0;
            }
            out += piece;
            width += static_cast<int>(piece.size());
        }
        if (l + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

struct Upload {
    QByteArray data;
    qsizetype sent = 0;
    bool ended = false; // all of it handed to the library, the end of the message follows
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const auto room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, upload->data.size() - upload->sent);
    std::memcpy(buffer, upload->data.constData() + upload->sent, static_cast<size_t>(n));
    upload->sent += n;
    upload->ended = n == 0;
    return static_cast<size_t>(n);
}

// One transfer to the server, with copies of all it needs, so that it can run on a thread of its
// own (and outlive the call that started it when the program ends).
struct Transfer {
    QByteArray url, from, user, password, caFile;
    bool startTls = false;
    SmtpMailSystem::ReplyLimits limits;
    // Looks up the recipients and makes the message, on the transfer's thread; a MailError it
    // throws is the transfer's failure.
    std::function<void(Transfer&)> prepare;
    std::optional<std::string> unprepared;
    // What is waited for, since when, and for how long at most; whether the wait ran out.
    std::chrono::steady_clock::time_point waitingSince = std::chrono::steady_clock::now();
    long waitLimit = 0;
    const char* waitingFor = "its greeting";
    bool waitRanOut = false;
    std::vector<QByteArray> recipients;
    Upload upload;
    char error[CURL_ERROR_SIZE] = {};
    CURLcode result = CURLE_OK;
    long reply = 0;
    // Recipients the server refused, with its answer; the RCPT command last sent.
    std::vector<std::pair<std::string, std::string>> refused;
    std::string pendingRecipient;
    // The server's last reply, its lines joined (the one a failure is about), and the one it is
    // reading into.
    std::string lastReply;
    std::string readingReply;
    bool quitting = false;

    std::string refusedText() const {
        std::string text;
        for (const auto& [address, answer] : refused)
            text += (text.empty() ? "" : ", ") + address + " (" + answer + ")";
        return text;
    }

    // Pairs each RCPT TO command with the server's answer to it.
    static int trace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        auto* t = static_cast<Transfer*>(user);
        if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_OUT)
            t->noteStep(type, std::string_view(data, std::min<size_t>(size, 16)));
        if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
            return 0;
        std::string line(data, size);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (type == CURLINFO_HEADER_OUT && line.rfind("RCPT TO:", 0) == 0) {
            t->pendingRecipient = line.substr(8);
        } else if (type == CURLINFO_HEADER_OUT && line == "QUIT") {
            t->quitting = true; // the goodbye says nothing about the mail
        } else if (type == CURLINFO_HEADER_IN && !t->quitting) {
            // A reply's lines but its last have a "-" after the code.
            t->readingReply += (t->readingReply.empty() ? "" : " ") + line;
            if (line.size() >= 4 && line[3] == '-')
                return 0;
            t->lastReply = std::move(t->readingReply);
            t->readingReply.clear();
            if (!t->pendingRecipient.empty() && line.size() >= 3) {
                if (line[0] == '4' || line[0] == '5')
                    t->refused.emplace_back(t->pendingRecipient, line);
                t->pendingRecipient.clear();
            }
        }
        return 0;
    }

    // Starts the wait for the server's reply to what was just sent (or for its next line), with the
    // limit of that step.
    void noteStep(curl_infotype type, std::string_view start) {
        waitingSince = std::chrono::steady_clock::now();
        if (type == CURLINFO_DATA_OUT) {
            waitLimit = upload.ended ? limits.dataEnd : limits.dataBlock;
            waitingFor = upload.ended ? "its answer to the end of the message" : "the message to be taken";
        } else if (type == CURLINFO_HEADER_OUT && start.substr(0, 4) == "DATA") {
            waitLimit = limits.dataStart;
            waitingFor = "its answer to DATA";
        } else {
            waitLimit = limits.command;
            waitingFor = type == CURLINFO_HEADER_OUT ? "its answer to a command" : "its next answer";
        }
    }
    // Ends the transfer once a wait ran past its limit; called by the library at least once a second.
    static int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(user);
        if (t->upload.ended && t->waitLimit < t->limits.dataEnd) { // the end of the message went out
            t->waitLimit = t->limits.dataEnd;
            t->waitingFor = "its answer to the end of the message";
        }
        const auto waited = std::chrono::steady_clock::now() - t->waitingSince;
        t->waitRanOut = waited > std::chrono::seconds(t->waitLimit);
        return t->waitRanOut ? 1 : 0;
    }

    // The server and the logon of a profile.
    void logOnWith(const MailProfile& profile) {
        url = profile.url().toUtf8();
        user = profile.user.toUtf8();
        password = profile.password.toUtf8();
        startTls = profile.security == QLatin1String("starttls");
    }
    // The same message again, to go out with another logon.
    std::shared_ptr<Transfer> again(const MailProfile& profile) const {
        auto next = std::make_shared<Transfer>();
        next->from = from;
        next->caFile = caFile;
        next->limits = limits;
        next->recipients = recipients;
        next->upload.data = upload.data;
        next->logOnWith(profile);
        return next;
    }

    void perform() {
        const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
        if (!curl) {
            result = CURLE_FAILED_INIT;
            return;
        }
        curl_slist* rcpt = nullptr;
        for (const QByteArray& address : recipients)
            rcpt = curl_slist_append(rcpt, address.constData());
        const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptGuard(rcpt, &curl_slist_free_all);
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
        // Delivered to the recipients the server takes; the refused ones are named.
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Transfer::trace);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(c, CURLOPT_READDATA, &upload);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        // No limit for the whole: a limit for each reply, as the server may take long to accept a
        // message it has received.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(15L, limits.command));
        waitLimit = limits.command;
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        if (startTls)
            curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        if (!user.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        }
        result = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    }
};

bool isSmtpReply(const std::string& reply) {
    return reply.size() >= 3 && std::isdigit(static_cast<unsigned char>(reply[0])) &&
           std::isdigit(static_cast<unsigned char>(reply[1])) && std::isdigit(static_cast<unsigned char>(reply[2]));
}

// What went wrong, in words that say what happened.
std::string failureWording(CURLcode result, const std::string& reply) {
    if (!reply.empty() && !isSmtpReply(reply))
        return "gave an answer that is not SMTP";
    if (reply.rfind("421", 0) == 0)
        return "is not taking mail now";
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return "could not be reached";
    case CURLE_OPERATION_TIMEDOUT:
        return "did not answer in time";
    case CURLE_LOGIN_DENIED:
        return "refused the user name or password";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return "gave no secure connection that could be trusted";
    default:
        return "did not take the message";
    }
}

// What became of a transfer: nothing when every recipient got the mail. The server's own words
// are given where it answered; a failed transfer reached no one.
std::optional<MailSystem::Failure> failureOf(const Transfer& transfer, const std::string& server) {
    if (transfer.unprepared)
        return MailSystem::Failure{*transfer.unprepared, false};
    if (transfer.waitRanOut)
        return MailSystem::Failure{"The mail server " + server + " did not answer in time: " + transfer.waitingFor +
                                       " did not come within " + std::to_string(transfer.waitLimit) +
                                       " seconds. No one got the mail.",
                                   false};
    if (transfer.result != CURLE_OK) {
        const std::string& reply = transfer.lastReply;
        std::string reason = "The mail server " + server + " " + failureWording(transfer.result, reply) + ": ";
        const bool replyTells = !reply.empty() && transfer.result != CURLE_OPERATION_TIMEDOUT &&
                                (!isSmtpReply(reply) || reply[0] == '4' || reply[0] == '5');
        if (replyTells)
            reason += "it answered \"" + reply.substr(0, 300) + "\"";
        else
            reason += transfer.error[0] ? transfer.error : curl_easy_strerror(transfer.result);
        if (!transfer.refused.empty())
            reason += "; it refused " + transfer.refusedText();
        return MailSystem::Failure{reason + ". No one got the mail.", false};
    }
    if (!transfer.refused.empty())
        return MailSystem::Failure{"The mail went to the other recipients, but the mail server " + server +
                                       " refused " + transfer.refusedText() + ".",
                                   true};
    return std::nullopt;
}

// Runs the transfer on a thread of its own; its end is told on this thread, from whatever event loop
// runs then. The window keeps answering meanwhile, however long the server takes. A logon the
// server refuses is asked for again (`logOnAgain`) and the message goes out with the new one,
// until the user cancels.
void startTransfer(std::shared_ptr<Transfer> transfer, std::string server,
                   std::function<std::optional<MailProfile>()> logOnAgain, MailSystem::SendDone done) {
    QThread* worker = QThread::create([transfer] {
        try {
            if (transfer->prepare)
                transfer->prepare(*transfer);
        } catch (const MailError& e) {
            transfer->unprepared = e.what();
            return;
        }
        transfer->perform();
    });
    QObject::connect(worker, &QThread::finished, worker,
                     [worker, transfer, server = std::move(server), logOnAgain = std::move(logOnAgain),
                      done = std::move(done)]() mutable {
                         worker->deleteLater();
                         transfer->password.fill(' ');
                         if (transfer->result == CURLE_LOGIN_DENIED) {
                             if (std::optional<MailProfile> profile = logOnAgain()) {
                                 // The settings given again are held to the same rules (no password in
                                 // clear) as those it signed on with.
                                 if (const QString problem = profile->problem(); !problem.isEmpty()) {
                                     done(MailSystem::Failure{problem.toStdString(), false});
                                     return;
                                 }
                                 startTransfer(transfer->again(*profile), profile->server.toStdString(),
                                               std::move(logOnAgain), std::move(done));
                                 profile->password.fill(QLatin1Char(' '));
                                 return;
                             }
                         }
                         done(failureOf(*transfer, server));
                     });
    worker->start();
}

using BookLoader = std::function<std::shared_ptr<const AddressBook>()>;

// The address book of the file; throws MailError where it cannot be read.
std::shared_ptr<const AddressBook> loadedBook(const QString& path) {
    QString problem;
    std::shared_ptr<const AddressBook> book = AddressBook::ofFile(path, &problem);
    if (!problem.isEmpty())
        throw MailError(problem.toStdString());
    return book;
}

// The address a recipient stands for, the address book read for names only: a book that cannot be
// read stops no address. Throws MailError with the reason where there is none.
QString recipientAddress(const QString& name, const BookLoader& book) {
    if (const std::optional<MailAddress> mailbox = MailAddress::parse(name))
        return mailbox->address;
    QString reason;
    const QString address = book()->resolve(name, &reason);
    if (address.isEmpty())
        throw MailError(reason.toStdString());
    return address;
}

void initCurlOnce() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        throw MailError("The mail library could not be started.");
}

} // namespace

SmtpMailSystem::SmtpMailSystem(QString profilePath, QString defaultAddressBook, QWidget* dialogParent)
    : profilePath_(std::move(profilePath)), defaultAddressBook_(std::move(defaultAddressBook)),
      dialogParent_(dialogParent) {}

void SmtpMailSystem::signOn() {
    MailProfile profile = MailProfile::load(profilePath_, defaultAddressBook_);
    if (profile.isComplete() && !profile.user.isEmpty() && profile.password.isEmpty())
        profile.password = PasswordStore::read(keyringKey(profile)).value_or(QString());
    if (!profile.isComplete() || (!profile.user.isEmpty() && profile.password.isEmpty())) {
        MailLogonDialog logon(profile, dialogParent_);
        if (execWithArrowCursor(logon) != QDialog::Accepted)
            throw MailError("The mail logon was cancelled.");
        profile = logon.profile();
        if (!keepLogon(profile, logon.rememberPassword()))
            throw MailError("The mail settings could not be saved to " + profilePath_.toStdString() + ".");
    }
    session_ = profile;
    signedOn_ = true;
}

bool SmtpMailSystem::keepLogon(const MailProfile& profile, bool rememberPassword) const {
    // The file holds a password only where no keyring exists at all; one the keyring refused (the
    // user cancelled its prompt) is not remembered. A password not to be remembered leaves none
    // kept from before, which may be the one the server refused.
    bool passwordInFile = false;
    if (rememberPassword && !profile.password.isEmpty())
        passwordInFile =
            PasswordStore::write(keyringKey(profile), profile.password) == PasswordStore::Outcome::NoKeyring;
    else if (!profile.user.isEmpty())
        PasswordStore::remove(keyringKey(profile));
    return profile.save(profilePath_, passwordInFile);
}

std::optional<MailProfile> SmtpMailSystem::logOnAgain(MailProfile profile) const {
    profile.password.fill(QLatin1Char(' '));
    profile.password.clear();
    MailLogonDialog logon(profile, dialogParent_);
    logon.askAgainBecause(QStringLiteral("The mail server %1 refused the password for %2. Please give it again.")
                              .arg(profile.server, profile.user));
    if (execWithArrowCursor(logon) != QDialog::Accepted)
        return std::nullopt;
    profile = logon.profile();
    keepLogon(profile, logon.rememberPassword());
    return profile;
}

void SmtpMailSystem::attachSession() {
    if (!signedOn_)
        throw MailError("The mail system is not signed on.");
}

void SmtpMailSystem::compose() {
    recipients_.clear();
    subject_.clear();
    body_.clear();
}

void SmtpMailSystem::setRecipient(int slot, const std::string& displayName) {
    if (slot < 0)
        throw MailError("There is no recipient slot " + std::to_string(slot) + ".");
    while (recipients_.size() <= slot)
        recipients_.append(QString());
    recipients_[slot] = QString::fromStdString(displayName);
}

int SmtpMailSystem::recipientCount() const {
    return static_cast<int>(recipients_.size());
}

std::string SmtpMailSystem::recipientName(int slot) const {
    return slot >= 0 && slot < recipients_.size() ? recipients_[slot].toStdString() : std::string();
}

std::shared_ptr<const AddressBook> SmtpMailSystem::addressBook() const {
    return loadedBook(signedOn_ ? session_.addressBook
                                : MailProfile::load(profilePath_, defaultAddressBook_).addressBook);
}

QString SmtpMailSystem::addressOf(const QString& name) const {
    return recipientAddress(name, [this] { return addressBook(); });
}

void SmtpMailSystem::resolveName(int slot) {
    addressOf(QString::fromStdString(recipientName(slot)));
}

void SmtpMailSystem::showAddressBook() {
    AddressBookDialog book(addressBook()->contacts(), recipients_, dialogParent_);
    if (execWithArrowCursor(book) != QDialog::Accepted)
        throw MailError("The address book was cancelled.");
    recipients_ = book.recipients();
}

void SmtpMailSystem::setSubject(const std::string& subject) {
    subject_ = QString::fromStdString(subject);
}

void SmtpMailSystem::setBody(const std::string& body) {
    body_ = QString::fromStdString(body);
}

QByteArray SmtpMailSystem::message(const QStringList& to) const {
    return composeMessage(session_.from, subject_, body_, to);
}

QByteArray SmtpMailSystem::composeMessage(const QString& sender, const QString& subject, QString body,
                                          const QStringList& to) {
    const std::optional<MailAddress> from = MailAddress::parse(sender);
    const QString domain = (from ? from->address : sender).section(QLatin1Char('@'), -1);
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const auto field = [](const char* name, const QString& value) {
        return foldedHeader(name, headerSafe(value).toUtf8());
    };
    QByteArray headers;
    headers += field("From", from ? from->headerText() : sender);
    headers += field("To", to.join(QLatin1String(", ")));
    headers += field("Date", QDateTime::currentDateTime().toString(Qt::RFC2822Date));
    headers +=
        field("Message-ID", QStringLiteral("<%1@%2>").arg(QUuid::createUuid().toString(QUuid::WithoutBraces), domain));
    headers += field("Subject", subject);
    headers += "MIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=UTF-8\r\n"
               "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    return headers + quotedPrintable(body.toUtf8()) + "\r\n";
}

void SmtpMailSystem::send(SendDone done) {
    if (!signedOn_)
        throw MailError("The mail system is not signed on.");
    if (recipients_.isEmpty())
        throw MailError("The message has no recipients.");
    if (const QString problem = session_.problem(); !problem.isEmpty())
        throw MailError(problem.toStdString());
    // The envelope takes the bare address; the From: header keeps the name.
    const std::optional<MailAddress> from = MailAddress::parse(session_.from);
    if (!from)
        throw MailError("The sender's address \"" + session_.from.toStdString() +
                        "\" (From in mail.ini) is not a mail address.");
    initCurlOnce();
    auto transfer = std::make_shared<Transfer>();
    transfer->from = (QLatin1Char('<') + from->address + QLatin1Char('>')).toUtf8();
    transfer->logOnWith(session_);
    transfer->caFile = caFile_.toUtf8();
    transfer->limits = limits_;
    // The names are looked up, and the message made, on the transfer's thread: an address book of
    // thousands of contacts keeps the window answering.
    transfer->prepare = [names = recipients_, bookPath = session_.addressBook, sender = session_.from,
                         subject = subject_, body = body_](Transfer& t) {
        std::shared_ptr<const AddressBook> book;
        const BookLoader loadBook = [&] {
            if (!book)
                book = loadedBook(bookPath);
            return book;
        };
        QStringList to;
        for (const QString& name : names) {
            const QString address = recipientAddress(name, loadBook);
            t.recipients.push_back((QLatin1Char('<') + address + QLatin1Char('>')).toUtf8());
            // A mailbox as typed, or a contact under the name it was found by.
            const std::optional<MailAddress> typed = MailAddress::parse(name);
            to << (typed ? *typed : MailAddress{name.trimmed(), address}).headerText();
        }
        t.upload.data = composeMessage(sender, subject, body, to);
    };

    // The settings as they are now: the editor may sign on and off while the mail is on its way.
    startTransfer(
        transfer, session_.server.toStdString(),
        [this, alive = std::weak_ptr<bool>(alive_), profile = session_]() -> std::optional<MailProfile> {
            return alive.expired() ? std::nullopt : logOnAgain(profile);
        },
        std::move(done));
}

void SmtpMailSystem::signOff() {
    signedOn_ = false;
    session_.password.fill(QLatin1Char(' '));
    session_ = MailProfile{};
}

} // namespace kalvor::platform
