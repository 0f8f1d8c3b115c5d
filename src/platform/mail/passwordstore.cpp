#include "passwordstore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace kalvor::platform {

namespace {

const QString kService = QStringLiteral("Kalvor");

// Runs a keyring job to its end, however long the keyring's own prompt stays on screen; the
// window keeps answering meanwhile. Gives the job's error code.
int run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();
    return finished ? job.error() : QKeychain::OtherError;
}

} // namespace

PasswordStore::Outcome PasswordStore::outcomeOf(int keychainError) {
    switch (keychainError) {
    case QKeychain::NoError:
        return Outcome::Kept;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Outcome::NoKeyring;
    default: // denied, cancelled, or failing: the password is not remembered anywhere
        return Outcome::Refused;
    }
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
    return outcomeOf(run(job));
}

} // namespace kalvor::platform
