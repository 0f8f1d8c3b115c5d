#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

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

// Contacts with their display names indexed (without regard to case), so that many names are
// looked up at the cost of one reading.
class AddressBook {
public:
    AddressBook() = default;
    explicit AddressBook(QList<Contact> contacts);

    const QList<Contact>& contacts() const { return contacts_; }

    // The address a recipient name stands for: the name's own when it is a mailbox (see
    // MailAddress), else the one contact of that display name. Empty, with the reason, when there
    // is no such single contact.
    QString resolve(const QString& name, QString* reason) const;

    // The book of a vCard file as loadAddressBook reads it, kept while the file stays the same
    // (size and modification time), so that checking many names reads it once. Safe from any
    // thread. Empty, with `problem` set, where the file cannot be read.
    static std::shared_ptr<const AddressBook> ofFile(const QString& path, QString* problem);

private:
    QList<Contact> contacts_;
    QHash<QString, QList<qsizetype>> byName_; // case-folded name -> rows of contacts_
};

} // namespace kalvor::platform
