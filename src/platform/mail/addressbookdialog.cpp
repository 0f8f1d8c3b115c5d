/*
 * Lets the user pick mail recipients from a contact list into a To list. Each contact shows as
 * "Name <address>" but carries, in its UserRole data, the text that goes to the To list: the bare
 * name where no other contact shares it regardless of case, else the whole entry. The filter only
 * hides rows, and recipients reads back whatever text the To list holds, including the names it
 * was opened with.
 */
#include "addressbookdialog.h"

#include <QHash>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace kalvor::platform {

AddressBookDialog::AddressBookDialog(const QList<Contact>& contacts, const QStringList& recipients, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AddressBookDialog"));
    setWindowTitle(QStringLiteral("Address Book"));
    filter_ = new QLineEdit;
    filter_->setObjectName(QStringLiteral("filter"));
    filter_->setPlaceholderText(QStringLiteral("Find a contact"));
    contacts_ = new QListWidget;
    contacts_->setObjectName(QStringLiteral("contacts"));
    // A contact is given back by its name where that names it alone (names match regardless of
    // case), and as "Name <address>" where another contact shares the name.
    QHash<QString, int> sharing;
    // Counted over all contacts first, so the first of two same-named contacts is given back in
    // full too: two contacts named Ann both give their full entry, while a lone Bob gives just
    // Bob.
    for (const Contact& contact : contacts)
        ++sharing[contact.name.toCaseFolded()];
    for (const Contact& contact : contacts) {
        const QString entry = QStringLiteral("%1 <%2>").arg(contact.name, contact.email);
        auto* item = new QListWidgetItem(entry, contacts_);
        item->setData(Qt::UserRole, sharing.value(contact.name.toCaseFolded()) > 1 ? entry : contact.name);
    }
    recipients_ = new QListWidget;
    recipients_->setObjectName(QStringLiteral("recipients"));
    recipients_->addItems(recipients);
    auto* add = new QPushButton(QStringLiteral("Add ->"));
    add->setObjectName(QStringLiteral("add"));
    auto* remove = new QPushButton(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("remove"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Contacts:")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("To:")), 0, 2);
    grid->addWidget(filter_, 1, 0);
    grid->addWidget(contacts_, 2, 0, 2, 1);
    grid->addWidget(add, 2, 1);
    grid->addWidget(remove, 3, 1, Qt::AlignTop);
    grid->addWidget(recipients_, 1, 2, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 3);

    connect(filter_, &QLineEdit::textChanged, this, &AddressBookDialog::applyFilter);
    connect(add, &QPushButton::clicked, this, &AddressBookDialog::addSelected);
    connect(contacts_, &QListWidget::itemDoubleClicked, this, &AddressBookDialog::addSelected);
    // Deletes the current To row; with no row current, nothing is removed.
    connect(remove, &QPushButton::clicked, this, [this] { delete recipients_->currentItem(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QStringList AddressBookDialog::recipients() const {
    QStringList names;
    for (int i = 0; i < recipients_->count(); ++i)
        names << recipients_->item(i)->text();
    return names;
}

void AddressBookDialog::applyFilter(const QString& text) {
    // Matching is against the shown entry, so the filter finds a contact by name or by address,
    // case aside; an empty filter shows every row.
    for (int i = 0; i < contacts_->count(); ++i)
        contacts_->item(i)->setHidden(!contacts_->item(i)->text().contains(text, Qt::CaseInsensitive));
}

void AddressBookDialog::addSelected() {
    // A hidden row can stay current after filtering, so it is checked here, which keeps a row the
    // user cannot see from being added.
    if (QListWidgetItem* item = contacts_->currentItem(); item && !item->isHidden())
        recipients_->addItem(item->data(Qt::UserRole).toString());
}

} // namespace kalvor::platform
