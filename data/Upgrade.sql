-- Brings a database made by an earlier data/InitScript.sql up to the present one.
-- Every step may run again on a database that already has it. It runs on the
-- configured database (scripts/run.sh at each start), so it names no database.
-- Statements end with a semicolon and none holds one inside.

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
