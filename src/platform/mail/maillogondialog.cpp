/*
 * Builds a form dialog seeded from a MailProfile, with one field for each setting it asks about
 * and a check box for remembering the password. profile() reads the fields back over a copy of the
 * starting profile, and rememberPassword() reports the check box. accept() keeps the dialog open
 * until a server and a sender are given. After a refused logon, askAgainBecause() can add a reason
 * row above the fields. Choosing another security moves the port to that security's usual port,
 * but only while the port is still one of the usual ones.
 */
#include "maillogondialog.h"

#include "platform/messagedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace kalvor::platform {

MailLogonDialog::MailLogonDialog(const MailProfile& profile, QWidget* parent) : QDialog(parent), initial_(profile) {
    setObjectName(QStringLiteral("MailLogonDialog"));
    setWindowTitle(QStringLiteral("Kalvor Mail Logon"));
    auto* form = new QFormLayout(this);
    // Names a widget and hands it back, so each field is made, named and kept in one statement.
    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    server_ = named(new QLineEdit(profile.server), "server");
    port_ = named(new QSpinBox, "port");
    // setValue clamps to this range, so a port of 0 in the profile shows as 1.
    port_->setRange(1, 65535);
    port_->setValue(profile.port);
    security_ = named(new QComboBox, "security");
    security_->addItems({QStringLiteral("none"), QStringLiteral("starttls"), QStringLiteral("tls")});
    // A security the dialog does not know is offered as STARTTLS: never silently none.
    const int known = security_->findText(profile.security);
    // findText is exact and case-sensitive by default, so "TLS" also falls back to starttls.
    security_->setCurrentIndex(known >= 0 ? known : security_->findText(QStringLiteral("starttls")));
    user_ = named(new QLineEdit(profile.user), "user");
    password_ = named(new QLineEdit(profile.password), "password");
    password_->setEchoMode(QLineEdit::Password);
    from_ = named(new QLineEdit(profile.from), "from");
    remember_ = named(new QCheckBox(QStringLiteral("Remember password")), "remember");
    form->addRow(QStringLiteral("Mail server:"), server_);
    form->addRow(QStringLiteral("Port:"), port_);
    form->addRow(QStringLiteral("Security:"), security_);
    form->addRow(QStringLiteral("User name:"), user_);
    form->addRow(QStringLiteral("Password:"), password_);
    form->addRow(QStringLiteral("Send from:"), from_);
    form->addRow(QString(), remember_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttons"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the starting index is set, so the port loaded from the profile is not
    // changed while the dialog is built. Only a usual port follows the security: 587 becomes 465
    // on switching to tls, but a port such as 2525 stays.
    connect(security_, &QComboBox::currentTextChanged, this, [this](const QString& security) {
        if (port_->value() == 25 || port_->value() == 465 || port_->value() == 587)
            port_->setValue(MailProfile::defaultPort(security));
    });
}

void MailLogonDialog::askAgainBecause(const QString& reason) {
    auto* why = new QLabel(reason);
    why->setObjectName(QStringLiteral("why"));
    why->setWordWrap(true);
    // The layout is the QFormLayout made in the constructor. Row 0 puts the reason above "Mail
    // server:", and each call adds one more row.
    static_cast<QFormLayout*>(layout())->insertRow(0, why);
    password_->setFocus();
}

MailProfile MailLogonDialog::profile() const {
    // Starting from the initial profile keeps addressBook, which has no field here.
    MailProfile p = initial_;
    p.server = server_->text().trimmed();
    p.port = port_->value();
    p.security = security_->currentText();
    p.user = user_->text().trimmed();
    // The password is taken as typed, blanks included, while the other text fields are trimmed.
    p.password = password_->text();
    p.from = from_->text().trimmed();
    return p;
}

bool MailLogonDialog::rememberPassword() const {
    return remember_->isChecked();
}

void MailLogonDialog::accept() {
    // The user name may stay empty, for a relay with no logon. Returning without QDialog::accept
    // leaves the dialog open with what was typed.
    if (server_->text().trimmed().isEmpty() || from_->text().trimmed().isEmpty()) {
        MessageDialog::show(this, QStringLiteral("Please give the mail server and the address to send from."),
                            QStringLiteral("Error!"), MessageStyle::Exclamation);
        return;
    }
    QDialog::accept();
}

} // namespace kalvor::platform
