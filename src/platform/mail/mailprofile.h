#pragma once

#include <QString>

namespace kalvor::platform {

// The mail system's own settings, kept in mail.ini (section [Mail]) beside Kalvor.ini.
struct MailProfile {
    QString server;
    int port = 587;
    QString security = QStringLiteral("starttls"); // none, starttls or tls; kept as written otherwise
    QString user;
    QString from;
    QString addressBook; // a vCard file
    QString password;    // only where no keyring keeps it

    bool isComplete() const { return !server.isEmpty() && !from.isEmpty(); }
    // Why mail must not go out with these settings (an unknown Security, a password that would
    // travel in clear); empty when it may.
    QString problem() const;
    // The usual port of a security: 465 for tls, 587 for starttls, 25 for none.
    static int defaultPort(const QString& security);
    // The server's address for libcurl: smtps:// for TLS from the start, smtp:// otherwise.
    QString url() const;

    static MailProfile load(const QString& path, const QString& defaultAddressBook);
    // Writes the settings, readable by their owner only; the password only when asked to.
    bool save(const QString& path, bool withPassword) const;
};

} // namespace kalvor::platform
