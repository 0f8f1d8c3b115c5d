#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kalvor::platform {

// One mailbox as written in a recipient list or in "Send from": a bare address ("jd@example.org",
// "\"john doe\"@example.org") or a display name before it in angle brackets ("John Doe
// <jd@example.org>", "\"Doe, John\" <jd@example.org>").
struct MailAddress {
    QString name;    // without its quotes; empty for a bare address
    QString address; // the address alone, as it goes into the envelope

    // Nothing when the text is no mailbox. Addresses longer than SMTP carries (a local part over 64
    // octets, an address over 254) are none either.
    static std::optional<MailAddress> parse(const QString& text);

    // The mailbox for a header: the name quoted or encoded as needed, then the address.
    QString headerText() const;
};

// A header field folded at its blanks (RFC 5322 section 2.2.3): no line longer than 78 octets
// where a blank allows it; each continued line begins with the blank it was folded at.
QByteArray foldedHeader(const QByteArray& name, const QByteArray& value);

} // namespace kalvor::platform
