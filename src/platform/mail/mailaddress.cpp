#include "mailaddress.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace kalvor::platform {

namespace {

// A local part as a run of characters without blanks or specials (dots included), or quoted; then
// a domain of letter-digit-hyphen labels.
const QString kLocal = QStringLiteral(R"re((?:[^\s@<>()\[\]\\,;:"]+|"(?:[^"\\\r\n]|\\[^\r\n])*"))re");
const QString kDomain =
    QStringLiteral(R"([A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*)");
const QRegularExpression kBare(QStringLiteral("^(%1)@(%2)$").arg(kLocal, kDomain));
const QRegularExpression kNamed(
    QStringLiteral(R"re(^(?:"((?:[^"\\\r\n]|\\[^\r\n])*)"|([^<>"\r\n]*?))\s*<\s*(%1@%2)\s*>$)re").arg(kLocal, kDomain));

constexpr int kMaxLocalPart = 64;
constexpr int kMaxAddress = 254;
constexpr int kMaxLine = 78;
constexpr int kMaxPlainWord = 60;

bool carriedBySmtp(const QString& address) {
    const QRegularExpressionMatch bare = kBare.match(address);
    return bare.hasMatch() && bare.captured(1).toUtf8().size() <= kMaxLocalPart &&
           address.toUtf8().size() <= kMaxAddress;
}

QString unquoted(const QString& quoted) {
    QString out;
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == QLatin1Char('\\') && i + 1 < quoted.size())
            ++i;
        out += quoted[i];
    }
    return out;
}

// RFC 2047 encoded words of at most 45 bytes of UTF-8 (60 in base64), cut between characters.
QString encodedWords(const QString& text) {
    QStringList words;
    QByteArray chunk;
    const auto endWord = [&] {
        words << QStringLiteral("=?UTF-8?B?%1?=").arg(QString::fromLatin1(chunk.toBase64()));
        chunk.clear();
    };
    for (const QChar c : text) {
        const QByteArray bytes = QString(c).toUtf8();
        if (chunk.size() + bytes.size() > 45 && !c.isLowSurrogate())
            endWord();
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        endWord();
    return words.join(QLatin1Char(' '));
}

// A display name as a header carries it: as it is when plain, in quotes when it holds a comma or
// another special, as RFC 2047 encoded words when it is not ASCII or has a word too long for a line.
QString headerName(const QString& name) {
    bool ascii = true;
    bool special = false;
    for (const QChar c : name) {
        ascii = ascii && c.unicode() >= 32 && c.unicode() < 127;
        special = special || QStringLiteral("()<>[]:;@\\,.\"").contains(c);
    }
    const QStringList words = name.split(QLatin1Char(' '));
    const bool longWord =
        std::any_of(words.begin(), words.end(), [](const QString& w) { return w.size() > kMaxPlainWord; });
    if (!ascii || longWord)
        return encodedWords(name);
    if (!special)
        return name;
    QString quoted = name;
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

std::optional<MailAddress> MailAddress::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (carriedBySmtp(trimmed))
        return MailAddress{QString(), trimmed};
    const QRegularExpressionMatch named = kNamed.match(trimmed);
    if (!named.hasMatch() || !carriedBySmtp(named.captured(3)))
        return std::nullopt;
    const QString name = named.capturedLength(1) > 0 || named.captured(0).startsWith(QLatin1Char('"'))
                             ? unquoted(named.captured(1))
                             : named.captured(2).trimmed();
    return MailAddress{name, named.captured(3)};
}

QString MailAddress::headerText() const {
    return name.isEmpty() || name == address ? address : QStringLiteral("%1 <%2>").arg(headerName(name), address);
}

QByteArray foldedHeader(const QByteArray& name, const QByteArray& value) {
    QByteArray out = name + ':';
    qsizetype line = out.size();
    const qsizetype firstLine = line;
    for (const QByteArray& word : value.split(' ')) {
        if (!word.isEmpty() && line > firstLine && line + 1 + word.size() > kMaxLine) {
            out += "\r\n";
            line = 0;
        }
        out += ' ' + word;
        line += 1 + word.size();
    }
    return out + "\r\n";
}

} // namespace kalvor::platform
