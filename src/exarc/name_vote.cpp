// The code-page vote of one archive's stored names.
#include "exarc/name_vote.h"

#include <array>

#include "exarc/names.h"

namespace exarc {

namespace {

// What one byte of a stored name says about its page.
struct ByteClass {
  bool votes_cp1251 = false;
  bool votes_cp866 = false;
  bool no_cp1251_form = false;         // 0x98
  bool no_cp1251_form_in_866 = false;  // its page 866 character is not in Windows-1251
};

// Bytes below 0x80 keep every flag false, so ASCII names leave the tally untouched.
constexpr std::array<ByteClass, 256> MakeByteClasses() {
  std::array<ByteClass, 256> classes{};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    ByteClass& c = classes[byte];
    // 0xE0-0xF1 vote for neither page, being Russian letters in both: 0xE2 is "в" in Windows-1251
    // and "т" in page 866. 0xA8 is likewise a letter in both.
    c.votes_cp1251 = (byte >= 0xB0 && byte <= 0xDF) || byte >= 0xF2;
    c.votes_cp866 = byte <= 0xAF && byte != 0xA8;
    c.no_cp1251_form = byte == 0x98;
    c.no_cp1251_form_in_866 =
        (byte >= 0xB0 && byte <= 0xDF) || byte == 0xF9 || byte == 0xFB || byte == 0xFE;
  }
  return classes;
}

constexpr std::array<ByteClass, 256> kByteClasses = MakeByteClasses();

}  // namespace

// The tally builds up over calls, and a page once ruled out stays so. The loop variable is
// unsigned because a negative `char` would index outside the table.
void CountStoredName(std::string_view bytes, CodePageVote& vote) {
  for (unsigned char byte : bytes) {
    const ByteClass& c = kByteClasses[byte];
    vote.cp1251 += c.votes_cp1251;
    vote.cp866 += c.votes_cp866;
    vote.cp1251_ruled_out = vote.cp1251_ruled_out || c.no_cp1251_form;
    vote.cp866_ruled_out = vote.cp866_ruled_out || c.no_cp1251_form_in_866;
  }
}

// Exclusion outranks the count: with five votes for page 866 and one byte 0xFB, Windows-1251 still
// wins. Votes matter only while both pages remain possible.
std::optional<CodePage> ElectedPage(const CodePageVote& vote, CodePage tie) {
  if (vote.cp1251_ruled_out && vote.cp866_ruled_out)
    return std::nullopt;
  if (vote.cp1251_ruled_out)
    return CodePage::kCp866;
  if (vote.cp866_ruled_out)
    return CodePage::kCp1251;
  if (vote.cp1251 != vote.cp866)
    return vote.cp1251 > vote.cp866 ? CodePage::kCp1251 : CodePage::kCp866;
  return tie;
}

bool IsSettled(const CodePageVote& vote) {
  return vote.cp1251_ruled_out || vote.cp866_ruled_out;
}

// Page 866 bytes are converted, so 0x8F ("П") becomes 0xCF; Windows-1251 bytes are returned
// unchanged unless one is 0x98.
std::optional<std::string> Cp1251FromStored(std::string_view bytes, CodePage page) {
  if (page == CodePage::kCp866)
    return ConvertText("CP1251", "CP866", bytes);
  for (unsigned char byte : bytes) {
    if (kByteClasses[byte].no_cp1251_form)
      return std::nullopt;
  }
  return std::string(bytes);
}

}  // namespace exarc
