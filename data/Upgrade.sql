-- Upgrades a database made by an earlier set-up script in place. Every step can run
-- again without changing anything. Run on the program's database (no USE here).
-- Statements end with a semicolon and none holds one inside, comments included.
--
-- The numbering rules find orders through keys on these columns: numbers kept as
-- text taken as numbers, re-orders marked, client numbers reversed ("ends with"
-- as a prefix), the identifier's client and last parts with their leading
-- zeros cut ("holds" as a prefix, a suffix or a length), and its client part as
-- written with the room a longer text leaves (a number that begins with zeros).
-- They are invisible, so SELECT * and inserts without a column list see the
-- tables as before.

ALTER TABLE cachedorders
  ADD COLUMN IF NOT EXISTS EndNo BIGINT AS (CAST(EndChequeNo AS SIGNED)) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IsReorder TINYINT AS (OrderID LIKE '%*%') STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS ClientNoRev VARCHAR(30) AS (REVERSE(ClientNo)) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdNo VARCHAR(100) AS (TRIM(LEADING '0' FROM IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 2, SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3), '-', -1), ''))) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdNoRev VARCHAR(100) AS (REVERSE(IdNo)) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdEnd VARCHAR(100) AS (TRIM(LEADING '0' FROM IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 3, SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1), ''))) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdEndRev VARCHAR(100) AS (REVERSE(IdEnd)) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdInner SMALLINT AS (GREATEST(CHAR_LENGTH(IdNo), CHAR_LENGTH(IdEnd))) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdRest SMALLINT AS (GREATEST(CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 1)), IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 1, CHAR_LENGTH(SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 2), '-', -1)), 0), IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 4, CHAR_LENGTH(REPLACE(OrderID, '_', '-')) - CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3)) - CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1)) - 2, 0))) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdClient VARCHAR(100) AS (IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 2, SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3), '-', -1), '')) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdRoom SMALLINT AS (GREATEST(CHAR_LENGTH(IdClient) - 1, IdRest, IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 3, CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1)), 0))) STORED INVISIBLE;

CREATE INDEX IF NOT EXISTS idx_cachedorders_endno ON cachedorders (SortCode, IsReorder, EndNo);
CREATE INDEX IF NOT EXISTS idx_cachedorders_typeno ON cachedorders (SortCode, IsReorder, AccountType, EndNo);
CREATE INDEX IF NOT EXISTS idx_cachedorders_byclient ON cachedorders (SortCode, ClientNo, IsReorder, EndNo);
CREATE INDEX IF NOT EXISTS idx_cachedorders_byclientrev ON cachedorders (SortCode, ClientNoRev, IsReorder, EndNo);
CREATE INDEX IF NOT EXISTS idx_cachedorders_byidno ON cachedorders (SortCode, IdNo, IsReorder, ClientNo);
CREATE INDEX IF NOT EXISTS idx_cachedorders_byidnorev ON cachedorders (SortCode, IdNoRev, IsReorder, ClientNo);
CREATE INDEX IF NOT EXISTS idx_cachedorders_byidend ON cachedorders (SortCode, IdEnd, IsReorder, ClientNo);
CREATE INDEX IF NOT EXISTS idx_cachedorders_byidendrev ON cachedorders (SortCode, IdEndRev, IsReorder, ClientNo);
DROP INDEX IF EXISTS idx_cachedorders_clientrev ON cachedorders;
DROP INDEX IF EXISTS idx_cachedorders_idno ON cachedorders;
DROP INDEX IF EXISTS idx_cachedorders_idnorev ON cachedorders;
DROP INDEX IF EXISTS idx_cachedorders_idend ON cachedorders;
DROP INDEX IF EXISTS idx_cachedorders_idendrev ON cachedorders;
CREATE INDEX IF NOT EXISTS idx_cachedorders_idinner ON cachedorders (SortCode, IdInner);
CREATE INDEX IF NOT EXISTS idx_cachedorders_idrest ON cachedorders (SortCode, IdRest);
CREATE INDEX IF NOT EXISTS idx_cachedorders_byidclient ON cachedorders (SortCode, IdClient, IsReorder, ClientNo);
CREATE INDEX IF NOT EXISTS idx_cachedorders_idroom ON cachedorders (SortCode, IdRoom);

ALTER TABLE orders
  ADD COLUMN IF NOT EXISTS EndNo BIGINT AS (CAST(EndChequeNo AS SIGNED)) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IsReorder TINYINT AS (OrderID LIKE '%*%') STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS ClientNoRev VARCHAR(30) AS (REVERSE(ClientNo)) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdNo VARCHAR(100) AS (TRIM(LEADING '0' FROM IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 2, SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3), '-', -1), ''))) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdNoRev VARCHAR(100) AS (REVERSE(IdNo)) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdEnd VARCHAR(100) AS (TRIM(LEADING '0' FROM IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 3, SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1), ''))) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdEndRev VARCHAR(100) AS (REVERSE(IdEnd)) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdInner SMALLINT AS (GREATEST(CHAR_LENGTH(IdNo), CHAR_LENGTH(IdEnd))) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdRest SMALLINT AS (GREATEST(CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 1)), IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 1, CHAR_LENGTH(SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 2), '-', -1)), 0), IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 4, CHAR_LENGTH(REPLACE(OrderID, '_', '-')) - CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3)) - CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1)) - 2, 0))) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdClient VARCHAR(100) AS (IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 2, SUBSTRING_INDEX(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', 3), '-', -1), '')) STORED INVISIBLE,
  ADD COLUMN IF NOT EXISTS IdRoom SMALLINT AS (GREATEST(CHAR_LENGTH(IdClient) - 1, IdRest, IF((CHAR_LENGTH(OrderID) - CHAR_LENGTH(REPLACE(REPLACE(OrderID, '_', ''), '-', ''))) >= 3, CHAR_LENGTH(SUBSTRING_INDEX(REPLACE(OrderID, '_', '-'), '-', -1)), 0))) STORED INVISIBLE;

CREATE INDEX IF NOT EXISTS idx_orders_endno ON orders (SortCode, IsReorder, EndNo);
CREATE INDEX IF NOT EXISTS idx_orders_typeno ON orders (SortCode, IsReorder, AccountType, EndNo);
CREATE INDEX IF NOT EXISTS idx_orders_byclient ON orders (SortCode, ClientNo, IsReorder, EndNo);
CREATE INDEX IF NOT EXISTS idx_orders_byclientrev ON orders (SortCode, ClientNoRev, IsReorder, EndNo);
CREATE INDEX IF NOT EXISTS idx_orders_byidno ON orders (SortCode, IdNo, IsReorder, ClientNo);
CREATE INDEX IF NOT EXISTS idx_orders_byidnorev ON orders (SortCode, IdNoRev, IsReorder, ClientNo);
CREATE INDEX IF NOT EXISTS idx_orders_byidend ON orders (SortCode, IdEnd, IsReorder, ClientNo);
CREATE INDEX IF NOT EXISTS idx_orders_byidendrev ON orders (SortCode, IdEndRev, IsReorder, ClientNo);
DROP INDEX IF EXISTS idx_orders_clientrev ON orders;
DROP INDEX IF EXISTS idx_orders_idno ON orders;
DROP INDEX IF EXISTS idx_orders_idnorev ON orders;
DROP INDEX IF EXISTS idx_orders_idend ON orders;
DROP INDEX IF EXISTS idx_orders_idendrev ON orders;
CREATE INDEX IF NOT EXISTS idx_orders_idinner ON orders (SortCode, IdInner);
CREATE INDEX IF NOT EXISTS idx_orders_idrest ON orders (SortCode, IdRest);
CREATE INDEX IF NOT EXISTS idx_orders_byidclient ON orders (SortCode, IdClient, IsReorder, ClientNo);
CREATE INDEX IF NOT EXISTS idx_orders_idroom ON orders (SortCode, IdRoom);

ALTER TABLE orders_auto
  ADD COLUMN IF NOT EXISTS TraceNo BIGINT AS (CAST(OrderTrace AS SIGNED)) STORED INVISIBLE;

CREATE INDEX IF NOT EXISTS idx_orders_auto_traceno ON orders_auto (SortCode, TraceNo);

-- The stored identities of send batches and import files.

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

-- The numbering lock of each branch.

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

-- A primary key for every table: an invisible serial where none is natural.

ALTER TABLE accountstransfers ADD COLUMN IF NOT EXISTS RowSerial BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY INVISIBLE;

ALTER TABLE cachedorders_rejected ADD COLUMN IF NOT EXISTS RowSerial BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY INVISIBLE;

ALTER TABLE reorders ADD COLUMN IF NOT EXISTS RowSerial BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY INVISIBLE;

ALTER TABLE orders_auto ADD COLUMN IF NOT EXISTS RowSerial BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY INVISIBLE;

ALTER TABLE orderhistory ADD COLUMN IF NOT EXISTS RowSerial BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY INVISIBLE;

ALTER TABLE finishedorders ADD COLUMN IF NOT EXISTS RowSerial BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY INVISIBLE;

ALTER TABLE users_allowed_branches ADD COLUMN IF NOT EXISTS RowSerial BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY INVISIBLE;

-- A new order counts its client's rejected orders that can be resent.
CREATE INDEX IF NOT EXISTS idx_rejected_client ON cachedorders_rejected (SortCode, ClientNo, is_resent);

-- Where each program user may write orders and clients, which data/Rights.sql fills and
-- keeps (the same table as it makes).
CREATE TABLE IF NOT EXISTS pq_writers (
  UserName VARCHAR(50) NOT NULL,
  Kind     TINYINT     NOT NULL,
  SortCode VARCHAR(10) NOT NULL DEFAULT '',
  Wide     INT         NOT NULL DEFAULT 0,
  PRIMARY KEY (UserName, Kind, SortCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
