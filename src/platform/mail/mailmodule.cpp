// The mail module's one entry point, looked up by name when the module is loaded.
#include "smtpmailsystem.h"

extern "C" kalvor::MailSystem* kalvorCreateMailSystem(const QString& profilePath, const QString& defaultAddressBook) {
    return new kalvor::platform::SmtpMailSystem(profilePath, defaultAddressBook);
}
