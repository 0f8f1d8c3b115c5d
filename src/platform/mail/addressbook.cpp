#include "addressbook.h"

#include "mailaddress.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <filesystem>

namespace kalvor::platform {

namespace {

QString unescape(QString value) {
    value.replace(QLatin1String("\\n"), QLatin1String(" "));
    value.replace(QLatin1String("\\,"), QLatin1String(","));
    value.replace(QLatin1String("\\;"), QLatin1String(";"));
    value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return value.trimmed();
}

} // namespace

QList<Contact> loadAddressBook(const QString& path, QString* problem) {
    std::error_code ec;
    const std::filesystem::path file_path = path.toStdString();
    const auto status = std::filesystem::status(file_path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found)
        return {};
    const auto refuse = [&](const QString& why) {
        if (problem)
            *problem = QStringLiteral("The address book %1 %2.").arg(path, why);
        return QList<Contact>();
    };
    // A FIFO would wait for ever and a device never end.
    if (status.type() != std::filesystem::file_type::regular)
        return refuse(QStringLiteral("is not a regular file"));
    if (std::filesystem::file_size(file_path, ec) > static_cast<std::uintmax_t>(kMaxAddressBookBytes))
        return refuse(QStringLiteral("is larger than %1 MiB").arg(kMaxAddressBookBytes / 1024 / 1024));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot be read: ") + file.errorString());
    // Lines that begin with a blank continue the line before them.
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QRegularExpression(QStringLiteral("\n[ \t]")), QString());

    QList<Contact> contacts;
    Contact card;
    bool inCard = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString property =
            line.left(colon).section(QLatin1Char(';'), 0, 0).section(QLatin1Char('.'), -1).toUpper();
        const QString value = line.mid(colon + 1);
        if (property == QLatin1String("BEGIN") &&
            value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            card = Contact{};
            inCard = true;
        } else if (property == QLatin1String("END") && inCard) {
            if (!card.email.isEmpty())
                contacts.append(card.name.isEmpty() ? Contact{card.email, card.email} : card);
            inCard = false;
        } else if (inCard && property == QLatin1String("FN")) {
            card.name = unescape(value);
        } else if (inCard && property == QLatin1String("EMAIL") && card.email.isEmpty()) {
            card.email = unescape(value);
        }
    }
    return contacts;
}

QString resolveAddress(const QString& name, const QList<Contact>& contacts, QString* reason) {
    const QString trimmed = name.trimmed();
    if (const std::optional<MailAddress> mailbox = MailAddress::parse(trimmed))
        return mailbox->address;
    QStringList found;
    for (const Contact& contact : contacts)
        if (contact.name.compare(trimmed, Qt::CaseInsensitive) == 0)
            found << contact.email;
    if (found.size() == 1) {
        if (const std::optional<MailAddress> mailbox = MailAddress::parse(found.first());
            mailbox && mailbox->name.isEmpty())
            return mailbox->address;
    }
    if (reason) {
        if (trimmed.isEmpty())
            *reason = QStringLiteral("The name is empty.");
        else if (found.isEmpty())
            *reason = QStringLiteral("\"%1\" is not a mail address, and no contact in the address book has that name.")
                          .arg(trimmed);
        else if (found.size() > 1)
            *reason =
                QStringLiteral("%1 contacts in the address book are called \"%2\".").arg(found.size()).arg(trimmed);
        else
            *reason = QStringLiteral("The contact \"%1\" has no valid mail address.").arg(trimmed);
    }
    return {};
}

} // namespace kalvor::platform
