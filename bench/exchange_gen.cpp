// Generator of exchange data files: documents with rows and catalogs of plausible
// records, written line by line in the writer's layout.
#include "exchange_gen.h"

#include "bench_support.h"
#include "filter/exchange_shape.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

using bench::Cp1251;
using bench::Random;

// Runs while a Generator is built, so that a record later copies ready Windows-1251 bytes instead
// of converting text for every field. The strings are owned copies in the order given, which
// matters because a pick is an index into the list.
std::vector<std::string> Cp1251List(std::initializer_list<std::string_view> words) {
  std::vector<std::string> out;
  for (std::string_view word : words)
    out.push_back(Cp1251(word));
  return out;
}

// The texts the records are put together from. The plain lists hold bare text that AppendQuoted
// puts in quotes, while members such as firstText already carry their quotes and commas and are
// written as they stand. No list may be empty: Random::Pick takes a remainder by the list's size.
struct Words {
  std::vector<std::string> goods =
      Cp1251List({"Гвозди строительные 100 мм", "Шуруп оцинкованный 4x40", "Краска масляная белая",
                  "Кабель медный ВВГ 3x2,5", "Труба стальная 57x3,5", "Цемент М500, мешок 50 кг",
                  "Доска обрезная сосна", "Лампа светодиодная 12 Вт", "Перчатки рабочие х/б",
                  "Клей обойный универсальный", "Саморез по дереву", "Плитка керамическая"});
  std::vector<std::string> services =
      Cp1251List({"Доставка груза", "Погрузочные работы", "Монтаж оборудования",
                  "Консультация специалиста", "Хранение на складе"});
  std::vector<std::string> units = Cp1251List({"шт", "кг", "м", "л", "упак", "т"});
  std::vector<std::string> people =
      Cp1251List({"Иванов И.И.", "Петров П.П.", "Сидорова А.В.", "Кузнецов Д.С.", "Смирнова Е.Н.",
                  "Волков А.А.", "Морозова О.Г."});
  std::vector<std::string> positions =
      Cp1251List({"Кладовщик", "Бухгалтер", "Менеджер по продажам", "Водитель", "Директор"});
  // AppendQuoted escapes nothing, so a quote inside a text has to be doubled here already; a
  // single one would end the field early.
  std::vector<std::string> companies =
      Cp1251List({"ООО \"\"Ромашка\"\"", "ЗАО \"\"Вектор\"\"", "ИП Соколов А.В.",
                  "ООО \"\"Стройторг\"\"", "АО \"\"Северный завод\"\"", "ООО \"\"Альянс-М\"\""});
  std::vector<std::string> addresses =
      Cp1251List({"г. Москва, ул. Ленина, д. 5", "г. Тверь, пр. Мира, д. 12, кв. 3",
                  "г. Самара, ул. Садовая, д. 101", "г. Казань, ул. Баумана, д. 7, оф. 14",
                  "Московская обл., г. Химки, ул. Заводская, стр. 2"});
  // The last entry is empty, so about one pick in six writes just a pair of quotes.
  std::vector<std::string> comments =
      Cp1251List({"Отгрузка по договору N 45, партия 7", "Оплата по счету", "Возврат товара",
                  "Перемещение между складами", "Поставка, предоплата 50%", ""});
  std::vector<std::string> countries =
      Cp1251List({"Россия", "Беларусь", "Казахстан", "Китай", "Германия", "Турция"});
  std::vector<std::string> stores =
      Cp1251List({"Основной склад", "Склад N 2", "Магазин на Садовой", "Транзитный склад"});
  std::string idSuffix = Cp1251("ЦБ");
  std::string numberPrefix = Cp1251("РН-");
  // The root list's opening line, seven items in one string. It goes to LayoutOutput::Open, which
  // adds only the brace before it and the comma and line break after it.
  std::string firstText = Cp1251("\"1CV77\",\"Обмен данными\",\"ЦБ\",\"F00\",20261222,101500,1");
  std::string rowSectionText = Cp1251("\"Табличные части\",2");
  std::string tableGroupText = Cp1251("\"Строки\"");
  std::string counterpartyKind = Cp1251("\"Покупатель\"");
  std::string vatRate = Cp1251("НДС 20%");
  std::string articlePrefix = Cp1251("АРТ-");
};

// The opening lines of one kind of document and of its row tables, each a number and a quoted
// name. ShortDocument reads rowTypeItems[0] without a check, so every type needs at least one row
// table.
struct DocumentType {
  std::string typeItem;
  std::vector<std::string> rowTypeItems;
  std::string markTypeItem;  // the third row table of the short-record shape
};

// The opening line of a catalog and the number that selects its fields; CatalogRecord and
// ShortCatalogRecord must give the same kind the same meaning.
struct CatalogType {
  std::string typeItem;
  int kind;  // which record layout
};

// Only the first type has a second row table, so only its documents can hold service rows. The
// third string of each entry is used by ShortDocument alone.
std::vector<DocumentType> DocumentTypes() {
  return {
      {Cp1251("1611,\"РасходнаяНакладная\""),
       {Cp1251("1611.1,\"Товары\""), Cp1251("1611.2,\"Услуги\"")},
       Cp1251("1611.3,\"Серии\"")},
      {Cp1251("1582,\"ПриходнаяНакладная\""),
       {Cp1251("1582.1,\"Товары\"")},
       Cp1251("1582.3,\"Серии\"")},
      {Cp1251("2045,\"ПлатежноеПоручение\""),
       {Cp1251("2045.1,\"Расшифровка\"")},
       Cp1251("2045.3,\"Серии\"")},
      {Cp1251("3114,\"Перемещение\""), {Cp1251("3114.1,\"Товары\"")}, Cp1251("3114.3,\"Серии\"")},
  };
}

// The order here is the order in which GenerateExchangeData writes the catalogs, so the
// counterparties, kind 0, come first in every file.
std::vector<CatalogType> CatalogTypes() {
  return {{Cp1251("214,\"Контрагенты\""), 0},
          {Cp1251("33,\"Номенклатура\""), 1},
          {Cp1251("156,\"Сотрудники\""), 2},
          {Cp1251("57,\"Склады\""), 3}};
}

// to_chars adds no terminator, so the end pointer gives the length. The largest 64-bit value has
// 20 digits, so 24 bytes are enough and the error code needs no look.
void AppendNumber(std::string& out, std::uint64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// A 1C-style id: the number right-aligned in width, quoted, with an optional suffix.
void AppendId(std::string& out, std::uint64_t number, std::size_t width,
              std::string_view suffix = {}) {
  // The digits go to a local buffer first, because the number of padding spaces is known only once
  // their length is.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  const std::size_t length = result.ptr - digits;
  out += '"';
  // For 42 in width 9 this adds seven spaces before the digits. A number longer than width is
  // written whole, and the test keeps the unsigned subtraction from wrapping round to a huge
  // count.
  if (length < width)
    out.append(width - length, ' ');
  out.append(digits, result.ptr);
  out += suffix;
  out += '"';
}

// Keeps a leading zero and drops anything above the tens: 7 gives 07, and 123 would give 23.
void AppendTwoDigits(std::string& out, std::size_t value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// Works in whole cents, so no rounding of floating point gets into the file: 1205 gives 12.05 and
// 5 gives 0.05.
void AppendMoney(std::string& out, std::uint64_t cents) {
  AppendNumber(out, cents / 100);
  out += '.';
  out += static_cast<char>('0' + cents / 10 % 10);
  out += static_cast<char>('0' + cents % 10);
}

// Copies the text unchanged, so it must hold no single quote mark of its own.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += '"';
}

// One of four codes, F01 to F04, in quotes; the draw of 0 to 3 is moved up by one.
void AppendBranch(std::string& out, Random& random) {
  out += "\"F0";
  out += static_cast<char>('1' + random.Below(4));
  out += '"';
}

// The writer's layout, line by line: "{" with the first text of a list, "," and CR LF
// after every text, and a list closed by putting "}" before the comma of its last line.
// The last three bytes always stay in the buffer for that.
struct LayoutOutput {
  // Only a reference to the sink is kept, so the sink must outlive this object.
  explicit LayoutOutput(const ByteSink& target) : sink(target) {}

  const ByteSink& sink;
  std::string buffer;
  // Bytes already handed to the sink; together with the buffer they give the size of the output so
  // far.
  std::size_t written = 0;
  bool ok = true;

  // Every line ends in these three bytes, and Close, CloseRoot and Drain all count on finding them
  // at the very end of the buffer.
  void Line(std::string_view text) {
    buffer += text;
    buffer += ",\r\n";
  }
  // Nothing counts the open lists, so each Open needs its own Close, and the root a CloseRoot; one
  // too few or too many shifts the nesting of all that follows.
  void Open(std::string_view text) {
    buffer += '{';
    Line(text);
  }
  // Takes off the comma and line break, then puts them back behind the brace. After the line
  // {1,"F02" one Close leaves {1,"F02"}, and a second leaves {1,"F02"}}, so lists that end
  // together close on one line.
  void Close() {
    buffer.resize(buffer.size() - 3);
    buffer += "},\r\n";
  }
  void Leaf(std::string_view text) {
    Open(text);
    Close();
  }
  // The root has no comma after it, so the brace takes the comma's place and the line break stays.
  // This has to follow the last Close, and no Line or Close may come after it, since the tail they
  // rely on is gone.
  void CloseRoot() { buffer[buffer.size() - 3] = '}'; }
  // Draining moves bytes from one term to the other, so the sum does not depend on when chunks
  // went out.
  std::size_t Size() const { return written + buffer.size(); }
  // Passes the buffer on in chunks of a megabyte or a little more, so memory stays bounded
  // whatever the size of the file. With all set, the rest goes too, which is right only after
  // CloseRoot.
  void Drain(bool all) {
    // The held-back tail is what a later Close still has to change; once it was sent, the brace
    // could no longer go before the comma. A chunk therefore usually stops just short of a line's
    // comma.
    const std::size_t keep = all ? 0 : 3;
    if (!ok || buffer.size() <= keep || (!all && buffer.size() < (1u << 20)))
      return;
    // The view points into the buffer and the bytes are erased below, so the sink must be done
    // with them when it returns. Once it reports failure, ok stays false and it is not called
    // again.
    ok = sink(std::string_view(buffer).substr(0, buffer.size() - keep));
    written += buffer.size() - keep;
    buffer.erase(0, buffer.size() - keep);
  }
};

// Builds one record at a time in a shared string and lays the records out as documents. All values
// come from a single random sequence, so adding, removing or moving one draw changes everything
// written after it for the same seed.
struct Generator {
  explicit Generator(std::uint64_t seed) : random{seed} {}

  Random random;
  Words words;
  std::vector<DocumentType> documentTypes = DocumentTypes();
  std::vector<CatalogType> catalogTypes = CatalogTypes();
  // Reused for every record to save allocations. The record methods return a reference to it, so a
  // result must be written out before the next record is built.
  std::string record;
  // Documents and catalog items both count this up, so their own ids differ throughout the file;
  // the first is 1001.
  std::uint64_t nextId = 1000;

  // The fields of a record, separated by commas as they are added.
  void Comma() { record += ','; }
  // A quoted date such as "20260307". Days stop at 28, so every month drawn has the day.
  void Date() {
    record += "\"2026";
    AppendTwoDigits(record, 1 + random.Below(12));
    AppendTwoDigits(record, 1 + random.Below(28));
    record += '"';
  }
  // A reference to some object, from 1 to range; nothing looks up whether an object with that id
  // was written.
  void ObjectId(std::size_t range) { AppendId(record, 1 + random.Below(range), 9, words.idSuffix); }
  // Writes two fields with the comma between them but none after. The amount is a sixth of the
  // sum, the part of a total that already includes 20%: 12000 cents give 20.00. Odd cents are cut
  // off, so 1000 gives 1.66.
  void Vat(std::uint64_t cents) {
    AppendQuoted(record, words.vatRate);
    Comma();
    AppendMoney(record, cents / 6);
  }

  // Puts together the 25 fields of a document head. There is no comma after the last field,
  // because Leaf adds the one that ends the line.
  const std::string& DocumentRecord() {
    record.clear();
    AppendId(record, ++nextId, 9, words.idSuffix);  // 1 id
    Comma();
    Date();  // 2 date
    record += ",\"";
    AppendTwoDigits(record, random.Below(24));
    record += ':';
    AppendTwoDigits(record, random.Below(60));
    record += ':';
    AppendTwoDigits(record, random.Below(60));
    record += "\",";               // 3 time
    AppendBranch(record, random);  // 4 branch
    record += ",\"";
    record += words.numberPrefix;
    AppendNumber(record, 100000 + random.Below(900000));
    record += "\",";  // 5 number
    ObjectId(99999);  // 6 counterparty
    Comma();
    ObjectId(9999);  // 7 contract
    Comma();
    ObjectId(40);                     // 8 store
    record += ",\"     1\",1.0000,";  // 9 currency, 10 rate
    // Kept in a variable because the sum and the tax taken from it must come from the same draw.
    const std::uint64_t sum = random.Below(100000000);
    AppendMoney(record, sum);  // 11 sum
    Comma();
    Vat(sum);  // 12 rate, 13 amount
    Comma();
    AppendQuoted(record, random.Pick(words.comments));  // 14 comment
    Comma();
    record += random.Below(2) ? '1' : '0';  // 15 posted
    Comma();
    AppendQuoted(record, random.Pick(words.people));  // 16 author
    Comma();
    ObjectId(300);  // 17 responsible
    Comma();
    ObjectId(99999);                                     // 18 base document
    record += ",\"     2\",";                            // 19 price kind
    AppendQuoted(record, random.Pick(words.addresses));  // 20 delivery address
    Comma();
    Date();  // 21 payment due
    Comma();
    ObjectId(60);  // 22 project
    Comma();
    AppendNumber(record, random.Below(15));
    record += ".00,";  // 23 discount
    ObjectId(3);       // 24 firm
    Comma();
    AppendQuoted(record, random.Pick(words.comments));  // 25 note
    return record;
  }

  // The 20 fields of one row; service changes only the list the name comes from, so both kinds of
  // table have the same layout.
  const std::string& RowRecord(std::size_t line, bool service) {
    record.clear();
    AppendNumber(record, line);  // 1 line number
    Comma();
    ObjectId(20000);  // 2 goods
    Comma();
    AppendQuoted(record, random.Pick(service ? words.services : words.goods));  // 3 name
    Comma();
    AppendNumber(record, 1 + random.Below(500));
    record += ".000,";  // 4 quantity
    ObjectId(30);       // 5 unit
    Comma();
    AppendQuoted(record, random.Pick(words.units));  // 6 unit name
    record += ",1.000,";                             // 7 factor
    const std::uint64_t price = 100 + random.Below(1000000);
    AppendMoney(record, price);  // 8 price
    Comma();
    const std::uint64_t amount = price * (1 + random.Below(20));
    AppendMoney(record, amount);  // 9 amount
    Comma();
    Vat(amount);  // 10 rate, 11 amount
    Comma();
    // Adds the same sixth that Vat wrote above, so the three fields agree: an amount of 6.00 has
    // 1.00 of tax and a total of 7.00.
    AppendMoney(record, amount + amount / 6);  // 12 total
    Comma();
    ObjectId(40);  // 13 store
    Comma();
    AppendBranch(record, random);  // 14 branch
    Comma();
    ObjectId(99999);  // 15 batch
    record += ",\"10702070/";
    AppendNumber(record, 100000 + random.Below(900000));
    record += "/0001234\",";                             // 16 customs declaration
    AppendQuoted(record, random.Pick(words.countries));  // 17 country
    Comma();
    // Four fifths of the price, with the cut-off cents staying in: 101 cents give 101 - 20 = 81.
    // The subtraction cannot go below zero.
    AppendMoney(record, price - price / 5);  // 18 cost price
    Comma();
    AppendNumber(record, random.Below(10));
    record += ".00,";                                   // 19 discount
    AppendQuoted(record, random.Pick(words.comments));  // 20 note
    return record;
  }

  // Every kind starts with an id of its own and then has its own number of fields: 18, 14, 11 and
  // 7 for kinds 0 to 3.
  const std::string& CatalogRecord(int kind) {
    record.clear();
    AppendId(record, ++nextId, 9, words.idSuffix);  // 1 id
    Comma();
    switch (kind) {
      case 0:  // 214; field 8 is the code that the catalog filter rewrites
        record += words.counterpartyKind;  // 2
        Comma();
        AppendQuoted(record, random.Pick(words.companies));  // 3
        record += ",\"77";
        // A lower bound of 10000000 keeps the drawn part at eight digits, so the field has a fixed
        // length with no padding. The other numbers of this form work the same way.
        AppendNumber(record, 10000000 + random.Below(89999999));  // 4
        record += "\",\"77";
        AppendNumber(record, 1000000 + random.Below(8999999));  // 5
        record += "\",";
        AppendQuoted(record, random.Pick(words.addresses));  // 6
        record += ",\"+7 495 ";
        AppendNumber(record, 1000000 + random.Below(8999999));  // 7
        record += "\",\"0|";
        // The code stands between bars inside the quotes, as in "0|37|", and is one or two digits
        // long.
        AppendNumber(record, random.Below(100));  // 8
        record += "|\",";
        AppendBranch(record, random);  // 9
        Comma();
        record += random.Below(10) ? '1' : '0';  // 10
        record += ",\"40702810";
        // Twelve digits do not fit in 32 bits, hence the 64-bit constants.
        AppendNumber(record, 100000000000ull + random.Below(899999999999ull));  // 11
        record += "\",";
        AppendQuoted(record, random.Pick(words.people));  // 12 contact
        record += ",\"info";
        AppendNumber(record, random.Below(10000));
        record += "@example.ru\",";                          // 13 e-mail
        AppendQuoted(record, random.Pick(words.addresses));  // 14 legal address
        record += ",\"";
        AppendNumber(record, 10000000 + random.Below(89999999));
        record += "\",";  // 15 OKPO code
        ObjectId(9999);   // 16 main contract
        Comma();
        ObjectId(5);  // 17 price kind
        Comma();
        ObjectId(300);  // 18 manager
        break;
      case 1:
        AppendQuoted(record, random.Pick(words.goods));  // 2 name
        Comma();
        ObjectId(30);  // 3 unit
        Comma();
        AppendMoney(record, 100 + random.Below(1000000));  // 4 price
        Comma();
        ObjectId(50);  // 5 group
        Comma();
        AppendBranch(record, random);  // 6 branch
        record += ",\"";
        record += words.articlePrefix;
        AppendNumber(record, 10000 + random.Below(90000));  // 7 article
        record += "\",";
        AppendQuoted(record, words.vatRate);  // 8 VAT rate
        Comma();
        AppendNumber(record, random.Below(100));
        record += ".500,";                               // 9 weight
        AppendQuoted(record, random.Pick(words.goods));  // 10 full name
        Comma();
        AppendQuoted(record, random.Pick(words.countries));  // 11 country
        record += ",\"46";
        AppendNumber(record, 10000000000ull + random.Below(89999999999ull));
        record += "\",";  // 12 bar code
        AppendNumber(record, random.Below(200));
        record += ".000,";                                  // 13 minimum stock
        AppendQuoted(record, random.Pick(words.comments));  // 14 note
        break;
      case 2:
        AppendQuoted(record, random.Pick(words.people));  // 2 name
        Comma();
        AppendQuoted(record, random.Pick(words.positions));  // 3 position
        Comma();
        AppendBranch(record, random);  // 4 branch
        Comma();
        Date();  // 5 hired
        Comma();
        // No suffix here, and at most four digits in a width of six, so at least two spaces come
        // first.
        AppendId(record, 1 + random.Below(9999), 6);  // 6 personnel number
        Comma();
        ObjectId(20);  // 7 department
        Comma();
        AppendQuoted(record, random.Pick(words.addresses));  // 8 address
        record += ",\"77";
        AppendNumber(record, 1000000000 + random.Below(8999999999ull));
        record += "\",\"+7 916 ";
        AppendNumber(record, 1000000 + random.Below(8999999));
        record += "\",";  // 9 tax number, 10 phone
        Date();           // 11 born
        break;
      default:
        AppendQuoted(record, random.Pick(words.stores));  // 2 name
        Comma();
        AppendBranch(record, random);  // 3 branch
        Comma();
        AppendQuoted(record, random.Pick(words.addresses));  // 4 address
        Comma();
        AppendQuoted(record, random.Pick(words.people));  // 5 responsible
        record += ",\"+7 495 ";
        AppendNumber(record, 1000000 + random.Below(8999999));
        record += "\",";                                  // 6 phone
        AppendQuoted(record, random.Pick(words.stores));  // 7 kind
        break;
    }
    return record;
  }

  // The short-record shape: the same fields, short values.
  void ShortId(std::size_t range) { AppendNumber(record, 1 + random.Below(range)); }

  // Keeps the 25 positions of DocumentRecord, with plain numbers for padded ids and empty or
  // constant values for long texts. A field added to one layout has to be added to the other to
  // keep the positions equal.
  const std::string& ShortDocumentRecord() {
    record.clear();
    AppendNumber(record, ++nextId);  // 1 id
    Comma();
    Date();  // 2 date
    Comma();
    AppendNumber(record, random.Below(86400));  // 3 time
    Comma();
    AppendBranch(record, random);  // 4 branch
    Comma();
    AppendNumber(record, 1 + random.Below(99999));  // 5 number
    Comma();
    ShortId(99999);  // 6 counterparty
    Comma();
    ShortId(999);  // 7 contract
    Comma();
    ShortId(40);        // 8 store
    record += ",1,1,";  // 9 currency, 10 rate
    const std::uint64_t sum = random.Below(10000000);
    AppendMoney(record, sum);               // 11 sum
    record += ",20,";                       // 12 VAT rate
    AppendMoney(record, sum / 6);           // 13 VAT sum
    record += ",\"\",";                     // 14 comment
    record += random.Below(2) ? '1' : '0';  // 15 posted
    Comma();
    ShortId(30);  // 16 author
    Comma();
    ShortId(300);             // 17 responsible
    record += ",0,2,\"\",";   // 18 base document, 19 price kind, 20 address
    Date();                   // 21 payment due
    record += ",0,0,1,\"\"";  // 22 project, 23 discount, 24 firm, 25 note
    return record;
  }

  // The same 20 positions as RowRecord, with most texts left empty; the name stays a real one from
  // the goods list.
  const std::string& ShortRowRecord(std::size_t line) {
    record.clear();
    AppendNumber(record, line);  // 1 line number
    Comma();
    ShortId(20000);  // 2 goods
    Comma();
    AppendQuoted(record, random.Pick(words.goods));  // 3 name
    Comma();
    AppendNumber(record, 1 + random.Below(50));  // 4 quantity
    Comma();
    ShortId(30);           // 5 unit
    record += ",\"\",1,";  // 6 unit name, 7 factor
    const std::uint64_t price = 100 + random.Below(100000);
    AppendMoney(record, price);  // 8 price
    Comma();
    // The amount is always three times the price, which makes its sixth exactly half the price. A
    // price of 10.00 gives 30.00, then 5.00 of tax and 35.00 in total.
    AppendMoney(record, price * 3);  // 9 amount
    record += ",20,";                // 10 VAT rate
    AppendMoney(record, price / 2);  // 11 VAT sum
    Comma();
    AppendMoney(record, price * 3 + price / 2);  // 12 total
    Comma();
    ShortId(40);  // 13 store
    Comma();
    AppendBranch(record, random);       // 14 branch
    record += ",0,\"\",\"\",0,0,\"\"";  // 15 batch to 20 note
    return record;
  }

  // A row of the third row table: line number and branch code.
  const std::string& MarkRecord(std::size_t line) {
    // Replaces the shared record like the other builders, so the row before it must already be in
    // the output.
    record.clear();
    AppendNumber(record, line);
    Comma();
    AppendBranch(record, random);
    return record;
  }

  // Follows CatalogRecord kind by kind and field by field, so each value stays at its position.
  // Field 8 of kind 0 keeps its form with the bars, because the catalog filter rewrites that field
  // in this shape too.
  const std::string& ShortCatalogRecord(int kind) {
    record.clear();
    AppendNumber(record, ++nextId);  // 1 id
    Comma();
    switch (kind) {
      case 0:                                                // 214
        record += "1,";                                      // 2 kind
        AppendQuoted(record, random.Pick(words.companies));  // 3 name
        record += ",77";
        AppendNumber(record, 10000000 + random.Below(89999999));  // 4 tax number
        record += ",77";
        AppendNumber(record, 1000 + random.Below(8999));  // 5 tax code
        record += ",\"\",\"\",\"0|";                      // 6 address, 7 phone
        AppendNumber(record, random.Below(100));          // 8 code
        record += "|\",";
        AppendBranch(record, random);  // 9 branch
        Comma();
        record += random.Below(10) ? '1' : '0';  // 10 active
        record += ",\"\",\"\",\"\",\"\",0,";     // 11 to 15
        ShortId(999);                            // 16 main contract
        record += ",1,";                         // 17 price kind
        ShortId(300);                            // 18 manager
        break;
      case 1:                                            // 33
        AppendQuoted(record, random.Pick(words.goods));  // 2 name
        Comma();
        ShortId(30);  // 3 unit
        Comma();
        AppendMoney(record, 100 + random.Below(100000));  // 4 price
        Comma();
        ShortId(50);  // 5 group
        Comma();
        AppendBranch(record, random);                    // 6 branch
        record += ",\"\",20,0,";                         // 7 article, 8 VAT, 9 weight
        AppendQuoted(record, random.Pick(words.goods));  // 10 full name
        record += ",\"\",\"\",0,\"\"";                   // 11 to 14
        break;
      case 2:                                             // 156
        AppendQuoted(record, random.Pick(words.people));  // 2 name
        record += ",\"\",";                               // 3 position
        AppendBranch(record, random);                     // 4 branch
        Comma();
        Date();  // 5 hired
        Comma();
        ShortId(9999);                                       // 6 personnel number
        record += ",1,";                                     // 7 department
        AppendQuoted(record, random.Pick(words.addresses));  // 8 address
        record += ",\"\",\"\",\"\"";                         // 9 to 11
        break;
      default:        // 57
        ShortId(99);  // 2 name
        Comma();
        AppendBranch(record, random);  // 3 branch
        Comma();
        AppendQuoted(record, random.Pick(words.addresses));  // 4 address
        record += ",0,\"\",1";                               // 5 to 7
        break;
    }
    return record;
  }

  // Writes a document with many small groups: a head, then a table of up to 30 rows and a table of
  // up to 5 marks. Each record goes through Leaf and so takes a line of its own.
  void ShortDocument(LayoutOutput& out) {
    const DocumentType& type = random.Pick(documentTypes);
    out.Open(type.typeItem);
    out.Leaf(ShortDocumentRecord());
    out.Open(words.rowSectionText);
    // One document in ten gets no tables; its section is then a list with nothing but its opening
    // text.
    if (random.Below(10) != 0) {
      out.Open(words.tableGroupText);
      out.Open(type.rowTypeItems[0]);
      const std::size_t rows = 1 + random.Below(30);
      for (std::size_t r = 1; r <= rows; ++r)
        out.Leaf(ShortRowRecord(r));
      out.Close();
      out.Open(type.markTypeItem);
      const std::size_t marks = 1 + random.Below(5);
      for (std::size_t r = 1; r <= marks; ++r)
        out.Leaf(MarkRecord(r));
      out.Close();
      // Closes the group around both tables; the two calls at the end close the section and the
      // document. The last mark's line thus ends in five braces, its own included.
      out.Close();
    }
    out.Close();
    out.Close();
  }

  // The usual shape: a long head record, then one or two tables of up to 12 long rows, opened and
  // closed in the same nesting as in ShortDocument.
  void Document(LayoutOutput& out) {
    const DocumentType& type = random.Pick(documentTypes);
    out.Open(type.typeItem);
    out.Leaf(DocumentRecord());
    out.Open(words.rowSectionText);
    if (random.Below(10) != 0) {
      out.Open(words.tableGroupText);
      for (std::size_t t = 0; t < type.rowTypeItems.size(); ++t) {
        // The first table is always written and a later one half the time. For the first, the test
        // stops before the draw, so it uses up no random number.
        if (t > 0 && random.Below(2) == 0)
          continue;
        out.Open(type.rowTypeItems[t]);
        const std::size_t rows = 1 + random.Below(12);
        for (std::size_t r = 1; r <= rows; ++r)
          out.Leaf(RowRecord(r, t > 0));
        out.Close();
      }
      out.Close();
    }
    out.Close();
    out.Close();
  }
};

}  // namespace

// The same size, seed and shape give the same bytes. The size is a target, not a limit: it is
// checked between whole documents or records, so the output runs somewhat past it.
bool GenerateExchangeData(std::size_t targetBytes, std::uint64_t seed, const ByteSink& sink,
                          ExchangeShape shape) {
  const bool shortRecords = shape == ExchangeShape::kShortRecords;
  Generator generator(seed);
  LayoutOutput out(sink);
  // This list stays open until CloseRoot, and both sections below lie inside it.
  out.Open(generator.words.firstText);

  // About three fifths documents, the rest catalogs.
  const std::size_t documentBytes = targetBytes / 5 * 3;
  out.Open(kDocumentsHeader);
  // The test comes last, so even a target of zero yields one document.
  do {
    if (shortRecords) {
      generator.ShortDocument(out);
    } else {
      generator.Document(out);
    }
    // Done between documents; the three bytes Drain holds back let the section be closed correctly
    // even right after a chunk has gone out.
    out.Drain(false);
  } while (out.ok && out.Size() < documentBytes);
  out.Close();

  out.Open(kCatalogsHeader);
  std::size_t catalog = 0;
  do {
    // The types take turns instead of being drawn, so each appears once there is room for four
    // catalogs. A large file comes round to the same type again and opens it as a further list.
    const CatalogType& type = generator.catalogTypes[catalog++ % generator.catalogTypes.size()];
    // From 200 to 5000 items, cut short when the target is reached.
    const std::size_t items = 200 + generator.random.Below(4801);
    out.Open(type.typeItem);
    // If the documents alone have passed the target, as with a very small one, no item is written
    // and the catalog holds only its opening text.
    for (std::size_t i = 0; i < items && out.Size() < targetBytes; ++i) {
      out.Leaf(shortRecords ? generator.ShortCatalogRecord(type.kind)
                            : generator.CatalogRecord(type.kind));
      out.Drain(false);
    }
    out.Close();
  } while (out.ok && out.Size() < targetBytes);
  out.Close();
  // The order matters: the section is closed first, then the root's brace replaces the last comma,
  // and only then may the held-back bytes go out. With items written, the last line ends in four
  // braces: record, catalog, section and root.
  out.CloseRoot();
  out.Drain(true);
  return out.ok;
}

// Returns false when the file cannot be opened, written or closed; after a failed write the
// partial file is left in place.
bool WriteExchangeFile(const std::string& path, std::size_t targetBytes, std::uint64_t seed,
                       ExchangeShape shape) {
  // Binary mode writes the CR LF pairs unchanged on every platform, and an existing file is
  // replaced.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const bool generated = GenerateExchangeData(
      targetBytes, seed,
      [file](std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
      },
      shape);
  // fclose comes first in the condition so that the file is closed even after a failed generation.
  // Its result counts because buffered bytes may reach the disk only here.
  return std::fclose(file) == 0 && generated;
}
