#pragma once

#include "addressbook.h"
#include "mailprofile.h"

#include "engine/mailsystem.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace kalvor::platform {

// Mail handed to an SMTP server through libcurl, as desktop mail programs do. The settings come
// from mail.ini; where it lacks the server or a needed password, signing on asks for them.
// Names resolve as mail addresses or as display names of the vCard address book.
class SmtpMailSystem final : public MailSystem {
public:
    // How long the server's reply is waited for, in seconds, after each step of a transfer: the
    // limits of RFC 5321 (section 4.5.3.2). A command's limit also holds for the greeting and the
    // secure connection's setup.
    struct ReplyLimits {
        long command = 300;   // greeting, EHLO, STARTTLS, AUTH, MAIL, RCPT
        long dataStart = 120; // DATA
        long dataBlock = 180; // each part of the message
        long dataEnd = 600;   // the end of the message, while the server takes it
    };
    // Shorter waits, for tests.
    void setReplyLimits(const ReplyLimits& limits) { limits_ = limits; }
    // Certificates of this authority file only are trusted, for tests with an authority of their own.
    void setCertificateAuthorityFile(const QString& path) { caFile_ = path; }

    SmtpMailSystem(QString profilePath, QString defaultAddressBook, QWidget* dialogParent = nullptr);

    void signOn() override;
    void attachSession() override;
    void compose() override;
    void setRecipient(int slot, const std::string& displayName) override;
    int recipientCount() const override;
    std::string recipientName(int slot) const override;
    void resolveName(int slot) override;
    void showAddressBook() override;
    void setSubject(const std::string& subject) override;
    void setBody(const std::string& body) override;
    void send(SendDone done) override;
    void signOff() override;

    // The message as it goes to the server: headers, a blank line, the body, CR LF throughout.
    QByteArray message(const QStringList& to) const;

private:
    QString addressOf(const QString& name) const;
    static QByteArray composeMessage(const QString& sender, const QString& subject, QString body,
                                     const QStringList& to);
    // Keeps a logon's settings in mail.ini and its password as asked; false when mail.ini could not
    // be written.
    bool keepLogon(const MailProfile& profile, bool rememberPassword) const;
    // After the server refused the logon: the logon dialog again, the user name kept and the password
    // empty. Nothing when the user cancels.
    std::optional<MailProfile> logOnAgain(MailProfile profile) const;
    std::shared_ptr<const AddressBook> addressBook() const;

    QString profilePath_;
    QString defaultAddressBook_;
    QWidget* dialogParent_;
    bool signedOn_ = false;
    MailProfile session_;
    QStringList recipients_;
    QString subject_;
    QString body_;
    ReplyLimits limits_;
    QString caFile_;
    // Gone with the mail system, so that a transfer ending later asks nothing of it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace kalvor::platform
