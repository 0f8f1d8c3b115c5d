/*
 * Reads contacts out of vCard text and resolves recipient names against them. contentLines unfolds
 * the raw text, parseLine splits each line into a Property with a decoded value, and parseVCards
 * walks the properties keeping one card's FN, N and best EMAIL at a time. loadAddressBook checks
 * the file before reading it, AddressBook indexes contacts by case-folded name, and ofFile keeps
 * one loaded book in a process-wide cache keyed by path, size and modification time.
 */
#include "addressbook.h"

#include "mailaddress.h"

#include "engine/cp1252.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>

namespace kalvor::platform {

namespace {

// One content line of a card: its name (without a group), its parameters and its value, decoded.
struct Property {
    QByteArray name;
    QList<std::pair<QByteArray, QByteArray>> params; // upper-case names; a bare 2.1 type has none
    QString value;

    // The first parameter with that upper-case name, or empty; bare values, whose name is empty,
    // never match a named key.
    QByteArray param(const char* key) const {
        for (const auto& [k, v] : params)
            if (k == key)
                return v;
        return {};
    }
    // A bare 2.1 parameter counts as a type and a comma list is split, so both
    // "EMAIL;PREF;INTERNET" and "TYPE=work,pref" match "PREF"; the type asked for must be upper
    // case.
    bool hasType(const char* type) const {
        for (const auto& [k, v] : params)
            if ((k.isEmpty() || k == "TYPE") && v.toUpper().split(',').contains(type))
                return true;
        return false;
    }
};

// Turns each "=" followed by two hex digits into that byte, so "a=3Db" becomes "a=b"; an "="
// without two hex digits after it, as at the value's end, is kept as it is.
QByteArray decodeQuotedPrintable(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Bytes in the value's CHARSET (UTF-8 unless it names another).
QString decodeCharset(const QByteArray& bytes, const QByteArray& charset) {
    const QByteArray name = charset.toLower();
    if (name.isEmpty() || name == "utf-8" || name == "utf8")
        return QString::fromUtf8(bytes);
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii")
        return QString::fromLatin1(bytes);
    if (name == "windows-1252" || name == "cp1252")
        return QString::fromStdString(cp1252ToUtf8(std::string_view(bytes.constData(), bytes.size())));
    QStringDecoder decoder(name.constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
}

QString unescape(QString value) {
    // Escaped line breaks become spaces, since a contact's name or address is kept on one line.
    value.replace(QLatin1String("\\n"), QLatin1String(" "));
    value.replace(QLatin1String("\\N"), QLatin1String(" "));
    value.replace(QLatin1String("\\,"), QLatin1String(","));
    value.replace(QLatin1String("\\;"), QLatin1String(";"));
    value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return value.trimmed();
}

bool isQuotedPrintable(const QByteArray& nameAndParams) {
    return nameAndParams.toUpper().contains("QUOTED-PRINTABLE");
}

// The content lines of vCard text, unfolded: a line that begins with a blank continues the one
// before, and so does the line after a quoted-printable value that ends in "=" (vCard 2.1).
QList<QByteArray> contentLines(const QByteArray& text) {
    QList<QByteArray> lines;
    bool softBreak = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The piece after a soft break is trimmed before joining, while a folded line loses only
        // its first blank.
        if (!lines.isEmpty() && softBreak) {
            lines.last().chop(1); // the "=" of the soft line break
            lines.last() += line.trimmed();
        } else if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t'))) {
            lines.last() += line.mid(1);
        } else {
            lines.append(line);
        }
        // Worked out on the joined line, so a value broken over three lines keeps joining until a
        // piece no longer ends in "=".
        const qsizetype colon = lines.last().indexOf(':');
        softBreak = colon > 0 && lines.last().endsWith('=') && isQuotedPrintable(lines.last().left(colon));
    }
    return lines;
}

std::optional<Property> parseLine(const QByteArray& line) {
    const qsizetype colon = line.indexOf(':');
    // No colon, or one at the start, means the line has no name and is skipped.
    if (colon <= 0)
        return std::nullopt;
    const QList<QByteArray> parts = line.left(colon).split(';');
    Property property;
    property.name = parts.first().mid(parts.first().lastIndexOf('.') + 1).trimmed().toUpper();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf('=');
        // Surrounding quotes are taken off a parameter value; a part without "=" is kept as a bare
        // value with an empty name.
        QByteArray value = (eq < 0 ? parts[i] : parts[i].mid(eq + 1)).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        property.params.append({eq < 0 ? QByteArray() : parts[i].left(eq).trimmed().toUpper(), value});
    }
    QByteArray raw = line.mid(colon + 1);
    // Quoted-printable is undone on the bytes before the charset is applied, since the escaped
    // bytes are in that charset.
    if (isQuotedPrintable(line.left(colon)))
        raw = decodeQuotedPrintable(raw);
    property.value = decodeCharset(raw, property.param("CHARSET"));
    return property;
}

// How much a card prefers an address: PREF (2.1, 3.0) and PREF=1 (4.0) first, unmarked last.
int preferenceOf(const Property& email) {
    // A bare or TYPE PREF ranks 1; otherwise a numeric PREF gives its number, and no PREF gives
    // 101, after any PREF from 1 to 100.
    if (email.hasType("PREF"))
        return 1;
    bool ok = false;
    const int pref = email.param("PREF").toInt(&ok);
    return ok ? pref : 101;
}

// A name from N (family; given; additional; prefixes; suffixes), in the usual order.
QString nameFromN(const QString& value) {
    static const QRegularExpression unescapedSemicolon(QStringLiteral(R"((?<!\\);)"));
    const QStringList parts = value.split(unescapedSemicolon);
    QStringList ordered;
    // Prefix, given, additional, family, suffix: "Doe;John;Q.;Dr.;Jr." gives "Dr. John Q. Doe
    // Jr.", and commas within a part become spaces.
    for (const int index : {3, 1, 2, 0, 4})
        if (index < parts.size())
            ordered << unescape(QString(parts[index]).replace(QLatin1Char(','), QLatin1Char(' ')));
    ordered.removeAll(QString());
    return ordered.join(QLatin1Char(' '));
}

} // namespace

QList<Contact> parseVCards(const QByteArray& text) {
    QList<Contact> contacts;
    bool inCard = false;
    QString fullName, structuredName, email;
    int emailPreference = 0;
    for (const QByteArray& line : contentLines(text)) {
        const std::optional<Property> property = parseLine(line);
        if (!property)
            continue;
        // A BEGIN:VCARD starts a card afresh even inside one that never ended, dropping what that
        // card had gathered.
        if (property->name == "BEGIN" &&
            property->value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            inCard = true;
            fullName.clear();
            structuredName.clear();
            email.clear();
        } else if (!inCard) {
            continue;
        } else if (property->name == "END") {
            // A card without an address gives no contact; its name falls back from FN to N to the
            // address itself.
            if (!email.isEmpty())
                contacts.append(Contact{!fullName.isEmpty()         ? fullName
                                        : !structuredName.isEmpty() ? structuredName
                                                                    : email,
                                        email});
            inCard = false;
        } else if (property->name == "FN") {
            fullName = unescape(property->value);
        } else if (property->name == "N") {
            structuredName = nameFromN(property->value);
        } else if (property->name == "EMAIL") {
            const QString address = unescape(property->value);
            const int preference = preferenceOf(*property);
            // The first address seen wins ties: a later one replaces it only with a strictly
            // smaller preference, so PREF=2 after an unmarked address (101) replaces it, but
            // PREF=2 after PREF=2 does not.
            if (!address.isEmpty() && (email.isEmpty() || preference < emailPreference)) {
                email = address;
                emailPreference = preference;
            }
        }
    }
    return contacts;
}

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
    // The size is checked before opening, so an oversized file is never read into memory.
    if (std::filesystem::file_size(file_path, ec) > static_cast<std::uintmax_t>(kMaxAddressBookBytes))
        return refuse(QStringLiteral("is larger than %1 MiB").arg(kMaxAddressBookBytes / 1024 / 1024));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot be read: ") + file.errorString());
    return parseVCards(file.readAll());
}

AddressBook::AddressBook(QList<Contact> contacts) : contacts_(std::move(contacts)) {
    for (qsizetype row = 0; row < contacts_.size(); ++row)
        byName_[contacts_[row].name.toCaseFolded()].append(row);
}

QString AddressBook::resolve(const QString& name, QString* reason) const {
    const QString trimmed = name.trimmed();
    // A text that is itself a mailbox wins over any contact of that name.
    if (const std::optional<MailAddress> mailbox = MailAddress::parse(trimmed))
        return mailbox->address;
    const QList<qsizetype> found = byName_.value(trimmed.toCaseFolded());
    if (found.size() == 1) {
        // The contact's email must parse as a bare address without a display name of its own;
        // otherwise the contact counts as having no valid address.
        if (const std::optional<MailAddress> mailbox = MailAddress::parse(contacts_[found.first()].email);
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

std::shared_ptr<const AddressBook> AddressBook::ofFile(const QString& path, QString* problem) {
    struct Kept {
        QString path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::shared_ptr<const AddressBook> book;
    };
    static std::mutex mutex;
    static Kept kept;
    // Nanoseconds on the usual file systems: a book saved again within the second is seen.
    std::error_code ec;
    const std::filesystem::path file = path.toStdString();
    // A path that is not a regular file counts as size 0, which, like an error from
    // last_write_time, keeps it out of the cache.
    const std::uintmax_t size = std::filesystem::is_regular_file(file, ec) ? std::filesystem::file_size(file, ec) : 0;
    const auto modified = std::filesystem::last_write_time(file, ec);
    const bool known = !ec && size > 0;

    const std::lock_guard lock(mutex);
    // The lock also covers the loading, so two threads asking for a changed file take turns, and
    // the second may get the book the first has just kept.
    if (known && kept.book && kept.path == path && kept.size == size && kept.modified == modified)
        return kept.book;
    QString why;
    auto book = std::make_shared<const AddressBook>(loadAddressBook(path, &why));
    if (problem)
        *problem = why;
    // Only a book read without a problem, from a file of known size and time, replaces the kept
    // one; an empty or unreadable file is read again on each call.
    if (known && why.isEmpty())
        kept = Kept{path, size, modified, book};
    return book;
}

} // namespace kalvor::platform
