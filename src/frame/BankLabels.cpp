/*
 * Appends to a window's layout a row with picture and product name, then a three-row grid of
 * captions beside values. The value labels are handed back empty for the caller to fill.
 */
#include "frame/BankLabels.h"
#include "frame/Artwork.h"

#include <QHBoxLayout>

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

BankLabels addBankLabels(QWidget *window, QVBoxLayout *layout)
{
    // The window is the parent, so it owns the labels, and the pointers in the returned struct
    // stay good only while it lives.
    auto label = [window](const char *name, const QString &text) {
        auto *l = new QLabel(text, window);
        l->setObjectName(QString::fromUtf8(name));
        return l;
    };
    auto *picture = new QLabel(window);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(pelquinBanner(90, 110));
    QLabel *product = label("Label4", QStringLiteral("Pelquin"));
    QFont big = product->font();
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    product->setFont(big);
    auto *head = new QHBoxLayout;
    head->addWidget(picture);
    head->addWidget(product, 1);
    layout->addLayout(head);

    BankLabels out;
    out.bankName = label("lblBankName", QString());
    out.bankInitials = label("lblBankInitials", QString());
    out.sortCode = label("lblSortCode", QString());
    QFont bold = out.bankName->font();
    bold.setBold(true);
    // Only the values are bold here; their captions keep the window's font.
    for (QLabel *v : {out.bankName, out.bankInitials, out.sortCode})
        v->setFont(bold);
    auto *grid = new QGridLayout;
    grid->addWidget(label("Label1", QStringLiteral("Bank Name")), 0, 0);
    grid->addWidget(out.bankName, 0, 1);
    grid->addWidget(label("Label2", QStringLiteral("Bank Initials")), 1, 0);
    grid->addWidget(out.bankInitials, 1, 1);
    grid->addWidget(label("Label3", QStringLiteral("Sot Code")), 2, 0);
    grid->addWidget(out.sortCode, 2, 1);
    // Spare width goes to the value column, so the captions stay narrow.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    return out;
}
