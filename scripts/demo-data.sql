-- A small start for a new local installation: one bank's branches, account types,
-- currencies and a few clients.
INSERT IGNORE INTO branches (SortCode, BranchName, BranchCode, ClearingCode, ContactName, Address, Town, Country)
VALUES ('10001', 'Cairo Road', '001', '10-00-01', 'Branch Manager', 'Cairo Road', 'Lusaka', 'Zambia'),
       ('10002', 'Kitwe Main', '002', '10-00-02', 'Branch Manager', 'Obote Avenue', 'Kitwe', 'Zambia');
INSERT IGNORE INTO accounttypes (AccountTypeSerial, AccountType, AccountTypeAlias, AccountTypeIdentifier, DateCreated, IsEnabled, Description)
VALUES (1, 'Current', 'CA', 1, CURDATE(), 1, 'Current account'),
       (2, 'Savings', 'SA', 2, CURDATE(), 1, 'Savings account');
INSERT IGNORE INTO currencies (CurrencyName, Description, Suffix, Prefix)
VALUES ('ZMW', 'Zambian kwacha', '', 'K'), ('USD', 'United States dollar', '', '$');
INSERT IGNORE INTO clientdetails (ClientNo, OldClientNo, ClientName, SortCode, AccountType, PreferedCurrency, DateRegistered, PreferedBookSize, AlternateClientNo, LastChequeNo)
VALUES ('0000123456', '', 'Mwansa Trading Ltd', '10001', 'Current', 'ZMW', CURDATE(), 'Medium', '', '0'),
       ('0000123457', '', 'Banda Farms', '10001', 'Savings', 'ZMW', CURDATE(), 'Small', '', '0'),
       ('0000200001', '', 'Copperbelt Motors', '10002', 'Current', 'USD', CURDATE(), 'Large', '', '0');
