-- Creates the Pelquin database, its tables and the first group.
-- Statements end with a semicolon and none holds one inside, because the set-up window
-- splits the script there.
-- {{DBName}}, the database (setting DBName), is filled by whoever runs the script, and it
-- stands between backquotes.
-- The script holds no account and no secret: the first administrator is added after it,
-- with bound values (the set-up wizard, "pelquin --first-administrator", the tests).

CREATE DATABASE IF NOT EXISTS `{{DBName}}` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;

USE `{{DBName}}`;

-- Reference records

CREATE TABLE IF NOT EXISTS branches (
  SortCode        VARCHAR(10)  NOT NULL,
  BranchName      VARCHAR(100) NULL,
  BranchCode      VARCHAR(50)  NULL,
  ClearingCode    VARCHAR(50)  NULL,
  ContactName     VARCHAR(100) NULL,
  Address         VARCHAR(255) NULL,
  Mobile          VARCHAR(50)  NULL,
  Email           VARCHAR(100) NULL,
  Fax             VARCHAR(50)  NULL,
  TelephoneNo     VARCHAR(50)  NULL,
  Building_Floor  VARCHAR(100) NULL,
  Street          VARCHAR(100) NULL,
  Town            VARCHAR(100) NULL,
  District        VARCHAR(100) NULL,
  Province        VARCHAR(100) NULL,
  Country         VARCHAR(100) NULL,
  PRIMARY KEY (SortCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS accounttypes (
  AccountTypeSerial     INT          NOT NULL AUTO_INCREMENT,
  AccountType           VARCHAR(100) NULL,
  AccountTypeAlias      VARCHAR(100) NULL,
  AccountTypeIdentifier INT          NULL,
  DateCreated           DATE         NULL,
  IsEnabled             TINYINT      NULL DEFAULT 1,
  Description           VARCHAR(255) NULL,
  PRIMARY KEY (AccountTypeSerial),
  KEY idx_accounttypes_type (AccountType)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS currencies (
  CurrencyName  VARCHAR(50)  NOT NULL,
  Description   VARCHAR(255) NULL,
  Suffix        VARCHAR(20)  NULL,
  Prefix        VARCHAR(20)  NULL,
  FontName      VARCHAR(100) NULL,
  AsciiPosition VARCHAR(20)  NULL,
  FontSize      VARCHAR(20)  NULL,
  PRIMARY KEY (CurrencyName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS clientdetails (
  ClientNo          VARCHAR(30)  NOT NULL,
  OldClientNo       VARCHAR(30)  NULL,
  ClientName        VARCHAR(255) NULL,
  SortCode          VARCHAR(10)  NOT NULL,
  AccountType       VARCHAR(100) NULL,
  PreferedCurrency  VARCHAR(50)  NULL,
  DateRegistered    DATE         NULL,
  PreferedBookSize  VARCHAR(20)  NULL,
  AlternateClientNo VARCHAR(50)  NULL,
  LastChequeNo      VARCHAR(20)  NULL DEFAULT '0',
  PRIMARY KEY (SortCode, ClientNo),
  KEY idx_clientdetails_clientno (ClientNo),
  KEY idx_clientdetails_name (SortCode, ClientName),
  KEY idx_clientdetails_old (SortCode, OldClientNo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS accountstransfers (
  SortCode         VARCHAR(10)  NULL,
  OldAccountNo     VARCHAR(30)  NULL,
  NewAccountNo     VARCHAR(30)  NULL,
  DateOfTransfer   DATE         NULL,
  TransferOfficial VARCHAR(50)  NULL,
  RowSerial BIGINT NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (RowSerial),
  KEY idx_accountstransfers_branch (SortCode, OldAccountNo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Tables without a natural key carry an invisible serial as their primary key, so
-- that SELECT * and inserts without a column list see them as before.

-- Orders. The fifteen order columns are shared by cachedorders, cachedorders_rejected
-- and orders. Traces and cheque numbers stay text, because their stored forms differ
-- ("000620", " 700", "99"), and their maxima are taken numerically. The branch's
-- series and a client's counts scan the branch's rows, so the indexes carrying
-- EndChequeNo (and OrderID, the primary key) let those scans read the index alone.

-- The invisible generated columns are the numbering rules' keys (data/Upgrade.sql
-- adds them to an older database). SELECT * and inserts without a column list
-- do not see them.
CREATE TABLE IF NOT EXISTS cachedorders (
  OrderTrace        VARCHAR(20)  NULL,
  SortCode          VARCHAR(10)  NULL,
  AuthorisedBy      VARCHAR(50)  NULL,
  OrderID           VARCHAR(100) NOT NULL,
  AccountType       VARCHAR(100) NULL,
  CurrencyName      VARCHAR(50)  NULL,
  OrderDate         DATE         NULL,
  NoofBooks         VARCHAR(20)  NULL,
  NoOfLeaves        VARCHAR(20)  NULL,
  BookSize          VARCHAR(20)  NULL,
  StartingChequeNo  VARCHAR(20)  NULL,
  EndChequeNo       VARCHAR(20)  NULL,
  ClientName        VARCHAR(255) NULL,
  ClientNo          VARCHAR(30)  NULL,
  AlternateClientNo VARCHAR(50)  NULL,
  EndNo BIGINT AS (CAST(EndChequeNo AS SIGNED)) STORED INVISIBLE,
  IsReorder TINYINT AS (OrderID LIKE '%*%') STORED INVISIBLE,
  ClientNoRev VARCHAR(30) AS (REVERSE(ClientNo)) STORED INVISIBLE,
  IdNo VARCHAR(100) AS (TRIM(LEADING '0' FROM IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 2, SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3), '-', -1), ''))) STORED INVISIBLE,
  IdNoRev VARCHAR(100) AS (REVERSE(IdNo)) STORED INVISIBLE,
  IdEnd VARCHAR(100) AS (TRIM(LEADING '0' FROM IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 3, SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1), ''))) STORED INVISIBLE,
  IdEndRev VARCHAR(100) AS (REVERSE(IdEnd)) STORED INVISIBLE,
  IdInner SMALLINT AS (GREATEST(CHAR_LENGTH(IdNo), CHAR_LENGTH(IdEnd))) STORED INVISIBLE,
  IdRest SMALLINT AS (GREATEST(CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 1)), IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 1, CHAR_LENGTH(SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 2), '-', -1)), 0), IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 4, CHAR_LENGTH(REPLACE(OrderID, '_', '-')) - CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3)) - CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1)) - 2, 0))) STORED INVISIBLE,
  IdClient VARCHAR(100) AS (IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 2, SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3), '-', -1), '')) STORED INVISIBLE,
  IdRoom SMALLINT AS (GREATEST(CHAR_LENGTH(IdClient) - 1, IdRest, IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 3, CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1)), 0))) STORED INVISIBLE,
  PRIMARY KEY (OrderID),
  KEY idx_cachedorders_client (SortCode, ClientNo, EndChequeNo),
  KEY idx_cachedorders_type (SortCode, AccountType, EndChequeNo),
  KEY idx_cachedorders_series (SortCode, EndChequeNo),
  KEY idx_cachedorders_auth (SortCode, AuthorisedBy),
  KEY idx_cachedorders_endno (SortCode, IsReorder, EndNo),
  KEY idx_cachedorders_typeno (SortCode, IsReorder, AccountType, EndNo),
  KEY idx_cachedorders_byclient (SortCode, ClientNo, IsReorder, EndNo),
  KEY idx_cachedorders_byclientrev (SortCode, ClientNoRev, IsReorder, EndNo),
  KEY idx_cachedorders_byidno (SortCode, IdNo, IsReorder, ClientNo),
  KEY idx_cachedorders_byidnorev (SortCode, IdNoRev, IsReorder, ClientNo),
  KEY idx_cachedorders_byidend (SortCode, IdEnd, IsReorder, ClientNo),
  KEY idx_cachedorders_byidendrev (SortCode, IdEndRev, IsReorder, ClientNo),
  KEY idx_cachedorders_idinner (SortCode, IdInner),
  KEY idx_cachedorders_idrest (SortCode, IdRest),
  KEY idx_cachedorders_byidclient (SortCode, IdClient, IsReorder, ClientNo),
  KEY idx_cachedorders_idroom (SortCode, IdRoom)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS cachedorders_rejected (
  OrderTrace        VARCHAR(20)  NULL,
  SortCode          VARCHAR(10)  NULL,
  AuthorisedBy      VARCHAR(50)  NULL,
  OrderID           VARCHAR(100) NOT NULL,
  AccountType       VARCHAR(100) NULL,
  CurrencyName      VARCHAR(50)  NULL,
  OrderDate         DATE         NULL,
  NoofBooks         VARCHAR(20)  NULL,
  NoOfLeaves        VARCHAR(20)  NULL,
  BookSize          VARCHAR(20)  NULL,
  StartingChequeNo  VARCHAR(20)  NULL,
  EndChequeNo       VARCHAR(20)  NULL,
  ClientName        VARCHAR(255) NULL,
  ClientNo          VARCHAR(30)  NULL,
  AlternateClientNo VARCHAR(50)  NULL,
  rejection_reason  VARCHAR(255) NULL,
  date_rejected     DATETIME     NULL,
  rejected_by       VARCHAR(50)  NULL,
  is_alerted        TINYINT(1)   NOT NULL DEFAULT 0,
  alert_date        DATETIME     NULL,
  alert_user        VARCHAR(50)  NULL,
  is_resent         TINYINT(1)   NOT NULL DEFAULT 0,
  date_resent       DATETIME     NULL,
  resent_by         VARCHAR(50)  NULL,
  RowSerial BIGINT NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (RowSerial),
  KEY idx_rejected_order (OrderID),
  KEY idx_rejected_alert (SortCode, is_alerted),
  KEY idx_rejected_client (SortCode, ClientNo, is_resent)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS reorders (
  OrderTrace    VARCHAR(20)  NULL,
  OrderID       VARCHAR(100) NULL,
  DateReordered DATE         NULL,
  Re_OrderID    VARCHAR(100) NULL,
  UserName      VARCHAR(50)  NULL,
  RowSerial BIGINT NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (RowSerial),
  KEY idx_reorders_order (OrderID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS orders (
  OrderTrace        VARCHAR(20)  NULL,
  SortCode          VARCHAR(10)  NULL,
  AuthorisedBy      VARCHAR(50)  NULL,
  OrderID           VARCHAR(100) NOT NULL,
  AccountType       VARCHAR(100) NULL,
  CurrencyName      VARCHAR(50)  NULL,
  OrderDate         DATE         NULL,
  NoofBooks         VARCHAR(20)  NULL,
  NoOfLeaves        VARCHAR(20)  NULL,
  BookSize          VARCHAR(20)  NULL,
  StartingChequeNo  VARCHAR(20)  NULL,
  EndChequeNo       VARCHAR(20)  NULL,
  ClientName        VARCHAR(255) NULL,
  ClientNo          VARCHAR(30)  NULL,
  AlternateClientNo VARCHAR(50)  NULL,
  EndNo BIGINT AS (CAST(EndChequeNo AS SIGNED)) STORED INVISIBLE,
  IsReorder TINYINT AS (OrderID LIKE '%*%') STORED INVISIBLE,
  ClientNoRev VARCHAR(30) AS (REVERSE(ClientNo)) STORED INVISIBLE,
  IdNo VARCHAR(100) AS (TRIM(LEADING '0' FROM IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 2, SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3), '-', -1), ''))) STORED INVISIBLE,
  IdNoRev VARCHAR(100) AS (REVERSE(IdNo)) STORED INVISIBLE,
  IdEnd VARCHAR(100) AS (TRIM(LEADING '0' FROM IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 3, SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1), ''))) STORED INVISIBLE,
  IdEndRev VARCHAR(100) AS (REVERSE(IdEnd)) STORED INVISIBLE,
  IdInner SMALLINT AS (GREATEST(CHAR_LENGTH(IdNo), CHAR_LENGTH(IdEnd))) STORED INVISIBLE,
  IdRest SMALLINT AS (GREATEST(CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 1)), IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 1, CHAR_LENGTH(SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 2), '-', -1)), 0), IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 4, CHAR_LENGTH(REPLACE(OrderID, '_', '-')) - CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3)) - CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1)) - 2, 0))) STORED INVISIBLE,
  IdClient VARCHAR(100) AS (IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 2, SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3), '-', -1), '')) STORED INVISIBLE,
  IdRoom SMALLINT AS (GREATEST(CHAR_LENGTH(IdClient) - 1, IdRest, IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 3, CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1)), 0))) STORED INVISIBLE,
  PRIMARY KEY (OrderID),
  KEY idx_orders_client (SortCode, ClientNo, EndChequeNo),
  KEY idx_orders_type (SortCode, AccountType, EndChequeNo),
  KEY idx_orders_series (SortCode, EndChequeNo),
  KEY idx_orders_trace (SortCode, OrderTrace),
  KEY idx_orders_date (OrderDate),
  KEY idx_orders_endno (SortCode, IsReorder, EndNo),
  KEY idx_orders_typeno (SortCode, IsReorder, AccountType, EndNo),
  KEY idx_orders_byclient (SortCode, ClientNo, IsReorder, EndNo),
  KEY idx_orders_byclientrev (SortCode, ClientNoRev, IsReorder, EndNo),
  KEY idx_orders_byidno (SortCode, IdNo, IsReorder, ClientNo),
  KEY idx_orders_byidnorev (SortCode, IdNoRev, IsReorder, ClientNo),
  KEY idx_orders_byidend (SortCode, IdEnd, IsReorder, ClientNo),
  KEY idx_orders_byidendrev (SortCode, IdEndRev, IsReorder, ClientNo),
  KEY idx_orders_idinner (SortCode, IdInner),
  KEY idx_orders_idrest (SortCode, IdRest),
  KEY idx_orders_byidclient (SortCode, IdClient, IsReorder, ClientNo),
  KEY idx_orders_idroom (SortCode, IdRoom)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS orders_auto (
  OrderTrace VARCHAR(20)  NULL,
  TraceDate  DATE         NULL,
  OrderID    VARCHAR(100) NULL,
  SortCode   VARCHAR(10)  NULL,
  TraceNo    BIGINT AS (CAST(OrderTrace AS SIGNED)) STORED INVISIBLE,
  RowSerial BIGINT NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (RowSerial),
  KEY idx_orders_auto_branch (SortCode, OrderTrace),
  KEY idx_orders_auto_order (OrderID),
  KEY idx_orders_auto_traceno (SortCode, TraceNo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS sentorders (
  OrderID    VARCHAR(100) NOT NULL,
  DateSent   DATE         NULL,
  Authorizer VARCHAR(50)  NULL,
  Comments   VARCHAR(255) NULL,
  IsReceived TINYINT      NOT NULL DEFAULT 0,
  PRIMARY KEY (OrderID),
  KEY idx_sentorders_received (IsReceived, DateSent)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS orderhistory (
  clientNo          VARCHAR(30)  NULL,
  orderID           VARCHAR(100) NULL,
  dateOrdered       DATE         NULL,
  accountType       VARCHAR(100) NULL,
  SortCode          VARCHAR(10)  NULL,
  EndLeafNo         VARCHAR(20)  NULL,
  AlternateClientNo VARCHAR(50)  NULL,
  DatePrinted       DATE         NULL,
  DateReceived      DATE         NULL,
  LastLeafNo        VARCHAR(20)  NULL,
  Comments          VARCHAR(255) NULL,
  RowSerial BIGINT NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (RowSerial),
  KEY idx_orderhistory_client (SortCode, clientNo),
  KEY idx_orderhistory_order (orderID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS finishedorders (
  OrderID        VARCHAR(100) NULL,
  DateReceived   DATE         NULL,
  DateFinished   DATE         NULL,
  ReceivedBy     VARCHAR(50)  NULL,
  DeliveryNoteNo VARCHAR(100) NULL,
  IsReceived     TINYINT      NULL,
  RowSerial BIGINT NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (RowSerial),
  KEY idx_finishedorders_order (OrderID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- What a send batch or an import file stored, written in the same transaction as its
-- rows: after a COMMIT whose answer was lost, and at start after a killed run, the
-- program asks here whether the work is in.

CREATE TABLE IF NOT EXISTS sentbatches (
  FileName   VARCHAR(255) NOT NULL,
  SortCode   VARCHAR(10)  NOT NULL,
  BatchTrace VARCHAR(20)  NOT NULL,
  OrderCount INT          NOT NULL,
  DateSent   DATETIME     NOT NULL,
  SentBy     VARCHAR(50)  NULL,
  PRIMARY KEY (FileName),
  KEY idx_sentbatches_trace (SortCode, BatchTrace)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS importedfiles (
  FileName     VARCHAR(255) NOT NULL,
  FileSize     BIGINT       NOT NULL,
  ContentHash  CHAR(64)     NOT NULL,
  LinesStored  INT          NOT NULL,
  DateImported DATETIME     NOT NULL,
  ImportedBy   VARCHAR(50)  NULL,
  PRIMARY KEY (FileName, FileSize, ContentHash),
  KEY idx_importedfiles_content (ContentHash, FileSize)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per branch, written by every transaction that takes or changes the numbers
-- of the branch's orders (cheque series, serial, trace, identifier) or its client
-- numbers, before anything else: the row lock makes them wait for one another.

CREATE TABLE IF NOT EXISTS numberingscopes (
  SortCode VARCHAR(10) NOT NULL,
  Writes   BIGINT      NOT NULL DEFAULT 0,
  PRIMARY KEY (SortCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- On a cluster, one row per program session, raised by each of its transactions and
-- committed or rolled back with it: the session tells by it whether its work went in
-- when a node rolled it back unreported, or reported a failed COMMIT that committed.

CREATE TABLE IF NOT EXISTS sessionmarks (
  SessionKey BIGINT UNSIGNED NOT NULL,
  Mark       BIGINT          NOT NULL DEFAULT 0,
  PRIMARY KEY (SessionKey)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Users, groups and the audit trail

CREATE TABLE IF NOT EXISTS groups (
  GroupName      VARCHAR(50) NOT NULL,
  Insertgrp      VARCHAR(3)  NULL DEFAULT 'No',
  Updategrp      VARCHAR(3)  NULL DEFAULT 'No',
  Deletegrp      VARCHAR(3)  NULL DEFAULT 'No',
  Printgrp       VARCHAR(3)  NULL DEFAULT 'No',
  Admin          VARCHAR(3)  NULL DEFAULT 'No',
  PlaceOrder     VARCHAR(3)  NULL DEFAULT 'No',
  CreateReport   VARCHAR(3)  NULL DEFAULT 'No',
  CaptureData    VARCHAR(3)  NULL DEFAULT 'No',
  ShutDown       VARCHAR(3)  NULL DEFAULT 'No',
  Backup         VARCHAR(3)  NULL DEFAULT 'No',
  General        VARCHAR(3)  NULL DEFAULT 'No',
  SystemAudit    VARCHAR(3)  NULL DEFAULT 'No',
  Insertuser     VARCHAR(3)  NULL DEFAULT 'No',
  ClientRegister VARCHAR(3)  NULL DEFAULT 'No',
  ConfigWindow   VARCHAR(3)  NULL DEFAULT 'No',
  BranchRegister VARCHAR(3)  NULL DEFAULT 'No',
  PRIMARY KEY (GroupName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS users (
  UserName               VARCHAR(50)    NOT NULL,
  GroupName              VARCHAR(50)    NULL,
  PassWord               VARBINARY(256) NULL,
  Status                 VARCHAR(20)    NULL DEFAULT 'Enabled',
  CanAuthorize           TINYINT(1)     NOT NULL DEFAULT 0,
  CanReviewOrders        TINYINT(1)     NOT NULL DEFAULT 0,
  CanSendOrders          TINYINT(1)     NOT NULL DEFAULT 0,
  CanModifySeries        TINYINT(1)     NOT NULL DEFAULT 0,
  PasswordDays           INT            NOT NULL DEFAULT 30,
  LastPasswordChangeDate DATETIME       NULL DEFAULT NULL,
  PRIMARY KEY (UserName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS users_allowed_branches (
  UserName VARCHAR(50) NOT NULL,
  SortCode VARCHAR(10) NOT NULL,
  RowSerial BIGINT NOT NULL AUTO_INCREMENT INVISIBLE,
  PRIMARY KEY (RowSerial),
  KEY idx_allowed_user (UserName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS users_logs (
  users_log_serial BIGINT       NOT NULL AUTO_INCREMENT,
  UserName         VARCHAR(50)  NULL,
  log_date         DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
  log_action       VARCHAR(50)  NULL,
  log_details      TEXT         NULL,
  PRIMARY KEY (users_log_serial),
  KEY idx_users_logs_date (log_date),
  KEY idx_users_logs_user (UserName, log_date)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The first group holds every privilege.

INSERT IGNORE INTO groups (GroupName, Insertgrp, Updategrp, Deletegrp, Printgrp, Admin, PlaceOrder,
  CreateReport, CaptureData, ShutDown, Backup, General, SystemAudit, Insertuser, ClientRegister,
  ConfigWindow, BranchRegister)
VALUES ('Administrators', 'Yes', 'Yes', 'Yes', 'Yes', 'Yes', 'Yes', 'Yes', 'Yes', 'Yes', 'Yes', 'Yes',
  'Yes', 'Yes', 'Yes', 'Yes', 'Yes');
