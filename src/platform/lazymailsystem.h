#pragma once

#include "engine/mailsystem.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kalvor::platform {

// The mail system of the mail module, loaded the first time mail is used (a mail fires, a
// recipient is checked, the address book opens): a Kalvor that never sends a mail never maps
// libcurl, its TLS or the keyring. Where the module cannot be loaded, every step throws MailError
// saying so, and nothing else is affected.
class LazyMailSystem final : public MailSystem {
public:
    LazyMailSystem(QString profilePath, QString defaultAddressBook);
    ~LazyMailSystem() override;

    // Where the module is looked for: $KALVOR_MAIL_MODULE where set, else beside the program (the
    // build tree), else in the installed library folder.
    static QStringList modulePlaces();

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

private:
    MailSystem& loaded();

    QString profilePath_;
    QString defaultAddressBook_;
    std::unique_ptr<MailSystem> mail_;
};

} // namespace kalvor::platform
