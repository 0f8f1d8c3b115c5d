/*
 * Reads and writes the [Mail] section through ProfileFile. load fills any gap with a default:
 * starttls for the security, that security's usual port, and the caller's address book. problem()
 * tells which settings must not be used to send, and url() gives the address that libcurl connects
 * to. save creates the file with owner-only permissions before writing each key in turn.
 */
#include "mailprofile.h"

#include "platform/profilefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kalvor::platform {

namespace {

const QString kSection = QStringLiteral("Mail");

} // namespace

QString MailProfile::url() const {
    return QStringLiteral("%1://%2:%3")
        .arg(security == QLatin1String("tls") ? QStringLiteral("smtps") : QStringLiteral("smtp"), server)
        .arg(port);
}

int MailProfile::defaultPort(const QString& security) {
    // Any other value, an unknown one included, gets 587.
    return security == QLatin1String("tls") ? 465 : security == QLatin1String("none") ? 25 : 587;
}

QString MailProfile::problem() const {
    // The comparison is case-sensitive; load lowercases what it reads.
    if (security != QLatin1String("none") && security != QLatin1String("starttls") && security != QLatin1String("tls"))
        return QStringLiteral("mail.ini says Security=%1, which is not one of none, starttls and tls.").arg(security);
    // With no user, no credentials are handed to libcurl, so an unencrypted relay is allowed.
    if (security == QLatin1String("none") && !user.isEmpty())
        return QStringLiteral("Kalvor sends no password over an unencrypted connection: set Security=starttls or "
                              "Security=tls in mail.ini, or leave User empty for a local relay that needs no logon.");
    return {};
}

MailProfile MailProfile::load(const QString& path, const QString& defaultAddressBook) {
    const ProfileFile file(path);
    const auto read = [&](const char* key) { return file.readString(kSection, QLatin1String(key)); };
    MailProfile profile;
    profile.server = read("Server");
    bool ok = false;
    const int port = read("Port").toInt(&ok);
    // The security is read before the port because the default port depends on it: Security=TLS
    // with no Port gives "tls" and 465.
    const QString security = read("Security").trimmed().toLower();
    if (!security.isEmpty())
        profile.security = security;
    // A port that is not a number or lies outside 1 to 65535, such as 70000, falls back to the
    // usual port.
    profile.port = ok && port > 0 && port < 65536 ? port : defaultPort(profile.security);
    profile.user = read("User");
    profile.from = read("From");
    profile.addressBook = read("AddressBook");
    if (profile.addressBook.isEmpty())
        profile.addressBook = defaultAddressBook;
    profile.password = read("Password");
    return profile;
}

bool MailProfile::save(const QString& path, bool withPassword) const {
    const ProfileFile file(path);
    // Created private before the first value goes in.
    if (!QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly))
            return false;
        // The empty file is closed when create goes out of scope, with only the owner able to read
        // or write it, before any value is written.
        create.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // When the password is not to be written, an empty one is written instead, which overwrites
    // any kept from before.
    const std::pair<const char*, QString> values[] = {{"Server", server},
                                                      {"Port", QString::number(port)},
                                                      {"Security", security},
                                                      {"User", user},
                                                      {"From", from},
                                                      {"AddressBook", addressBook},
                                                      {"Password", withPassword ? password : QString()}};
    // Stops at the first key that fails; the keys before it stay written.
    for (const auto& [key, value] : values)
        if (!file.writeString(kSection, QLatin1String(key), value))
            return false;
    return true;
}

} // namespace kalvor::platform
