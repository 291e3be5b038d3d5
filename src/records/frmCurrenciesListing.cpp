/*
 * Describes the currency list window as data, hands that description to ListingWindow, and
 * supplies the hooks the base asks for: the statement that fetches the rows and the reactions to
 * toolbar keys and double-clicks. Adding and editing share one details window obtained through
 * Records::openWindow; this code itself writes nothing to the table.
 */
#include "records/frmCurrenciesListing.h"

#include "records/frmcurrencyDetails.h"

namespace {

ListingDescription currenciesDescription()
{
    ListingDescription s;
    s.objectName = QStringLiteral("frmCurrenciesListing");
    s.caption = QStringLiteral("Currencies Listing");
    s.listName = QStringLiteral("lstCurrencies");
    // The second string of each entry names a field of the SELECT * result, so a renamed table
    // column must be changed here too. Font leaves its format and width to the defaults.
    s.columns = {{QStringLiteral("Currency"), QStringLiteral("CurrencyName"), Records::CellFormat::Text, 120},
                 {QStringLiteral("Description"), QStringLiteral("Description"), Records::CellFormat::Text, 180},
                 {QStringLiteral("Suffix"), QStringLiteral("Suffix"), Records::CellFormat::Text, 60},
                 {QStringLiteral("Prefix"), QStringLiteral("Prefix"), Records::CellFormat::Text, 60},
                 {QStringLiteral("Font"), QStringLiteral("FontName")},
                 {QStringLiteral("Ascii Pos"), QStringLiteral("AsciiPosition"), Records::CellFormat::NumberWithBlank, 70},
                 {QStringLiteral("Font Size"), QStringLiteral("FontSize"), Records::CellFormat::Text, 70}};
    s.toolbarName = QStringLiteral("tblAccountTypes");
    // The first string of each button is the key that onToolbarKey compares, so both must change
    // together.
    s.toolbar = {{QStringLiteral("Add"), QStringLiteral("Add New Currency")},
                 {QStringLiteral("Edit"), QStringLiteral("Edit Selected Currency")},
                 {QStringLiteral("Refresh"), QStringLiteral("Refresh Currencies")}};
    s.buttons = {{QStringLiteral("cmdClose"), QStringLiteral("&Close")}};
    s.statusBarName = QStringLiteral("StatusBar1");
    s.minimumSize = {9900, 9915, 5805, 5850};
    s.listTrap = {QStringLiteral("Listing Error")};
    return s;
}

void editCurrency(const RecordList *list)
{
    // Without a selected row there is no name to load, so Edit does nothing.
    if (!list->hasSelection())
        return;
    auto *w = Records::openWindow<frmcurrencyDetails>(QStringLiteral("frmcurrencyDetails"));
    w->loadCurrencyDetails(list->selectedText());
    w->show();
    w->raise();
}

} // namespace

frmCurrenciesListing::frmCurrenciesListing(QWidget *parent) : ListingWindow(currenciesDescription(), parent)
{
    // Called from this constructor's body, where virtual calls already reach the overrides below;
    // during the base constructor they would not.
    Form_Load();
}

Records::SqlStatement frmCurrenciesListing::listStatement() { return {QStringLiteral("SELECT * FROM currencies"), {}}; }

void frmCurrenciesListing::onToolbarKey(const QString &key)
{
    if (key == QLatin1String("Add")) {
        auto *w = Records::openWindow<frmcurrencyDetails>(QStringLiteral("frmcurrencyDetails"));
        w->Form_Load(); // shown empty, holding no currency, so that its Update inserts
        w->show();
        w->raise();
    } else if (key == QLatin1String("Edit")) {
        editCurrency(list());
    } else if (key == QLatin1String("Refresh")) {
        ListCurrencies();
    }
}

void frmCurrenciesListing::onDoubleClick() { editCurrency(list()); }
