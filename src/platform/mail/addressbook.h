#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kalvor::platform {

struct Contact {
    QString name;
    QString email;
};

// The contacts of vCard text (2.1, 3.0 and 4.0): each card's FN, or its N where it has no FN, and
// its preferred EMAIL (marked PREF, or PREF=1), else its first. Quoted-printable values and their
// CHARSET are decoded; text is UTF-8 unless a value names its charset.
QList<Contact> parseVCards(const QByteArray& text);

// The contacts of a vCard file; none for a missing file.
// Only a regular file of at most kMaxAddressBookBytes is read: anything else (a FIFO, a device, a
// file that cannot be read) sets `problem` and gives none.
inline constexpr qint64 kMaxAddressBookBytes = 16 * 1024 * 1024;
QList<Contact> loadAddressBook(const QString& path, QString* problem = nullptr);

// The address a recipient name stands for: the name's own when it is a mailbox (see MailAddress),
// else the one contact of that display name (without regard to case). Empty, with the reason,
// when there is no such single contact.
QString resolveAddress(const QString& name, const QList<Contact>& contacts, QString* reason);

} // namespace kalvor::platform
