/*
 * Puts off loading the mail module until a mail step needs it: each forwarding method calls
 * loaded, which on first use searches modulePlaces, resolves the module's kalvorCreateMailSystem
 * factory and keeps the mail system it builds in mail_. The two const queries never load the
 * module and report an empty state until it is loaded. A failure throws MailError on that call,
 * and the search is made again on the next, since mail_ stays empty.
 */
#include "lazymailsystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kalvor::platform {

namespace {

using CreateMailSystem = MailSystem* (*)(const QString&, const QString&);

} // namespace

LazyMailSystem::LazyMailSystem(QString profilePath, QString defaultAddressBook)
    : profilePath_(std::move(profilePath)), defaultAddressBook_(std::move(defaultAddressBook)) {}

// The module stays loaded to the end: the mail system it made lives in it.
LazyMailSystem::~LazyMailSystem() = default;

QStringList LazyMailSystem::modulePlaces() {
    if (const QString chosen = qEnvironmentVariable("KALVOR_MAIL_MODULE"); !chosen.isEmpty())
        return {chosen};
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {programFolder.filePath(QStringLiteral("kalvor-mail.so")),
            QDir::cleanPath(programFolder.filePath(QStringLiteral(KALVOR_MAIL_MODULE_DIR "/kalvor-mail.so")))};
}

MailSystem& LazyMailSystem::loaded() {
    if (mail_)
        return *mail_;
    const QStringList places = modulePlaces();
    QString why;
    for (const QString& place : places) {
        if (!QFileInfo::exists(place))
            continue;
        QLibrary module(place);
        // resolve loads the library itself; the QLibrary object going out of scope does not unload
        // it.
        const auto create = reinterpret_cast<CreateMailSystem>(module.resolve("kalvorCreateMailSystem"));
        // A file that exists but fails to load or lacks the factory records its error and the
        // search moves on; the last such error is the one reported.
        if (!create) {
            why = module.errorString();
            continue;
        }
        mail_.reset(create(profilePath_, defaultAddressBook_));
        return *mail_;
    }
    // Empty only when none of the places existed, so the message then lists every place that was
    // looked at.
    if (why.isEmpty())
        why = QStringLiteral("it is not at ") + places.join(QStringLiteral(" or "));
    throw MailError("Kalvor cannot send mail: its mail module could not be loaded (" + why.toStdString() + ").");
}

void LazyMailSystem::signOn() {
    loaded().signOn();
}

void LazyMailSystem::attachSession() {
    loaded().attachSession();
}

void LazyMailSystem::compose() {
    loaded().compose();
}

void LazyMailSystem::setRecipient(int slot, const std::string& displayName) {
    loaded().setRecipient(slot, displayName);
}

// Nothing composed before the module is loaded.
int LazyMailSystem::recipientCount() const {
    return mail_ ? mail_->recipientCount() : 0;
}

std::string LazyMailSystem::recipientName(int slot) const {
    return mail_ ? mail_->recipientName(slot) : std::string();
}

void LazyMailSystem::resolveName(int slot) {
    loaded().resolveName(slot);
}

void LazyMailSystem::showAddressBook() {
    loaded().showAddressBook();
}

void LazyMailSystem::setSubject(const std::string& subject) {
    loaded().setSubject(subject);
}

void LazyMailSystem::setBody(const std::string& body) {
    loaded().setBody(body);
}

void LazyMailSystem::send(SendDone done) {
    loaded().send(std::move(done));
}

void LazyMailSystem::signOff() {
    loaded().signOff();
}

} // namespace kalvor::platform
