-- The rights of the program's users, held by the database server itself. Run by the
-- server's administrator on the program's database after InitScript.sql (and again
-- after every upgrade: each step can run again). The mariadb client runs it as it
-- stands, and so does the program, which follows the DELIMITER lines as the client does.
--
-- Each program user logs on as a database account of his own, '<database>/<user>'@'%',
-- with a one-way password (ed25519) that the server checks and expires. The account's
-- default role '<database>/as:<user>' holds the capability roles '<database>/cap:<name>'
-- that the user's group flags and order rights open, each with the least table and
-- column grants its windows need. Users, groups, their rights and their branches change
-- only through the procedures below, which run with their definer's rights and check
-- the caller's own rights in the server's tables first. Triggers write every change of
-- users, groups, allowed branches and branches to the audit trail, which no program
-- account can change or delete.
--
-- The routines and roles are made by, and run as, the administrator who runs this
-- script: that account must stay (it is the routines' definer) and must hold CREATE
-- USER and GRANT OPTION on this database.

INSTALL PLUGIN IF NOT EXISTS ed25519 SONAME 'auth_ed25519';

-- Where each program user may write orders and clients, kept by the triggers on users,
-- groups and users_allowed_branches below, so that the triggers of the order tables need
-- one indexed read a row: Kind 0 holds his rights (as pq_writes names them, or -1 for
-- an administrator), Kind 1 a branch he works in.
CREATE TABLE IF NOT EXISTS pq_writers (
  UserName VARCHAR(50) NOT NULL,
  Kind     TINYINT     NOT NULL,
  SortCode VARCHAR(10) NOT NULL DEFAULT '',
  Wide     INT         NOT NULL DEFAULT 0,
  PRIMARY KEY (UserName, Kind, SortCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

DELIMITER $$

-- The program user of this session: the name after '<database>/' of the account it
-- logged on with, or NULL for any other account (the server's administrators).
CREATE OR REPLACE FUNCTION pq_caller() RETURNS VARCHAR(50) CHARSET utf8mb4
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE who VARCHAR(400) CHARSET utf8mb4 DEFAULT USER();
  DECLARE acct VARCHAR(400) CHARSET utf8mb4;
  DECLARE prefix VARCHAR(70) CHARSET utf8mb4 DEFAULT CONCAT(DATABASE(), '/');
  -- The host follows the last '@'; a user name may hold one itself.
  SET acct = LEFT(who, CHAR_LENGTH(who) - CHAR_LENGTH(SUBSTRING_INDEX(who, '@', -1)) - 1);
  IF LEFT(acct, CHAR_LENGTH(prefix)) <> prefix OR CHAR_LENGTH(acct) = CHAR_LENGTH(prefix) THEN
    RETURN NULL;
  END IF;
  RETURN SUBSTRING(acct, CHAR_LENGTH(prefix) + 1);
END$$

CREATE OR REPLACE FUNCTION pq_quoted_account(u VARCHAR(50)) RETURNS VARCHAR(400) CHARSET utf8mb4
  DETERMINISTIC SQL SECURITY DEFINER
BEGIN
  RETURN CONCAT(QUOTE(CONCAT(DATABASE(), '/', u)), '@''%''');
END$$

CREATE OR REPLACE FUNCTION pq_role(name VARCHAR(60)) RETURNS VARCHAR(200) CHARSET utf8mb4
  DETERMINISTIC SQL SECURITY DEFINER
BEGIN
  RETURN QUOTE(CONCAT(DATABASE(), '/', name));
END$$

CREATE OR REPLACE FUNCTION pq_table(name VARCHAR(64)) RETURNS VARCHAR(200) CHARSET utf8mb4
  DETERMINISTIC SQL SECURITY DEFINER
BEGIN
  RETURN CONCAT('`', REPLACE(DATABASE(), '`', '``'), '`.`', name, '`');
END$$

CREATE OR REPLACE FUNCTION pq_yes(v VARCHAR(10)) RETURNS TINYINT
  DETERMINISTIC SQL SECURITY DEFINER
BEGIN
  RETURN IFNULL(LOWER(TRIM(v)) = 'yes', 0);
END$$

-- One right of an enabled user: a group flag (the groups column's name) or an order
-- right (CanAuthorize, CanReviewOrders, CanSendOrders, CanModifySeries).
CREATE OR REPLACE FUNCTION pq_has(u VARCHAR(50), r VARCHAR(30)) RETURNS TINYINT
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE result TINYINT DEFAULT 0;
  SELECT CASE LOWER(r)
      WHEN 'insertgrp' THEN pq_yes(g.Insertgrp) WHEN 'updategrp' THEN pq_yes(g.Updategrp)
      WHEN 'deletegrp' THEN pq_yes(g.Deletegrp) WHEN 'printgrp' THEN pq_yes(g.Printgrp)
      WHEN 'admin' THEN pq_yes(g.Admin) WHEN 'placeorder' THEN pq_yes(g.PlaceOrder)
      WHEN 'createreport' THEN pq_yes(g.CreateReport) WHEN 'capturedata' THEN pq_yes(g.CaptureData)
      WHEN 'shutdown' THEN pq_yes(g.ShutDown) WHEN 'backup' THEN pq_yes(g.Backup)
      WHEN 'general' THEN pq_yes(g.General) WHEN 'systemaudit' THEN pq_yes(g.SystemAudit)
      WHEN 'insertuser' THEN pq_yes(g.Insertuser) WHEN 'clientregister' THEN pq_yes(g.ClientRegister)
      WHEN 'configwindow' THEN pq_yes(g.ConfigWindow) WHEN 'branchregister' THEN pq_yes(g.BranchRegister)
      WHEN 'canauthorize' THEN u2.CanAuthorize <> 0 WHEN 'canrevieworders' THEN u2.CanReviewOrders <> 0
      WHEN 'cansendorders' THEN u2.CanSendOrders <> 0 WHEN 'canmodifyseries' THEN u2.CanModifySeries <> 0
      ELSE 0 END
    INTO result
    FROM users u2 LEFT JOIN `groups` g ON g.GroupName = u2.GroupName
    WHERE u2.UserName = u AND LOWER(TRIM(IFNULL(u2.Status, ''))) = 'enabled'
    LIMIT 1;
  RETURN IFNULL(result, 0);
END$$

-- A branch a user works in: one of his allowed branches or 00000 (those the branch
-- switcher offers); an administrator works in them all.
CREATE OR REPLACE FUNCTION pq_holds_branch(u VARCHAR(50), b VARCHAR(10)) RETURNS TINYINT
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  RETURN EXISTS (SELECT 1 FROM pq_writers WHERE UserName = u AND ((Kind = 1 AND SortCode = b)
                                                                  OR (Kind = 0 AND Wide = -1)));
END$$

-- The session's program user may write a row of branch b: one he works in, or any when
-- he holds one of the rights named, whose windows act on every branch (1 CanAuthorize,
-- 2 CanReviewOrders, 4 CanSendOrders, 8 CanModifySeries, 16 ClientRegister). Other
-- accounts (the server's administrators) are not checked. The order tables' triggers ask
-- it for every row, so it reads the caller as pq_caller() does without calling it.
CREATE OR REPLACE FUNCTION pq_writes(b VARCHAR(10), rights INT) RETURNS TINYINT
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE acct VARCHAR(400) CHARSET utf8mb4 DEFAULT USER();
  SET acct = LEFT(acct, CHAR_LENGTH(acct) - CHAR_LENGTH(SUBSTRING_INDEX(acct, '@', -1)) - 1);
  IF LEFT(acct, CHAR_LENGTH(DATABASE()) + 1) <> CONCAT(DATABASE(), '/') THEN
    RETURN 1;
  END IF;
  RETURN EXISTS (SELECT 1 FROM pq_writers WHERE UserName = SUBSTRING(acct, CHAR_LENGTH(DATABASE()) + 2)
                   AND ((Kind = 1 AND SortCode = b) OR (Kind = 0 AND Wide & (rights | 32) <> 0)));
END$$

-- pq_writers afresh for a user (u), the members of a group (grp), or everyone (both NULL).
CREATE OR REPLACE PROCEDURE pq_refresh_writers(u VARCHAR(50), grp VARCHAR(50))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DELETE FROM pq_writers WHERE (u IS NULL AND grp IS NULL) OR UserName = u
                            OR UserName IN (SELECT UserName FROM users WHERE GroupName = grp);
  INSERT IGNORE INTO pq_writers (UserName, Kind, SortCode, Wide)
    SELECT u2.UserName, 0, '', IF(pq_yes(g.Admin), -1,
             IF(u2.CanAuthorize, 1, 0) | IF(u2.CanReviewOrders, 2, 0) | IF(u2.CanSendOrders, 4, 0)
             | IF(u2.CanModifySeries, 8, 0) | IF(pq_yes(g.ClientRegister), 16, 0))
    FROM users u2 LEFT JOIN `groups` g ON g.GroupName = u2.GroupName
    WHERE ((u IS NULL AND grp IS NULL) OR u2.UserName = u OR u2.GroupName = grp)
      AND LOWER(TRIM(IFNULL(u2.Status, ''))) = 'enabled';
  INSERT IGNORE INTO pq_writers (UserName, Kind, SortCode)
    SELECT u2.UserName, 1, b.SortCode
    FROM users u2
      JOIN (SELECT UserName, SortCode FROM users_allowed_branches
            UNION ALL SELECT UserName, '00000' FROM users) b ON b.UserName = u2.UserName
    WHERE ((u IS NULL AND grp IS NULL) OR u2.UserName = u OR u2.GroupName = grp)
      AND LOWER(TRIM(IFNULL(u2.Status, ''))) = 'enabled';
END$$

-- Every flag the group grants is one the user holds.
CREATE OR REPLACE FUNCTION pq_group_within(u VARCHAR(50), grp VARCHAR(50)) RETURNS TINYINT
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE outside INT DEFAULT 0;
  SELECT (pq_yes(Insertgrp) AND NOT pq_has(u, 'Insertgrp')) + (pq_yes(Updategrp) AND NOT pq_has(u, 'Updategrp'))
       + (pq_yes(Deletegrp) AND NOT pq_has(u, 'Deletegrp')) + (pq_yes(Printgrp) AND NOT pq_has(u, 'Printgrp'))
       + (pq_yes(Admin) AND NOT pq_has(u, 'Admin')) + (pq_yes(PlaceOrder) AND NOT pq_has(u, 'PlaceOrder'))
       + (pq_yes(CreateReport) AND NOT pq_has(u, 'CreateReport'))
       + (pq_yes(CaptureData) AND NOT pq_has(u, 'CaptureData'))
       + (pq_yes(ShutDown) AND NOT pq_has(u, 'ShutDown')) + (pq_yes(Backup) AND NOT pq_has(u, 'Backup'))
       + (pq_yes(General) AND NOT pq_has(u, 'General')) + (pq_yes(SystemAudit) AND NOT pq_has(u, 'SystemAudit'))
       + (pq_yes(Insertuser) AND NOT pq_has(u, 'Insertuser'))
       + (pq_yes(ClientRegister) AND NOT pq_has(u, 'ClientRegister'))
       + (pq_yes(ConfigWindow) AND NOT pq_has(u, 'ConfigWindow'))
       + (pq_yes(BranchRegister) AND NOT pq_has(u, 'BranchRegister'))
    INTO outside FROM `groups` WHERE GroupName = grp;
  RETURN outside = 0;
END$$

-- The actor holds every right of the target: his group's flags, his order rights and
-- his allowed branches.
CREATE OR REPLACE FUNCTION pq_covers(actor VARCHAR(50), target VARCHAR(50)) RETURNS TINYINT
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE grp VARCHAR(50);
  DECLARE a, r, s, m TINYINT;
  SELECT GroupName, CanAuthorize, CanReviewOrders, CanSendOrders, CanModifySeries INTO grp, a, r, s, m
    FROM users WHERE UserName = target;
  IF grp IS NOT NULL AND NOT pq_group_within(actor, grp) THEN
    RETURN 0;
  END IF;
  IF (a AND NOT pq_has(actor, 'CanAuthorize')) OR (r AND NOT pq_has(actor, 'CanReviewOrders'))
     OR (s AND NOT pq_has(actor, 'CanSendOrders')) OR (m AND NOT pq_has(actor, 'CanModifySeries')) THEN
    RETURN 0;
  END IF;
  RETURN NOT EXISTS (SELECT 1 FROM users_allowed_branches WHERE UserName = target
                     AND NOT pq_holds_branch(actor, SortCode));
END$$

CREATE OR REPLACE PROCEDURE pq_refuse(message VARCHAR(255))
  SQL SECURITY DEFINER
BEGIN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = message, MYSQL_ERRNO = 1644;
END$$

-- The caller, who must be a program user holding every right named (comma-separated).
CREATE OR REPLACE PROCEDURE pq_require(IN rights VARCHAR(200), OUT me VARCHAR(50))
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE rest VARCHAR(200) DEFAULT rights;
  DECLARE one VARCHAR(30);
  SET me = pq_caller();
  IF me IS NULL THEN
    CALL pq_refuse('Only a user of the program may do this.');
  END IF;
  WHILE rest <> '' DO
    SET one = TRIM(SUBSTRING_INDEX(rest, ',', 1));
    SET rest = IF(LOCATE(',', rest) > 0, SUBSTRING(rest, LOCATE(',', rest) + 1), '');
    IF one <> '' AND NOT pq_has(me, one) THEN
      CALL pq_refuse(CONCAT('You do not hold the right ', one, '.'));
    END IF;
  END WHILE;
END$$

CREATE OR REPLACE PROCEDURE pq_exec(statement TEXT)
  SQL SECURITY DEFINER
BEGIN
  EXECUTE IMMEDIATE statement;
END$$

-- The same, where the statement may fail without harm (a grant already revoked).
CREATE OR REPLACE PROCEDURE pq_try(statement TEXT)
  SQL SECURITY DEFINER
BEGIN
  DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN END;
  EXECUTE IMMEDIATE statement;
END$$

-- Which capability roles open which windows: a capability is held when the user's
-- flags open one of its windows in the main window's menus.
CREATE OR REPLACE FUNCTION pq_capability(u VARCHAR(50), cap VARCHAR(30)) RETURNS TINYINT
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE ordering TINYINT DEFAULT pq_has(u, 'PlaceOrder') AND pq_has(u, 'General')
    AND (pq_has(u, 'Deletegrp') OR pq_has(u, 'Updategrp') OR pq_has(u, 'Insertgrp'));
  RETURN CASE cap
    WHEN 'base' THEN pq_has(u, 'General') OR EXISTS (SELECT 1 FROM users WHERE UserName = u
                                                    AND LOWER(TRIM(IFNULL(Status, ''))) = 'enabled')
    WHEN 'orders' THEN pq_has(u, 'Admin') OR ordering
    WHEN 'announce' THEN pq_has(u, 'PlaceOrder')
    WHEN 'receive' THEN pq_has(u, 'General') AND pq_has(u, 'PlaceOrder')
    WHEN 'resend' THEN pq_has(u, 'General') AND pq_has(u, 'Admin') AND pq_has(u, 'PlaceOrder')
    WHEN 'review' THEN pq_has(u, 'CanReviewOrders')
    WHEN 'authorize' THEN pq_has(u, 'CanAuthorize')
    WHEN 'series' THEN pq_has(u, 'CanModifySeries')
    WHEN 'send' THEN pq_has(u, 'CanSendOrders')
    WHEN 'clients' THEN pq_has(u, 'ClientRegister')
    WHEN 'branches' THEN pq_has(u, 'BranchRegister')
    WHEN 'accounttypes' THEN pq_has(u, 'General') AND pq_has(u, 'Admin') AND pq_has(u, 'CaptureData')
    WHEN 'currencies' THEN pq_has(u, 'Admin') OR ordering
    WHEN 'audit' THEN pq_has(u, 'General') AND pq_has(u, 'SystemAudit')
    ELSE 0 END;
END$$

-- Gives the user's personal role exactly the capability roles his rights open: none
-- unless he is enabled, so that a disabled account logs on to read its own status
-- and can do nothing else.
CREATE OR REPLACE PROCEDURE pq_sync_roles(u VARCHAR(50))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE caps VARCHAR(300) DEFAULT
    'base,orders,announce,receive,resend,review,authorize,series,send,clients,branches,accounttypes,currencies,audit';
  DECLARE cap VARCHAR(30);
  DECLARE personal VARCHAR(200) DEFAULT pq_role(CONCAT('as:', u));
  DECLARE enabled TINYINT DEFAULT EXISTS (SELECT 1 FROM users WHERE UserName = u
                                          AND LOWER(TRIM(IFNULL(Status, ''))) = 'enabled');
  CALL pq_exec(CONCAT('CREATE ROLE IF NOT EXISTS ', personal));
  CALL pq_try(CONCAT('GRANT ', personal, ' TO ', pq_quoted_account(u)));
  CALL pq_try(CONCAT('SET DEFAULT ROLE ', personal, ' FOR ', pq_quoted_account(u)));
  WHILE caps <> '' DO
    SET cap = SUBSTRING_INDEX(caps, ',', 1);
    SET caps = IF(LOCATE(',', caps) > 0, SUBSTRING(caps, LOCATE(',', caps) + 1), '');
    IF enabled AND pq_capability(u, cap) THEN
      CALL pq_exec(CONCAT('GRANT ', pq_role(CONCAT('cap:', cap)), ' TO ', personal));
    ELSE
      CALL pq_try(CONCAT('REVOKE ', pq_role(CONCAT('cap:', cap)), ' FROM ', personal));
    END IF;
  END WHILE;
  -- What the login reads and writes before it knows that the user may work: his own
  -- row and branches, the line of a refused login, the date of his own password change.
  -- The reports' sessions take a role that only reads, granted to the account itself.
  IF enabled THEN
    CALL pq_exec(CONCAT('GRANT ', pq_role('cap:read'), ' TO ', pq_quoted_account(u)));
  ELSE
    CALL pq_try(CONCAT('REVOKE ', pq_role('cap:read'), ' FROM ', pq_quoted_account(u)));
  END IF;
  IF enabled AND pq_capability(u, 'audit') THEN
    CALL pq_exec(CONCAT('GRANT ', pq_role('cap:readaudit'), ' TO ', pq_quoted_account(u)));
  ELSE
    CALL pq_try(CONCAT('REVOKE ', pq_role('cap:readaudit'), ' FROM ', pq_quoted_account(u)));
  END IF;
  CALL pq_try(CONCAT('GRANT SELECT ON ', pq_table('pq_myself'), ' TO ', pq_quoted_account(u)));
  CALL pq_try(CONCAT('GRANT SELECT ON ', pq_table('pq_mybranches'), ' TO ', pq_quoted_account(u)));
  CALL pq_try(CONCAT('GRANT EXECUTE ON PROCEDURE ', pq_table('pq_failed_login'), ' TO ', pq_quoted_account(u)));
  CALL pq_try(CONCAT('GRANT EXECUTE ON PROCEDURE ', pq_table('pq_password_changed'), ' TO ',
                     pq_quoted_account(u)));
END$$

-- The server's own expiry follows Password Days; 0 or less leaves it to the login,
-- which then asks for a change at every login.
CREATE OR REPLACE PROCEDURE pq_set_expiry(u VARCHAR(50), days INT)
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  CALL pq_exec(CONCAT('ALTER USER ', pq_quoted_account(u),
                      IF(IFNULL(days, 0) > 0, CONCAT(' PASSWORD EXPIRE INTERVAL ', days, ' DAY'),
                         ' PASSWORD EXPIRE NEVER')));
END$$

-- A new or reset password is good for one login only: the user must change it.
CREATE OR REPLACE PROCEDURE pq_set_password(u VARCHAR(50), password VARCHAR(255), expired TINYINT)
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  IF IFNULL(password, '') = '' THEN
    CALL pq_refuse('A password cannot be empty.');
  END IF;
  CALL pq_exec(CONCAT('ALTER USER ', pq_quoted_account(u), ' IDENTIFIED VIA ed25519 USING PASSWORD(',
                      QUOTE(password), ')'));
  IF expired THEN
    CALL pq_exec(CONCAT('ALTER USER ', pq_quoted_account(u), ' PASSWORD EXPIRE'));
  END IF;
END$$

CREATE OR REPLACE PROCEDURE pq_check_user_values(me VARCHAR(50), grp VARCHAR(50), auth TINYINT, review TINYINT,
                                                 send TINYINT, modify TINYINT)
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  IF NOT EXISTS (SELECT 1 FROM `groups` WHERE GroupName = grp) THEN
    CALL pq_refuse('There is no such group.');
  END IF;
  IF NOT pq_group_within(me, grp) THEN
    CALL pq_refuse('You may not give the rights of this group: your own group does not hold them all.');
  END IF;
  IF (auth AND NOT pq_has(me, 'CanAuthorize')) OR (review AND NOT pq_has(me, 'CanReviewOrders'))
     OR (send AND NOT pq_has(me, 'CanSendOrders')) OR (modify AND NOT pq_has(me, 'CanModifySeries')) THEN
    CALL pq_refuse('You may give only the order rights that you hold yourself.');
  END IF;
END$$

CREATE OR REPLACE PROCEDURE pq_add_user(IN u VARCHAR(50), IN password VARCHAR(255), IN grp VARCHAR(50),
                                        IN stat VARCHAR(20), IN auth TINYINT, IN review TINYINT, IN send TINYINT,
                                        IN modify TINYINT, IN days INT)
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE me VARCHAR(50);
  CALL pq_require('General,Insertuser', me);
  SET u = LOWER(TRIM(u));
  IF u = '' OR u LIKE '%/%' THEN
    CALL pq_refuse('A user name cannot be empty or hold "/".');
  END IF;
  IF EXISTS (SELECT 1 FROM users WHERE UserName = u) THEN
    CALL pq_refuse('This User Name already exists.');
  END IF;
  CALL pq_check_user_values(me, grp, auth, review, send, modify);
  -- The account first: the server commits around each account statement, so a row
  -- written before a failing one would stay without an account.
  CALL pq_exec(CONCAT('CREATE USER ', pq_quoted_account(u), ' IDENTIFIED VIA ed25519 USING PASSWORD(',
                      QUOTE(password), ')'));
  BEGIN
    DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      DELETE FROM users WHERE UserName = u;
      CALL pq_try(CONCAT('DROP USER IF EXISTS ', pq_quoted_account(u)));
      RESIGNAL;
    END;
    INSERT INTO users (UserName, GroupName, PassWord, Status, CanAuthorize, CanReviewOrders, CanSendOrders,
                       CanModifySeries, PasswordDays, LastPasswordChangeDate)
      VALUES (u, grp, NULL, stat, auth <> 0, review <> 0, send <> 0, modify <> 0, days, NULL);
    CALL pq_set_password(u, password, 1);
    CALL pq_set_expiry(u, days);
    CALL pq_sync_roles(u);
  END;
END$$

CREATE OR REPLACE PROCEDURE pq_update_user(IN u VARCHAR(50), IN grp VARCHAR(50), IN stat VARCHAR(20),
                                           IN auth TINYINT, IN review TINYINT, IN send TINYINT, IN modify TINYINT,
                                           IN days INT)
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE me VARCHAR(50);
  DECLARE g0 VARCHAR(50);
  DECLARE a0, r0, s0, m0 TINYINT;
  CALL pq_require('General,Insertuser', me);
  SELECT GroupName, CanAuthorize, CanReviewOrders, CanSendOrders, CanModifySeries INTO g0, a0, r0, s0, m0
    FROM users WHERE UserName = u FOR UPDATE;
  IF g0 IS NULL AND NOT EXISTS (SELECT 1 FROM users WHERE UserName = u) THEN
    CALL pq_refuse('There is no such user.');
  END IF;
  IF u = me THEN
    -- Nobody raises his own rights (a group is checked below against his own).
    IF (auth AND NOT a0) OR (review AND NOT r0) OR (send AND NOT s0) OR (modify AND NOT m0) THEN
      CALL pq_refuse('You may not raise your own rights.');
    END IF;
  ELSEIF NOT pq_covers(me, u) THEN
    CALL pq_refuse('You may change only users whose every right you hold.');
  END IF;
  CALL pq_check_user_values(me, grp, auth, review, send, modify);
  UPDATE users SET GroupName = grp, Status = stat, CanAuthorize = auth <> 0, CanReviewOrders = review <> 0,
                   CanSendOrders = send <> 0, CanModifySeries = modify <> 0, PasswordDays = days
    WHERE UserName = u;
  CALL pq_set_expiry(u, days);
  CALL pq_sync_roles(u);
END$$

CREATE OR REPLACE PROCEDURE pq_reset_password(IN u VARCHAR(50), IN password VARCHAR(255))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE me VARCHAR(50);
  CALL pq_require('General,Insertuser', me);
  IF NOT EXISTS (SELECT 1 FROM users WHERE UserName = u) THEN
    CALL pq_refuse('There is no such user.');
  END IF;
  IF u = me THEN
    CALL pq_refuse('Change your own password with Change Password.');
  END IF;
  IF NOT pq_covers(me, u) THEN
    CALL pq_refuse('You may reset the password only of users whose every right you hold.');
  END IF;
  UPDATE users SET LastPasswordChangeDate = NULL WHERE UserName = u;
  CALL pq_set_password(u, password, 1);
END$$

CREATE OR REPLACE PROCEDURE pq_delete_user(IN u VARCHAR(50))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE me VARCHAR(50);
  CALL pq_require('General,Insertuser', me);
  IF u = me THEN
    CALL pq_refuse('You may not delete your own account.');
  END IF;
  IF EXISTS (SELECT 1 FROM users WHERE UserName = u) AND NOT pq_covers(me, u) THEN
    CALL pq_refuse('You may delete only users whose every right you hold.');
  END IF;
  DELETE FROM users_allowed_branches WHERE UserName = u;
  DELETE FROM users WHERE UserName = u;
  CALL pq_try(CONCAT('DROP USER IF EXISTS ', pq_quoted_account(u)));
  CALL pq_try(CONCAT('DROP ROLE IF EXISTS ', pq_role(CONCAT('as:', u))));
END$$

CREATE OR REPLACE PROCEDURE pq_allow_branch(IN u VARCHAR(50), IN b VARCHAR(10), IN allow TINYINT)
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE me VARCHAR(50);
  CALL pq_require('General,Insertuser', me);
  IF NOT EXISTS (SELECT 1 FROM users WHERE UserName = u) THEN
    CALL pq_refuse('There is no such user.');
  END IF;
  IF NOT pq_holds_branch(me, b) THEN
    CALL pq_refuse('You may give only branches that you hold yourself.');
  END IF;
  IF u <> me AND NOT pq_covers(me, u) THEN
    CALL pq_refuse('You may change only users whose every right you hold.');
  END IF;
  IF allow THEN
    IF u = me THEN
      CALL pq_refuse('You may not give yourself a branch.');
    END IF;
    INSERT INTO users_allowed_branches (UserName, SortCode) VALUES (u, b);
  ELSE
    DELETE FROM users_allowed_branches WHERE UserName = u AND SortCode = b;
  END IF;
END$$

-- After the user changed his own password on the server (SET PASSWORD), the date the
-- login's own check counts from.
CREATE OR REPLACE PROCEDURE pq_password_changed()
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE me VARCHAR(50) DEFAULT pq_caller();
  IF me IS NULL THEN
    CALL pq_refuse('Only a user of the program may do this.');
  END IF;
  UPDATE users SET LastPasswordChangeDate = NOW() WHERE UserName = me;
END$$

-- A login refused after the server let the user in (wrong group, account not enabled).
CREATE OR REPLACE PROCEDURE pq_failed_login(reason VARCHAR(50))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE me VARCHAR(50) DEFAULT pq_caller();
  IF me IS NOT NULL THEN
    INSERT INTO users_logs (UserName, log_action, log_details) VALUES (me, 'Failed Login', CONCAT(me, ': ', reason));
  END IF;
END$$

-- Adds or changes a group (oldName NULL adds one). The flags are 'Yes' or 'No'.
CREATE OR REPLACE PROCEDURE pq_save_group(IN oldName VARCHAR(50), IN newName VARCHAR(50),
    IN fInsertgrp VARCHAR(3), IN fUpdategrp VARCHAR(3), IN fDeletegrp VARCHAR(3), IN fPrintgrp VARCHAR(3),
    IN fAdmin VARCHAR(3), IN fPlaceOrder VARCHAR(3), IN fCreateReport VARCHAR(3), IN fCaptureData VARCHAR(3),
    IN fShutDown VARCHAR(3), IN fBackup VARCHAR(3), IN fGeneral VARCHAR(3), IN fSystemAudit VARCHAR(3),
    IN fInsertuser VARCHAR(3), IN fClientRegister VARCHAR(3), IN fConfigWindow VARCHAR(3),
    IN fBranchRegister VARCHAR(3))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE me VARCHAR(50);
  DECLARE member VARCHAR(50);
  DECLARE done TINYINT DEFAULT 0;
  DECLARE members CURSOR FOR SELECT UserName FROM users WHERE GroupName = newName;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1;
  CALL pq_require(IF(oldName IS NULL, 'General,Insertgrp', 'General,Updategrp'), me);
  SET newName = TRIM(newName);
  IF IFNULL(newName, '') = '' THEN
    CALL pq_refuse('A group needs a name.');
  END IF;
  IF (pq_yes(fInsertgrp) AND NOT pq_has(me, 'Insertgrp')) OR (pq_yes(fUpdategrp) AND NOT pq_has(me, 'Updategrp'))
     OR (pq_yes(fDeletegrp) AND NOT pq_has(me, 'Deletegrp')) OR (pq_yes(fPrintgrp) AND NOT pq_has(me, 'Printgrp'))
     OR (pq_yes(fAdmin) AND NOT pq_has(me, 'Admin')) OR (pq_yes(fPlaceOrder) AND NOT pq_has(me, 'PlaceOrder'))
     OR (pq_yes(fCreateReport) AND NOT pq_has(me, 'CreateReport'))
     OR (pq_yes(fCaptureData) AND NOT pq_has(me, 'CaptureData'))
     OR (pq_yes(fShutDown) AND NOT pq_has(me, 'ShutDown')) OR (pq_yes(fBackup) AND NOT pq_has(me, 'Backup'))
     OR (pq_yes(fGeneral) AND NOT pq_has(me, 'General'))
     OR (pq_yes(fSystemAudit) AND NOT pq_has(me, 'SystemAudit'))
     OR (pq_yes(fInsertuser) AND NOT pq_has(me, 'Insertuser'))
     OR (pq_yes(fClientRegister) AND NOT pq_has(me, 'ClientRegister'))
     OR (pq_yes(fConfigWindow) AND NOT pq_has(me, 'ConfigWindow'))
     OR (pq_yes(fBranchRegister) AND NOT pq_has(me, 'BranchRegister')) THEN
    CALL pq_refuse('You may give a group only the rights that your own group holds.');
  END IF;
  IF oldName IS NULL THEN
    IF EXISTS (SELECT 1 FROM `groups` WHERE GroupName = newName) THEN
      CALL pq_refuse('This group already exists.');
    END IF;
    INSERT INTO `groups` (GroupName, Insertgrp, Updategrp, Deletegrp, Printgrp, Admin, PlaceOrder, CreateReport,
                          CaptureData, ShutDown, Backup, General, SystemAudit, Insertuser, ClientRegister,
                          ConfigWindow, BranchRegister)
      VALUES (newName, fInsertgrp, fUpdategrp, fDeletegrp, fPrintgrp, fAdmin, fPlaceOrder, fCreateReport,
              fCaptureData, fShutDown, fBackup, fGeneral, fSystemAudit, fInsertuser, fClientRegister,
              fConfigWindow, fBranchRegister);
  ELSE
    IF NOT EXISTS (SELECT 1 FROM `groups` WHERE GroupName = oldName FOR UPDATE) THEN
      CALL pq_refuse('There is no such group.');
    END IF;
    IF NOT pq_group_within(me, oldName) THEN
      CALL pq_refuse('You may change only groups whose every right you hold.');
    END IF;
    IF oldName <> newName AND EXISTS (SELECT 1 FROM users WHERE GroupName = oldName) THEN
      CALL pq_refuse('A group that has members cannot be renamed.');
    END IF;
    IF oldName = 'Administrators' AND (oldName <> newName OR NOT pq_yes(fAdmin) OR NOT pq_yes(fInsertuser)
                                       OR NOT pq_yes(fInsertgrp) OR NOT pq_yes(fUpdategrp)
                                       OR NOT pq_yes(fGeneral)) THEN
      CALL pq_refuse('The Administrators group keeps its name and the rights Admin, Add User, Insertgrp, Updategrp and General.');
    END IF;
    UPDATE `groups` SET GroupName = newName, Insertgrp = fInsertgrp, Updategrp = fUpdategrp, Deletegrp = fDeletegrp,
                        Printgrp = fPrintgrp, Admin = fAdmin, PlaceOrder = fPlaceOrder, CreateReport = fCreateReport,
                        CaptureData = fCaptureData, ShutDown = fShutDown, Backup = fBackup, General = fGeneral,
                        SystemAudit = fSystemAudit, Insertuser = fInsertuser, ClientRegister = fClientRegister,
                        ConfigWindow = fConfigWindow, BranchRegister = fBranchRegister
      WHERE GroupName = oldName;
  END IF;
  OPEN members;
  each_member: LOOP
    FETCH members INTO member;
    IF done THEN
      LEAVE each_member;
    END IF;
    CALL pq_sync_roles(member);
  END LOOP;
  CLOSE members;
END$$

CREATE OR REPLACE PROCEDURE pq_delete_group(IN grp VARCHAR(50))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE me VARCHAR(50);
  CALL pq_require('General,Deletegrp', me);
  IF grp = 'Administrators' THEN
    CALL pq_refuse('The Administrators group cannot be deleted.');
  END IF;
  IF EXISTS (SELECT 1 FROM users WHERE GroupName = grp) THEN
    CALL pq_refuse('A group that has members cannot be deleted.');
  END IF;
  IF NOT pq_group_within(me, grp) THEN
    CALL pq_refuse('You may delete only groups whose every right you hold.');
  END IF;
  DELETE FROM `groups` WHERE GroupName = grp;
END$$

-- The first administrator of a new database, made by the server's administrator at
-- set-up: only while the database has no user.
CREATE OR REPLACE PROCEDURE pq_first_administrator(IN u VARCHAR(50), IN password VARCHAR(255), IN b VARCHAR(10))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  IF pq_caller() IS NOT NULL THEN
    CALL pq_refuse('Only the server''s administrator may do this.');
  END IF;
  IF EXISTS (SELECT 1 FROM users) THEN
    CALL pq_refuse('The database already has users.');
  END IF;
  SET u = LOWER(TRIM(u));
  -- The account first, as in pq_add_user: a failure leaves no row behind that would
  -- refuse the next try.
  CALL pq_try(CONCAT('DROP USER IF EXISTS ', pq_quoted_account(u)));
  CALL pq_exec(CONCAT('CREATE USER ', pq_quoted_account(u), ' IDENTIFIED VIA ed25519 USING PASSWORD(',
                      QUOTE(password), ')'));
  BEGIN
    DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      DELETE FROM users_allowed_branches WHERE UserName = u;
      DELETE FROM users WHERE UserName = u;
      CALL pq_try(CONCAT('DROP USER IF EXISTS ', pq_quoted_account(u)));
      RESIGNAL;
    END;
    INSERT INTO users (UserName, GroupName, PassWord, Status, CanAuthorize, CanReviewOrders, CanSendOrders,
                       CanModifySeries, PasswordDays, LastPasswordChangeDate)
      VALUES (u, 'Administrators', NULL, 'Enabled', 1, 1, 1, 1, 30, NULL);
    IF IFNULL(b, '') <> '' THEN
      INSERT INTO users_allowed_branches (UserName, SortCode) VALUES (u, b);
    END IF;
    CALL pq_set_password(u, password, 1);
    CALL pq_set_expiry(u, 30);
    CALL pq_sync_roles(u);
  END;
END$$

-- An existing user of a database set up before accounts of their own: his account with
-- his present password, which the upgrade decrypted once. Server administrator only.
CREATE OR REPLACE PROCEDURE pq_move_user_over(IN u VARCHAR(50), IN password VARCHAR(255))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE days INT;
  DECLARE changed DATETIME;
  IF pq_caller() IS NOT NULL THEN
    CALL pq_refuse('Only the server''s administrator may do this.');
  END IF;
  SELECT PasswordDays, LastPasswordChangeDate INTO days, changed FROM users WHERE UserName = u;
  CALL pq_try(CONCAT('CREATE USER IF NOT EXISTS ', pq_quoted_account(u)));
  CALL pq_set_password(u, password, changed IS NULL);
  CALL pq_set_expiry(u, days);
  CALL pq_sync_roles(u);
  UPDATE users SET PassWord = NULL WHERE UserName = u;
END$$

-- The upgrade of a database whose users' passwords were stored encrypted under the
-- installations' password key: each user with a stored password gets his account
-- with that password, and the stored copy goes. Server administrator only.
CREATE OR REPLACE PROCEDURE pq_move_users_over(IN passwordKey VARCHAR(255))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE u VARCHAR(50);
  DECLARE pw VARCHAR(255);
  DECLARE done TINYINT DEFAULT 0;
  DECLARE stored CURSOR FOR SELECT UserName, CAST(AES_DECRYPT(PassWord, passwordKey) AS CHAR) FROM users
    WHERE PassWord IS NOT NULL;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1;
  IF pq_caller() IS NOT NULL THEN
    CALL pq_refuse('Only the server''s administrator may do this.');
  END IF;
  OPEN stored;
  each_user: LOOP
    FETCH stored INTO u, pw;
    IF done THEN
      LEAVE each_user;
    END IF;
    -- A copy the key does not open stays, so that the right key can still move it.
    IF IFNULL(pw, '') <> '' THEN
      CALL pq_move_user_over(u, pw);
    END IF;
  END LOOP;
  CLOSE stored;
END$$

-- Audit lines written by the server, for every change a program account makes,
-- through the program or any other client. The server's administrators, who could
-- drop the triggers as well, are left to the server's own logs.

CREATE OR REPLACE PROCEDURE pq_log(action VARCHAR(50), details TEXT)
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  IF pq_caller() IS NOT NULL THEN
    INSERT INTO users_logs (UserName, log_action, log_details) VALUES (pq_caller(), action, details);
  END IF;
END$$

CREATE OR REPLACE FUNCTION pq_change(name VARCHAR(40), a TEXT, b TEXT) RETURNS TEXT CHARSET utf8mb4
  DETERMINISTIC SQL SECURITY DEFINER
BEGIN
  IF a <=> b THEN
    RETURN '';
  END IF;
  RETURN CONCAT(', ', name, ' ', IFNULL(a, 'NULL'), '->', IFNULL(b, 'NULL'));
END$$

-- Nobody's program account may rewrite the trail; a line names who wrote it.
CREATE OR REPLACE TRIGGER users_logs_bi BEFORE INSERT ON users_logs FOR EACH ROW
BEGIN
  IF pq_caller() IS NOT NULL THEN
    SET NEW.UserName = pq_caller();
    SET NEW.log_date = NOW();
  END IF;
END$$

CREATE OR REPLACE TRIGGER users_logs_bu BEFORE UPDATE ON users_logs FOR EACH ROW
BEGIN
  CALL pq_refuse('The audit trail cannot be changed.');
END$$

CREATE OR REPLACE TRIGGER users_logs_bd BEFORE DELETE ON users_logs FOR EACH ROW
BEGIN
  CALL pq_refuse('The audit trail cannot be changed.');
END$$

CREATE OR REPLACE TRIGGER users_ai AFTER INSERT ON users FOR EACH ROW
BEGIN
  CALL pq_log('Rights Changed', CONCAT('user ', NEW.UserName, ' added: group ', IFNULL(NEW.GroupName, 'NULL'),
    ', Status ', IFNULL(NEW.Status, 'NULL'), ', CanAuthorize ', NEW.CanAuthorize, ', CanReviewOrders ',
    NEW.CanReviewOrders, ', CanSendOrders ', NEW.CanSendOrders, ', CanModifySeries ', NEW.CanModifySeries,
    ', PasswordDays ', NEW.PasswordDays));
  CALL pq_refresh_writers(NEW.UserName, NULL);
END$$

CREATE OR REPLACE TRIGGER users_au AFTER UPDATE ON users FOR EACH ROW
BEGIN
  DECLARE d TEXT DEFAULT CONCAT(pq_change('UserName', OLD.UserName, NEW.UserName),
    pq_change('GroupName', OLD.GroupName, NEW.GroupName), pq_change('Status', OLD.Status, NEW.Status),
    pq_change('CanAuthorize', OLD.CanAuthorize, NEW.CanAuthorize),
    pq_change('CanReviewOrders', OLD.CanReviewOrders, NEW.CanReviewOrders),
    pq_change('CanSendOrders', OLD.CanSendOrders, NEW.CanSendOrders),
    pq_change('CanModifySeries', OLD.CanModifySeries, NEW.CanModifySeries),
    pq_change('PasswordDays', OLD.PasswordDays, NEW.PasswordDays),
    IF(OLD.PassWord <=> NEW.PassWord, '', ', stored password changed'),
    IF(OLD.LastPasswordChangeDate <=> NEW.LastPasswordChangeDate, '',
       IF(NEW.LastPasswordChangeDate IS NULL, ', password reset', ', password changed')));
  IF d <> '' THEN
    CALL pq_log('Rights Changed', CONCAT('user ', OLD.UserName, ' changed: ', SUBSTRING(d, 3)));
  END IF;
  CALL pq_refresh_writers(OLD.UserName, NULL);
  IF NOT (NEW.UserName <=> OLD.UserName) THEN
    CALL pq_refresh_writers(NEW.UserName, NULL);
  END IF;
END$$

CREATE OR REPLACE TRIGGER users_ad AFTER DELETE ON users FOR EACH ROW
BEGIN
  CALL pq_log('Rights Changed', CONCAT('user ', OLD.UserName, ' deleted'));
  CALL pq_refresh_writers(OLD.UserName, NULL);
END$$

CREATE OR REPLACE FUNCTION pq_group_flags(i VARCHAR(3), u VARCHAR(3), d VARCHAR(3), p VARCHAR(3), a VARCHAR(3),
    po VARCHAR(3), cr VARCHAR(3), cd VARCHAR(3), sd VARCHAR(3), bk VARCHAR(3), g VARCHAR(3), sa VARCHAR(3),
    iu VARCHAR(3), cl VARCHAR(3), cw VARCHAR(3), br VARCHAR(3)) RETURNS TEXT CHARSET utf8mb4
  DETERMINISTIC SQL SECURITY DEFINER
BEGIN
  RETURN CONCAT_WS(' ', IF(pq_yes(i), 'Insertgrp', NULL), IF(pq_yes(u), 'Updategrp', NULL),
    IF(pq_yes(d), 'Deletegrp', NULL), IF(pq_yes(p), 'Printgrp', NULL), IF(pq_yes(a), 'Admin', NULL),
    IF(pq_yes(po), 'PlaceOrder', NULL), IF(pq_yes(cr), 'CreateReport', NULL), IF(pq_yes(cd), 'CaptureData', NULL),
    IF(pq_yes(sd), 'ShutDown', NULL), IF(pq_yes(bk), 'Backup', NULL), IF(pq_yes(g), 'General', NULL),
    IF(pq_yes(sa), 'SystemAudit', NULL), IF(pq_yes(iu), 'Insertuser', NULL), IF(pq_yes(cl), 'ClientRegister', NULL),
    IF(pq_yes(cw), 'ConfigWindow', NULL), IF(pq_yes(br), 'BranchRegister', NULL));
END$$

CREATE OR REPLACE TRIGGER groups_ai AFTER INSERT ON `groups` FOR EACH ROW
BEGIN
  CALL pq_log('Rights Changed', CONCAT('group ', NEW.GroupName, ' added: ', pq_group_flags(NEW.Insertgrp,
    NEW.Updategrp, NEW.Deletegrp, NEW.Printgrp, NEW.Admin, NEW.PlaceOrder, NEW.CreateReport, NEW.CaptureData,
    NEW.ShutDown, NEW.Backup, NEW.General, NEW.SystemAudit, NEW.Insertuser, NEW.ClientRegister, NEW.ConfigWindow,
    NEW.BranchRegister)));
  CALL pq_refresh_writers(NULL, NEW.GroupName);
END$$

CREATE OR REPLACE TRIGGER groups_au AFTER UPDATE ON `groups` FOR EACH ROW
BEGIN
  DECLARE d TEXT DEFAULT CONCAT(pq_change('GroupName', OLD.GroupName, NEW.GroupName),
    pq_change('Insertgrp', OLD.Insertgrp, NEW.Insertgrp), pq_change('Updategrp', OLD.Updategrp, NEW.Updategrp),
    pq_change('Deletegrp', OLD.Deletegrp, NEW.Deletegrp), pq_change('Printgrp', OLD.Printgrp, NEW.Printgrp),
    pq_change('Admin', OLD.Admin, NEW.Admin), pq_change('PlaceOrder', OLD.PlaceOrder, NEW.PlaceOrder),
    pq_change('CreateReport', OLD.CreateReport, NEW.CreateReport),
    pq_change('CaptureData', OLD.CaptureData, NEW.CaptureData), pq_change('ShutDown', OLD.ShutDown, NEW.ShutDown),
    pq_change('Backup', OLD.Backup, NEW.Backup), pq_change('General', OLD.General, NEW.General),
    pq_change('SystemAudit', OLD.SystemAudit, NEW.SystemAudit),
    pq_change('Insertuser', OLD.Insertuser, NEW.Insertuser),
    pq_change('ClientRegister', OLD.ClientRegister, NEW.ClientRegister),
    pq_change('ConfigWindow', OLD.ConfigWindow, NEW.ConfigWindow),
    pq_change('BranchRegister', OLD.BranchRegister, NEW.BranchRegister));
  IF d <> '' THEN
    CALL pq_log('Rights Changed', CONCAT('group ', OLD.GroupName, ' changed: ', SUBSTRING(d, 3)));
  END IF;
  CALL pq_refresh_writers(NULL, OLD.GroupName);
  CALL pq_refresh_writers(NULL, NEW.GroupName);
END$$

CREATE OR REPLACE TRIGGER groups_ad AFTER DELETE ON `groups` FOR EACH ROW
BEGIN
  CALL pq_log('Rights Changed', CONCAT('group ', OLD.GroupName, ' deleted'));
  CALL pq_refresh_writers(NULL, OLD.GroupName);
END$$

CREATE OR REPLACE TRIGGER users_allowed_branches_ai AFTER INSERT ON users_allowed_branches FOR EACH ROW
BEGIN
  CALL pq_log('Rights Changed', CONCAT('user ', NEW.UserName, ' allowed branch ', NEW.SortCode));
  CALL pq_refresh_writers(NEW.UserName, NULL);
END$$

CREATE OR REPLACE TRIGGER users_allowed_branches_au AFTER UPDATE ON users_allowed_branches FOR EACH ROW
BEGIN
  CALL pq_log('Rights Changed', CONCAT('user ', OLD.UserName, ' branch ', OLD.SortCode, ' changed to user ',
                                       NEW.UserName, ' branch ', NEW.SortCode));
  CALL pq_refresh_writers(OLD.UserName, NULL);
  CALL pq_refresh_writers(NEW.UserName, NULL);
END$$

CREATE OR REPLACE TRIGGER users_allowed_branches_ad AFTER DELETE ON users_allowed_branches FOR EACH ROW
BEGIN
  CALL pq_log('Rights Changed', CONCAT('user ', OLD.UserName, ' no longer allowed branch ', OLD.SortCode));
  CALL pq_refresh_writers(OLD.UserName, NULL);
END$$

CREATE OR REPLACE TRIGGER branches_ai AFTER INSERT ON branches FOR EACH ROW
BEGIN
  CALL pq_log('Branch Changed', CONCAT('branch ', NEW.SortCode, ' added: ', IFNULL(NEW.BranchName, '')));
END$$

CREATE OR REPLACE TRIGGER branches_au AFTER UPDATE ON branches FOR EACH ROW
BEGIN
  DECLARE d TEXT DEFAULT CONCAT(pq_change('SortCode', OLD.SortCode, NEW.SortCode),
    pq_change('BranchName', OLD.BranchName, NEW.BranchName), pq_change('BranchCode', OLD.BranchCode, NEW.BranchCode),
    pq_change('ClearingCode', OLD.ClearingCode, NEW.ClearingCode));
  IF d <> '' THEN
    CALL pq_log('Branch Changed', CONCAT('branch ', OLD.SortCode, ' changed: ', SUBSTRING(d, 3)));
  END IF;
END$$

CREATE OR REPLACE TRIGGER branches_ad AFTER DELETE ON branches FOR EACH ROW
BEGIN
  CALL pq_log('Branch Changed', CONCAT('branch ', OLD.SortCode, ' deleted'));
END$$

-- Branches. A program user writes the orders and clients of the branches he works in
-- (pq_writes), an UPDATE on the old and the new branch. Where a window acts on every
-- branch for a right, that right is enough for what the window writes: Authorize (the
-- authoriser), Review (rejecting), Send (last cheque numbers), Modify Series (a series),
-- Client Register (clients and their renumbering). Writes granted only to such rights
-- need no trigger: deleting pending orders (Authorize, Review, Send), the send's own
-- tables (orders, orders_auto, sentorders, orderhistory, sentbatches) and the receipt's
-- (finishedorders; sentorders and orderhistory updates), which lists every branch.

CREATE OR REPLACE PROCEDURE pq_refuse_branch(b VARCHAR(10), what VARCHAR(60))
  SQL SECURITY DEFINER
BEGIN
  CALL pq_refuse(CONCAT('Branch ', IFNULL(b, '(none)'), ' is not one of your branches: you may not change ', what,
                        '.'));
END$$

-- An order is authorised only by a user who may authorise, in his own name.
CREATE OR REPLACE TRIGGER cachedorders_bi BEFORE INSERT ON cachedorders FOR EACH ROW
BEGIN
  IF IFNULL(NEW.AuthorisedBy, '') <> '' AND pq_caller() IS NOT NULL
     AND NOT pq_has(pq_caller(), 'CanAuthorize') THEN
    CALL pq_refuse('Only a user who may authorise orders may store an authorised order.');
  END IF;
  IF NOT pq_writes(NEW.SortCode, 0) THEN
    CALL pq_refuse_branch(NEW.SortCode, 'its orders');
  END IF;
END$$

CREATE OR REPLACE TRIGGER cachedorders_bu BEFORE UPDATE ON cachedorders FOR EACH ROW
BEGIN
  DECLARE authoriser TINYINT DEFAULT NOT (NEW.AuthorisedBy <=> OLD.AuthorisedBy);
  DECLARE series TINYINT DEFAULT NOT (NEW.StartingChequeNo <=> OLD.StartingChequeNo
    AND NEW.EndChequeNo <=> OLD.EndChequeNo AND NEW.NoofBooks <=> OLD.NoofBooks AND NEW.NoOfLeaves <=> OLD.NoOfLeaves);
  DECLARE client TINYINT DEFAULT NOT (NEW.ClientNo <=> OLD.ClientNo);
  DECLARE other TINYINT DEFAULT NOT (NEW.OrderTrace <=> OLD.OrderTrace AND NEW.OrderID <=> OLD.OrderID
    AND NEW.AccountType <=> OLD.AccountType AND NEW.CurrencyName <=> OLD.CurrencyName
    AND NEW.OrderDate <=> OLD.OrderDate AND NEW.BookSize <=> OLD.BookSize AND NEW.ClientName <=> OLD.ClientName
    AND NEW.AlternateClientNo <=> OLD.AlternateClientNo);
  IF authoriser AND IFNULL(NEW.AuthorisedBy, '') <> '' AND pq_caller() IS NOT NULL
     AND (NOT pq_has(pq_caller(), 'CanAuthorize') OR LOWER(NEW.AuthorisedBy) <> LOWER(pq_caller())) THEN
    CALL pq_refuse('Only a user who may authorise orders may authorise one, in his own name.');
  END IF;
  IF NOT (NEW.SortCode <=> OLD.SortCode) THEN
    IF NOT pq_writes(OLD.SortCode, 0) THEN
      CALL pq_refuse_branch(OLD.SortCode, 'its orders');
    END IF;
    IF NOT pq_writes(NEW.SortCode, 0) THEN
      CALL pq_refuse_branch(NEW.SortCode, 'its orders');
    END IF;
  ELSEIF (authoriser OR series OR client OR other)
         AND NOT pq_writes(OLD.SortCode, IF(other OR authoriser + series + client > 1, 0,
                                            IF(authoriser, 1, 0) | IF(series, 8, 0) | IF(client, 16, 0))) THEN
    CALL pq_refuse_branch(OLD.SortCode, 'its orders');
  END IF;
END$$

CREATE OR REPLACE TRIGGER cachedorders_rejected_bi BEFORE INSERT ON cachedorders_rejected FOR EACH ROW
BEGIN
  IF NOT pq_writes(NEW.SortCode, 2) THEN
    CALL pq_refuse_branch(NEW.SortCode, 'its rejected orders');
  END IF;
END$$

-- The login's announcement and the resending act on the working branch; the
-- renumbering of a client (its number alone) on any. Checked after the change, as
-- clientdetails are, so that the server changes each row as it reads it.
CREATE OR REPLACE TRIGGER cachedorders_rejected_au AFTER UPDATE ON cachedorders_rejected FOR EACH ROW
BEGIN
  DECLARE renumbered TINYINT DEFAULT NEW.SortCode <=> OLD.SortCode AND NOT (NEW.ClientNo <=> OLD.ClientNo)
    AND NEW.OrderTrace <=> OLD.OrderTrace AND NEW.AuthorisedBy <=> OLD.AuthorisedBy AND NEW.OrderID <=> OLD.OrderID
    AND NEW.AccountType <=> OLD.AccountType AND NEW.CurrencyName <=> OLD.CurrencyName
    AND NEW.OrderDate <=> OLD.OrderDate AND NEW.NoofBooks <=> OLD.NoofBooks AND NEW.NoOfLeaves <=> OLD.NoOfLeaves
    AND NEW.BookSize <=> OLD.BookSize AND NEW.StartingChequeNo <=> OLD.StartingChequeNo
    AND NEW.EndChequeNo <=> OLD.EndChequeNo AND NEW.ClientName <=> OLD.ClientName
    AND NEW.AlternateClientNo <=> OLD.AlternateClientNo AND NEW.rejection_reason <=> OLD.rejection_reason
    AND NEW.date_rejected <=> OLD.date_rejected AND NEW.rejected_by <=> OLD.rejected_by
    AND NEW.is_alerted <=> OLD.is_alerted AND NEW.alert_date <=> OLD.alert_date AND NEW.alert_user <=> OLD.alert_user
    AND NEW.is_resent <=> OLD.is_resent AND NEW.date_resent <=> OLD.date_resent AND NEW.resent_by <=> OLD.resent_by;
  IF NOT pq_writes(OLD.SortCode, IF(renumbered, 16, 0)) THEN
    CALL pq_refuse_branch(OLD.SortCode, 'its rejected orders');
  END IF;
  IF NOT (NEW.SortCode <=> OLD.SortCode) AND NOT pq_writes(NEW.SortCode, 0) THEN
    CALL pq_refuse_branch(NEW.SortCode, 'its rejected orders');
  END IF;
END$$

-- A re-order belongs to the branch of the sent order it repeats.
CREATE OR REPLACE TRIGGER reorders_bi BEFORE INSERT ON reorders FOR EACH ROW
BEGIN
  DECLARE b VARCHAR(10) DEFAULT (SELECT SortCode FROM orders WHERE OrderID = NEW.OrderID);
  IF NOT pq_writes(b, 0) THEN
    CALL pq_refuse_branch(b, 'its orders');
  END IF;
END$$

CREATE OR REPLACE TRIGGER clientdetails_bi BEFORE INSERT ON clientdetails FOR EACH ROW
BEGIN
  IF NOT pq_writes(NEW.SortCode, 16) THEN
    CALL pq_refuse_branch(NEW.SortCode, 'its clients');
  END IF;
END$$

-- The send writes a client's last cheque number in every branch it sends. An AFTER
-- trigger, which cannot change a key: with a BEFORE one the server reads (and locks)
-- every row an UPDATE names before it changes the first.
CREATE OR REPLACE TRIGGER clientdetails_au AFTER UPDATE ON clientdetails FOR EACH ROW
BEGIN
  DECLARE others TINYINT DEFAULT NOT (NEW.SortCode <=> OLD.SortCode AND NEW.ClientNo <=> OLD.ClientNo
    AND NEW.OldClientNo <=> OLD.OldClientNo AND NEW.ClientName <=> OLD.ClientName
    AND NEW.AccountType <=> OLD.AccountType AND NEW.PreferedCurrency <=> OLD.PreferedCurrency
    AND NEW.DateRegistered <=> OLD.DateRegistered AND NEW.PreferedBookSize <=> OLD.PreferedBookSize
    AND NEW.AlternateClientNo <=> OLD.AlternateClientNo);
  IF (others OR NOT (NEW.LastChequeNo <=> OLD.LastChequeNo))
     AND NOT pq_writes(OLD.SortCode, IF(others, 16, 16 | 4)) THEN
    CALL pq_refuse_branch(OLD.SortCode, 'its clients');
  END IF;
  IF NOT (NEW.SortCode <=> OLD.SortCode) AND NOT pq_writes(NEW.SortCode, 16) THEN
    CALL pq_refuse_branch(NEW.SortCode, 'its clients');
  END IF;
END$$

CREATE OR REPLACE TRIGGER clientdetails_bd BEFORE DELETE ON clientdetails FOR EACH ROW
BEGIN
  IF NOT pq_writes(OLD.SortCode, 16) THEN
    CALL pq_refuse_branch(OLD.SortCode, 'its clients');
  END IF;
END$$

CREATE OR REPLACE TRIGGER accountstransfers_bi BEFORE INSERT ON accountstransfers FOR EACH ROW
BEGIN
  IF NOT pq_writes(NEW.SortCode, 16) THEN
    CALL pq_refuse_branch(NEW.SortCode, 'its clients');
  END IF;
END$$

-- A capability role, made when missing, is granted privileges on one table of this database.
CREATE OR REPLACE PROCEDURE pq_grant(cap VARCHAR(30), privileges VARCHAR(200), tableName VARCHAR(64))
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  CALL pq_exec(CONCAT('CREATE ROLE IF NOT EXISTS ', pq_role(CONCAT('cap:', cap))));
  CALL pq_exec(CONCAT('GRANT ', privileges, ' ON ', pq_table(tableName), ' TO ', pq_role(CONCAT('cap:', cap))));
END$$

-- Makes the capability roles and their grants. Run once per run of this script.
CREATE OR REPLACE PROCEDURE pq_make_roles()
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE db VARCHAR(80) DEFAULT CONCAT('`', REPLACE(DATABASE(), '`', '``'), '`.');
  DECLARE t VARCHAR(64);
  DECLARE done TINYINT DEFAULT 0;
  DECLARE tables CURSOR FOR SELECT TABLE_NAME FROM information_schema.TABLES
    WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' AND TABLE_NAME NOT IN ('users_logs', 'users');
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1;
  CALL pq_exec(CONCAT('CREATE ROLE IF NOT EXISTS ', pq_role('cap:base')));
  CALL pq_exec(CONCAT('CREATE ROLE IF NOT EXISTS ', pq_role('cap:read')));
  CALL pq_exec(CONCAT('CREATE ROLE IF NOT EXISTS ', pq_role('cap:readaudit')));
  -- Every user reads what his windows and reports list, but no password column and
  -- no audit trail; he appends to the trail, runs the procedures (each checks his
  -- rights), and takes the numbering and session rows every transaction writes.
  OPEN tables;
  each_table: LOOP
    FETCH tables INTO t;
    IF done THEN
      LEAVE each_table;
    END IF;
    CALL pq_exec(CONCAT('GRANT SELECT ON ', db, '`', t, '` TO ', pq_role('cap:read')));
  END LOOP;
  CLOSE tables;
  CALL pq_exec(CONCAT('GRANT SELECT (UserName, GroupName, Status, CanAuthorize, CanReviewOrders, CanSendOrders, ',
                      'CanModifySeries, PasswordDays, LastPasswordChangeDate) ON ', db, 'users TO ',
                      pq_role('cap:read')));
  CALL pq_exec(CONCAT('GRANT ', pq_role('cap:read'), ' TO ', pq_role('cap:base')));
  CALL pq_exec(CONCAT('GRANT ', pq_role('cap:read'), ' TO ', pq_role('cap:readaudit')));
  CALL pq_exec(CONCAT('GRANT SELECT ON ', db, 'users_logs TO ', pq_role('cap:readaudit')));
  CALL pq_exec(CONCAT('GRANT INSERT ON ', db, 'users_logs TO ', pq_role('cap:base')));
  CALL pq_exec(CONCAT('GRANT INSERT, UPDATE, DELETE ON ', db, 'sessionmarks TO ', pq_role('cap:base')));
  CALL pq_exec(CONCAT('GRANT INSERT, UPDATE ON ', db, 'numberingscopes TO ', pq_role('cap:base')));
  CALL pq_exec(CONCAT('GRANT CREATE TEMPORARY TABLES, EXECUTE ON ', db, '* TO ', pq_role('cap:base')));

  CALL pq_grant('orders', 'INSERT, UPDATE', 'cachedorders');
  CALL pq_grant('orders', 'INSERT, UPDATE', 'clientdetails');
  CALL pq_grant('orders', 'INSERT', 'importedfiles');

  CALL pq_grant('announce', 'UPDATE (is_alerted, alert_date, alert_user)', 'cachedorders_rejected');

  CALL pq_grant('receive', 'INSERT', 'finishedorders');
  CALL pq_grant('receive', 'UPDATE', 'sentorders');
  CALL pq_grant('receive', 'UPDATE', 'orderhistory');
  CALL pq_grant('receive', 'INSERT', 'reorders');
  CALL pq_grant('receive', 'INSERT', 'cachedorders');

  CALL pq_grant('resend', 'INSERT', 'cachedorders');
  CALL pq_grant('resend', 'UPDATE', 'cachedorders_rejected');
  CALL pq_grant('resend', 'INSERT', 'reorders');

  CALL pq_grant('review', 'UPDATE, DELETE', 'cachedorders');
  -- The rejected orders' window resends them.
  CALL pq_grant('review', 'INSERT', 'cachedorders');
  CALL pq_grant('review', 'INSERT', 'cachedorders_rejected');
  CALL pq_grant('review', 'UPDATE', 'cachedorders_rejected');

  CALL pq_grant('authorize', 'UPDATE (AuthorisedBy)', 'cachedorders');
  -- The authorisation window deletes the orders ticked.
  CALL pq_grant('authorize', 'DELETE', 'cachedorders');

  CALL pq_grant('series', 'UPDATE', 'cachedorders');

  CALL pq_grant('send', 'INSERT', 'orders');
  CALL pq_grant('send', 'INSERT', 'orders_auto');
  CALL pq_grant('send', 'INSERT', 'sentorders');
  CALL pq_grant('send', 'INSERT', 'orderhistory');
  CALL pq_grant('send', 'INSERT', 'sentbatches');
  CALL pq_grant('send', 'DELETE', 'cachedorders');
  CALL pq_grant('send', 'UPDATE (LastChequeNo)', 'clientdetails');

  CALL pq_grant('clients', 'INSERT, UPDATE, DELETE', 'clientdetails');
  CALL pq_grant('clients', 'INSERT', 'accountstransfers');
  -- A renumbered client's orders not yet sent take its new number.
  CALL pq_grant('clients', 'UPDATE (ClientNo)', 'cachedorders');
  CALL pq_grant('clients', 'UPDATE (ClientNo)', 'cachedorders_rejected');

  CALL pq_grant('branches', 'INSERT, UPDATE, DELETE', 'branches');

  CALL pq_grant('accounttypes', 'INSERT, UPDATE, DELETE', 'accounttypes');

  CALL pq_grant('currencies', 'INSERT, UPDATE, DELETE', 'currencies');

  CALL pq_grant('audit', 'SELECT', 'users_logs');
END$$

DELIMITER ;

-- The session's own user, for the login.
CREATE OR REPLACE SQL SECURITY DEFINER VIEW pq_myself AS
  SELECT UserName, GroupName, Status, CanReviewOrders, CanAuthorize, CanSendOrders, CanModifySeries, PasswordDays,
         LastPasswordChangeDate
  FROM users WHERE UserName = pq_caller();

CREATE OR REPLACE SQL SECURITY DEFINER VIEW pq_mybranches AS
  SELECT SortCode FROM users_allowed_branches WHERE UserName = pq_caller();

CALL pq_make_roles();

-- Users made before this script ran keep their roles in step with their rights.
DELIMITER $$
CREATE OR REPLACE PROCEDURE pq_sync_all()
  MODIFIES SQL DATA SQL SECURITY DEFINER
BEGIN
  DECLARE u VARCHAR(50);
  DECLARE done TINYINT DEFAULT 0;
  DECLARE everyone CURSOR FOR SELECT UserName FROM users;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = 1;
  OPEN everyone;
  each_user: LOOP
    FETCH everyone INTO u;
    IF done THEN
      LEAVE each_user;
    END IF;
    IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = CONCAT(DATABASE(), '/', u) AND Host = '%') THEN
      CALL pq_sync_roles(u);
    END IF;
  END LOOP;
  CLOSE everyone;
END$$
DELIMITER ;

CALL pq_sync_all();

-- Users made or changed before this script ran.
CALL pq_refresh_writers(NULL, NULL);
