// The code-page vote of one archive: which of the two Russian code pages its stored
// names (those the format does not mark as Unicode, and that are not UTF-8) are in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace exarc {

enum class CodePage { kCp1251, kCp866 };

// The tally over all the stored names of one archive. A byte votes for the page in
// which it is the likelier character of a Russian name: 0x80-0xAF (but 0xA8) are
// letters in page 866 and mostly other alphabets' letters and signs in Windows-1251;
// 0xB0-0xDF and 0xF2-0xFF are letters in Windows-1251 and box drawing or rarer signs
// in page 866. A byte that a page leaves without a Windows-1251 form rules that page
// out: 0x98 (unassigned in Windows-1251), and in page 866 the box drawing 0xB0-0xDF
// and the signs at 0xF9, 0xFB and 0xFE.
struct CodePageVote {
  long cp1251 = 0;
  long cp866 = 0;
  bool cp1251_ruled_out = false;
  bool cp866_ruled_out = false;
};

// Adds the bytes of one stored name to the tally.
void CountStoredName(std::string_view bytes, CodePageVote& vote);

// The page the tally elects; `tie` when it is even (no telling byte at all included).
// nullopt when both pages are ruled out.
std::optional<CodePage> ElectedPage(const CodePageVote& vote, CodePage tie);

// True once a page is ruled out: no name still to come can change the election
// (it can only rule out the other page too, which fails the archive).
bool IsSettled(const CodePageVote& vote);

// The Windows-1251 form of stored bytes read in `page`; nullopt when a byte has none.
std::optional<std::string> Cp1251FromStored(std::string_view bytes, CodePage page);

}  // namespace exarc
