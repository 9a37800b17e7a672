-- The suite's own tables, version 1. Plain SQL that SQLite and PostgreSQL both read: unquoted
-- upper-case names, TEXT and INTEGER columns, every text stored as UTF-8.
-- Column names follow the suite's habit: the table's last two letters and a three-digit number.

-- Message catalogue: type letter, six-digit number, text in Simplified Chinese with %s places.
CREATE TABLE ADMMG (
  MG001 TEXT NOT NULL,
  MG002 TEXT NOT NULL,
  MG003 TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (MG001, MG002)
);

-- System information per company: name and value (KRV002 the company's name, Sys001/Sys002 the
-- date style, SYS007-SYS010 item categories, SYS026 calendar, SYS181 web report).
CREATE TABLE ADMMA (
  MA001 TEXT NOT NULL,
  MA002 TEXT NOT NULL,
  MA003 TEXT NOT NULL DEFAULT '',
  MA004 TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (MA001, MA002)
);

-- Program master: code, name, kind, log flag (Y), English name, direct query refused (Y),
-- system, products that have the program (comma list, empty: all), version stamp.
CREATE TABLE ADMMB (
  MB001 TEXT NOT NULL PRIMARY KEY,
  MB002 TEXT NOT NULL DEFAULT '',
  MB003 TEXT NOT NULL DEFAULT '',
  MB004 TEXT NOT NULL DEFAULT 'N',
  MB005 TEXT NOT NULL DEFAULT '',
  MB006 TEXT NOT NULL DEFAULT 'N',
  MB007 TEXT NOT NULL DEFAULT '',
  MB008 TEXT NOT NULL DEFAULT '',
  MB009 TEXT NOT NULL DEFAULT ''
);

-- Phrases per user (user '' : everyone's), in order.
CREATE TABLE ADMMP (
  MP001 TEXT NOT NULL,
  MP002 INTEGER NOT NULL,
  MP003 TEXT NOT NULL,
  PRIMARY KEY (MP001, MP002)
);

-- Footer and sign-off defaults per program: footer code, footer may be changed (Y), sign-off
-- code, sign-off may be changed (Y).
CREATE TABLE CMSMT (
  MT001 TEXT NOT NULL PRIMARY KEY,
  MT002 TEXT NOT NULL DEFAULT '',
  MT003 TEXT NOT NULL DEFAULT 'Y',
  MT004 TEXT NOT NULL DEFAULT '',
  MT005 TEXT NOT NULL DEFAULT 'Y'
);

-- Footers (kind 1) and sign-offs (kind 2): code, name, three lines.
CREATE TABLE CMSMS (
  MS001 TEXT NOT NULL,
  MS002 TEXT NOT NULL,
  MS003 TEXT NOT NULL DEFAULT '',
  MS004 TEXT NOT NULL DEFAULT '',
  MS005 TEXT NOT NULL DEFAULT '',
  MS006 TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (MS001, MS002)
);

-- Web report configuration: key ('' the default site), site address, description.
CREATE TABLE CMSMA (
  MA001 TEXT NOT NULL PRIMARY KEY,
  MA002 TEXT NOT NULL DEFAULT '',
  MA003 TEXT NOT NULL DEFAULT ''
);

-- Document types: code (at most four characters), name, kind (1 purchase, 2 sales, 3 stock,
-- 4 production, 5 accounting, 9 general), short name.
CREATE TABLE CMSMQ (
  MQ001 TEXT NOT NULL PRIMARY KEY,
  MQ002 TEXT NOT NULL DEFAULT '',
  MQ003 TEXT NOT NULL DEFAULT '',
  MQ004 TEXT NOT NULL DEFAULT ''
);

-- Users: number, name, mobile, e-mail, department.
CREATE TABLE KRVMA (
  MA001 TEXT NOT NULL PRIMARY KEY,
  MA002 TEXT NOT NULL DEFAULT '',
  MA003 TEXT NOT NULL DEFAULT '',
  MA004 TEXT NOT NULL DEFAULT '',
  MA005 TEXT NOT NULL DEFAULT ''
);

-- Integration parameters: name, description, value ("StartupPortal", "Portal WS").
CREATE TABLE KRVINTMA (
  MA001 TEXT NOT NULL PRIMARY KEY,
  MA002 TEXT NOT NULL DEFAULT '',
  MA003 TEXT NOT NULL DEFAULT ''
);
