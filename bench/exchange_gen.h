// Generator of exchange data files for the benchmarks: the shape that the document and
// catalog filters walk, Windows-1251 text, CR LF, in exactly the writer's layout, so
// that reading and writing a generated file gives it back byte for byte.
//
// What the files hold, for rule files written over them:
//
// Root list: a first text item, then the group "\"Documents\"", then the group
// "\"References\"".
//
// Documents: each a group of a type item, a record group {record} and a row section
// {first text, table group {first text, row table, ...}}; a row table is {type item,
// {row record}, ...}. About one document in ten has a row section with its first text
// only (no rows). Object types (field 1 of the type item):
//   "1611" РасходнаяНакладная  row tables "1611.1" Товары, "1611.2" Услуги
//   "1582" ПриходнаяНакладная  row table  "1582.1" Товары
//   "2045" ПлатежноеПоручение  row table  "2045.1" Расшифровка
//   "3114" Перемещение         row table  "3114.1" Товары
// Document record, 25 fields: 1 id ("   1234ЦБ", quoted, as every id), 2 date
// ("20261222"), 3 time, 4 branch code ("F01".."F04", quoted), 5 number, 6 counterparty
// id, 7 contract id, 8 store id, 9 currency, 10 rate, 11 sum, 12 VAT rate, 13 VAT sum,
// 14 comment (quoted, may hold commas), 15 posted 0/1, 16 author, 17 responsible id,
// 18 base document id, 19 price kind, 20 delivery address, 21 payment due date,
// 22 project id, 23 discount, 24 firm id, 25 note.
// Row record, 20 fields: 1 line number, 2 goods id, 3 goods name (quoted), 4 quantity,
// 5 unit id, 6 unit name, 7 factor, 8 price, 9 amount, 10 VAT rate, 11 VAT sum, 12 total,
// 13 store id, 14 branch code ("F01".."F04", quoted), 15 batch id, 16 customs
// declaration, 17 country, 18 cost price, 19 discount, 20 note.
//
// References: catalogs, each a group of a type item and items {record}; the types
// cycle, each catalog holding 200 to 5000 items. Object types (field 1) and fields:
//   "214" Контрагенты, 18 fields: 1 id, 2 kind, 3 name, 4 tax number, 5 tax code,
//         6 address (quoted, with commas), 7 phone, 8 the code "0|n|" (quoted), 9 branch
//         code ("F01".."F04", quoted), 10 active flag, 11 bank account, 12 contact,
//         13 e-mail, 14 legal address, 15 OKPO code, 16 main contract, 17 price kind,
//         18 manager
//   "33"  Номенклатура, 14 fields: 1 id, 2 name, 3 unit, 4 price, 5 group, 6 branch code,
//         7 article, 8 VAT rate, 9 weight, 10 full name, 11 country, 12 bar code,
//         13 minimum stock, 14 note
//   "156" Сотрудники, 11 fields: 1 id, 2 name, 3 position, 4 branch code, 5 hired,
//         6 personnel number, 7 department, 8 address, 9 tax number, 10 phone, 11 born
//   "57"  Склады, 7 fields: 1 id, 2 name, 3 branch code, 4 address, 5 responsible,
//         6 phone, 7 kind
//
// Base names that the branch codes stand for: F01, F02, F03, F04.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "brace/writer.h"

// Produces about targetBytes of an exchange data file (at least one document and one
// catalog) into sink, in chunks of about 1 MB. The same seed gives the same bytes.
// False when the sink failed.
bool GenerateExchangeData(std::size_t targetBytes, std::uint64_t seed, const ByteSink& sink);

// Writes a generated file; false when it could not be written.
bool WriteExchangeFile(const std::string& path, std::size_t targetBytes, std::uint64_t seed);
