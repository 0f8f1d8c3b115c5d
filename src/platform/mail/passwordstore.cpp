/*
 * Wraps QtKeychain jobs in blocking calls. Each read, write or remove makes a job under the
 * service "Kalvor" and runs it to its end in a nested event loop through run(). Only write turns a
 * failure into an Outcome, through outcomeOf, and it asks the session bus about a keyring only
 * when the error is OtherError.
 */
#include "passwordstore.h"

#include "platform/sessionbus.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>

namespace kalvor::platform {

namespace {

const QString kService = QStringLiteral("Kalvor");

// Runs a keyring job to its end, however long the keyring's own prompt stays on screen; the
// window keeps answering meanwhile. Gives the job's error code.
int run(QKeychain::Job& job) {
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    // A job that finishes inside start() sets the flag first, so exec is skipped and no loop waits
    // for a signal that has already come.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();
    // The loop may also end without the job finishing, and that counts as OtherError.
    return finished ? job.error() : QKeychain::OtherError;
}

} // namespace

PasswordStore::Outcome PasswordStore::outcomeOf(int keychainError, bool keyringOnBus) {
    switch (keychainError) {
    case QKeychain::NoError:
        return Outcome::Kept;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Outcome::NoKeyring;
    case QKeychain::OtherError:
        // OtherError is ambiguous: it means Refused only when the bus offers a keyring.
        return keyringOnBus ? Outcome::Refused : Outcome::NoKeyring;
    default: // denied, cancelled, or failing: the password is not remembered anywhere
        return Outcome::Refused;
    }
}

bool PasswordStore::keyringOnBus() {
    // With no session bus expected, no connection is tried.
    if (!sessionBusExpected())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QStringList services = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                  QStringLiteral("org.kde.kwalletd5")};
    QDBusConnectionInterface* names = bus.interface();
    for (const QString& service : services)
        if (names->isServiceRegistered(service))
            return true;
    // A keyring the bus starts when it is first asked for.
    const QDBusReply<QStringList> activatable = names->call(QStringLiteral("ListActivatableNames"));
    // A failed call counts as no keyring.
    if (!activatable.isValid())
        return false;
    for (const QString& service : services)
        if (activatable.value().contains(service))
            return true;
    return false;
}

std::optional<QString> PasswordStore::read(const QString& key) {
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    if (run(job) != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

PasswordStore::Outcome PasswordStore::write(const QString& key, const QString& password) {
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(password);
    const int error = run(job);
    // The && means the bus is asked only for OtherError, the one code whose meaning depends on the
    // answer.
    return outcomeOf(error, error == QKeychain::OtherError && keyringOnBus());
}

void PasswordStore::remove(const QString& key) {
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    // The result is ignored: a key that was never kept and a missing keyring end the same way.
    run(job);
}

} // namespace kalvor::platform
